#pragma once
// The command line's words for the firmware folder's signatures: a verdict
// on one image, why an image does not count, and the folder's standing.
// Pure; any thread.

#include <string>
#include <vector>

#include "common/ImageSignatures.h"
#include "common/JsonWriter.h"
#include "firmware/FolderSignatures.h"

namespace tolvane::cli {

// "signed", "changed after signing", ... in the technician's language.
std::string SignatureVerdictText(SignatureVerdict verdict);

// An image's verdict with its signer or the checks' reason: "signed by
// CN=Vendor", "changed after signing (...)"; outside text escaped.
std::string SignatureText(SignatureVerdict verdict, const std::string& signer, const std::string& detail);

// The folder's standing, for a line of its own; empty where the folder asks
// for no signatures.
std::string FolderSignatureText(const FolderSignatures& signatures);

// "signatures": {"required", "catalogue", "problem", "trust_folder"} as
// check --json writes it; status --json adds "signers" and "refused".
void WriteFolderSignatures(JsonWriter& json, const FolderSignatures& signatures);
void WriteFolderSignatures(JsonWriter& json, const FolderSignatures& signatures,
                           const std::vector<std::string>& signers, const std::vector<RefusedImage>& refused);

} // namespace tolvane::cli
