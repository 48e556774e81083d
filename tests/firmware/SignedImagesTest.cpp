// A signed folder under the scan and the update pass: the bytes that go to
// the tester are the bytes that were verified, or nothing; a change of the
// catalogue or of the trust folder is seen at the next scan.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/SignatureCatalogue.h"
#include "tester/demo/DemoSigning.h"
#include "tests/firmware/UpdateEngineFixture.h"

namespace tolvane::testing {

namespace {

constexpr unsigned kFlashModule = 0;
constexpr std::size_t kPayloadLength = 300;
constexpr std::uint32_t kFlashVersion = 120;
constexpr std::size_t kTagBytes = 4;

class SignedImages : public UpdateEngineTest {
protected:
    void SetUp() override
    {
        UpdateEngineTest::SetUp();
        vendor_ = demo::MakeDemoCertificate("Signed Images Vendor");
        ASSERT_EQ(vendor_.error, "");
        std::filesystem::create_directories(trust_.Path());
        WriteText(trust_.Path() / "vendor.pem", vendor_.certificatePem);
        panel.Run().signatures.trustFolder = trust_.Path();
    }

    // The flash image written and signed as its vendor ships it; its payload.
    Bytes WriteSignedFlash()
    {
        const Bytes payload = WriteFlashFile(kFlashModule, kPayloadLength, kFlashVersion);
        const std::string name = FlashFileName(kFlashModule);
        const Bytes image = ReadFileBytes(folder.Path() / name);
        const CatalogueImage signedImage{name, image};
        const SignedCatalogue catalogue = SignCatalogue({&signedImage, 1}, vendor_.certificatePem, vendor_.keyPem);
        EXPECT_EQ(catalogue.problem, "");
        folder.Write(kCatalogueFileName, catalogue.bytes);
        return payload;
    }

    static void WriteText(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    const ImageSlot& FlashSlot() const { return images.Slots[kFirstFlashSlot + kFlashModule]; }

    demo::DemoCertificate vendor_;
    TempFolder trust_;
};

TEST_F(SignedImages, TheBytesSentAreTheBytesVerifiedOrNothingIsSent)
{
    struct Case {
        const char* what;
        bool keepTag;     // the file changed after the scan but kept its last four bytes
        bool sent;
    };
    const Case cases[] = {
        {"same tag: the buffer keeps the verified bytes", true, true},
        {"another image: loaded again, verified again, refused", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewCase();
        panel.Run().signatures.trustFolder = trust_.Path();
        const Bytes verified = WriteSignedFlash();
        ASSERT_TRUE(Connect());
        PollAndScan();
        ASSERT_TRUE(FlashSlot().holdsValidImage);
        ASSERT_EQ(FlashSlot().signature.verdict, SignatureVerdict::Signed);

        // Changed on disk between the scan and the pass's own scan before the module goes.
        const std::filesystem::path path = folder.Path() / FlashFileName(kFlashModule);
        Bytes changed = ReadFileBytes(path);
        if (c.keepTag) {
            changed[0] ^= 0xFF;  // inside the payload; the tag stays
        } else {
            changed = FlashImage(PatternPayload(kPayloadLength, 99), kFlashVersion);
        }
        folder.Write(FlashFileName(kFlashModule), changed);
        SetChecks(1, 0, 0, 0);  // Auto mode: the tester's flash module is older
        Pass();

        if (c.sent) {
            EXPECT_EQ(tester.Received(tester::Target::Flash, kFlashModule), verified);
        } else {
            EXPECT_EQ(Attempts(command::FlashData), 0u);
            EXPECT_FALSE(FlashSlot().holdsValidImage);
            EXPECT_EQ(FlashSlot().signature.verdict, SignatureVerdict::Changed);
        }
    }
}

TEST_F(SignedImages, AChangeOfTrustOrCatalogueIsSeenAtTheNextScan)
{
    WriteSignedFlash();
    ASSERT_TRUE(Connect());
    PollAndScan();
    ASSERT_TRUE(FlashSlot().holdsValidImage);
    EXPECT_NE(FlashSlot().signature.signer.find("Signed Images Vendor"), std::string::npos);

    // The vendor's certificate taken out of the trust folder, another put in.
    std::filesystem::remove(trust_.Path() / "vendor.pem");
    WriteText(trust_.Path() / "other.pem", demo::MakeDemoCertificate("Another Vendor").certificatePem);
    PollAndScan();
    EXPECT_FALSE(FlashSlot().holdsValidImage);
    EXPECT_EQ(FlashSlot().signature.verdict, SignatureVerdict::Untrusted);
    EXPECT_EQ(images.FileVersions.Flash(kFlashModule), 0u) << "shown as Unbekannt";
    // What the window's folder note is built from.
    const FolderSignatureNote note = panel.SignatureNote();
    EXPECT_TRUE(note.policy && note.signers.empty());
    EXPECT_EQ(note.refused, (std::vector<FolderSignatureNote::Refused>{
                                {FlashFileName(kFlashModule), SignatureVerdict::Untrusted}}));

    // Without the catalogue (and no policy) the folder works as before.
    std::filesystem::remove(folder.Path() / kCatalogueFileName);
    PollAndScan();
    EXPECT_TRUE(FlashSlot().holdsValidImage);
    EXPECT_EQ(images.FileVersions.Flash(kFlashModule), kFlashVersion);
    EXPECT_EQ(FlashSlot().signature.signer, "");
    EXPECT_EQ(panel.SignatureNote(), FolderSignatureNote{}) << "a folder without signatures has no note of them";

    // Required by the run: the same image, unsigned, no longer counts.
    panel.Run().signatures.required = true;
    PollAndScan();
    EXPECT_FALSE(FlashSlot().holdsValidImage);
    EXPECT_EQ(FlashSlot().signature.verdict, SignatureVerdict::Unsigned);
}

} // namespace

} // namespace tolvane::testing
