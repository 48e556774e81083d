#include "cli/SignatureTexts.h"

#include "service/MessageCatalogues.h"
#include "common/EscapedText.h"
#include "common/Translatable.h"

namespace tolvane::cli {

std::string SignatureVerdictText(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::Signed: return Tr("signed");
    case SignatureVerdict::Unsigned: return Tr("not signed");
    case SignatureVerdict::Changed: return Tr("changed after signing");
    case SignatureVerdict::NotListed: return Tr("not listed in the catalogue");
    case SignatureVerdict::Untrusted: return Tr("signed by an untrusted certificate");
    case SignatureVerdict::CatalogueUnreadable: return Tr("the catalogue cannot be read");
    }
    return {};
}

std::string SignatureText(SignatureVerdict verdict, const std::string& signer, const std::string& detail)
{
    if (verdict == SignatureVerdict::Signed) {
        return FillIn(Tr("signed by {1}"), {EscapedText(signer)});
    }
    const std::string text = SignatureVerdictText(verdict);
    return detail.empty() ? text : text + " (" + EscapedText(detail) + ")";
}

std::string FolderSignatureText(const FolderSignatures& signatures)
{
    if (!signatures.Policy()) {
        return {};
    }
    const std::string trust = QuotedEscapedText(signatures.trustFolder.string());
    if (!signatures.cataloguePresent) {
        return FillIn(Tr("signed images required, but the folder has no {1}: no image counts"), {kCatalogueFileName});
    }
    if (!signatures.catalogue) {
        return FillIn(Tr("{1} cannot be read: {2}; no image counts"),
                      {kCatalogueFileName, EscapedText(signatures.problem)});
    }
    return FillIn(Tr("signed folder: each image counts only as {1} signs it for a certificate in {2}"),
                  {kCatalogueFileName, trust});
}

namespace {

void WriteFolderFields(JsonWriter& json, const FolderSignatures& signatures)
{
    json
        .Key("required").Bool(signatures.required)
        .Key("catalogue").Bool(signatures.cataloguePresent)
        .Key("problem");
    if (signatures.cataloguePresent && !signatures.catalogue) {
        json.String(signatures.problem);
    } else {
        json.Null();
    }
    json.Key("trust_folder").String(signatures.trustFolder.string());
}

} // namespace

void WriteFolderSignatures(JsonWriter& json, const FolderSignatures& signatures)
{
    json.Key("signatures").BeginObject();
    WriteFolderFields(json, signatures);
    json.EndObject();
}

void WriteFolderSignatures(JsonWriter& json, const FolderSignatures& signatures,
                           const std::vector<std::string>& signers, const std::vector<RefusedImage>& refused)
{
    json.Key("signatures").BeginObject();
    WriteFolderFields(json, signatures);
    json.Key("signers").BeginArray();
    for (const std::string& signer : signers) {
        json.String(signer);
    }
    json.EndArray().Key("refused").BeginArray();
    for (const RefusedImage& image : refused) {
        json.BeginObject()
            .Key("name").String(image.name)
            .Key("signature").String(SignatureVerdictName(image.verdict))
            .EndObject();
    }
    json.EndArray().EndObject();
}

} // namespace tolvane::cli
