#pragma once
// Signs the demo's firmware folder as a vendor would: a demo certificate and
// key made for the purpose (the key is used once and never written), a
// firmware.jcat with a PKCS#7 signature and a SHA-256 checksum per image file,
// and the certificate written into a trust folder for TOLVANE_PKI_DIR.
//
// File I/O; any thread.

#include <filesystem>
#include <string>

namespace tolvane::demo {

// The certificate's file in the trust folder, and whom it names.
inline constexpr const char* kDemoCertificateFileName = "tolvane-demo-vendor.pem";
inline constexpr const char* kDemoSignerName = "Tolvane Demo Vendor";

// A self-signed code-signing certificate made now, and its key, in PEM;
// error says why when either is empty. For the tests that sign folders too.
struct DemoCertificate {
    std::string certificatePem;
    std::string keyPem;
    std::string error;
};
DemoCertificate MakeDemoCertificate(const std::string& organisation = kDemoSignerName);

// Signs the demo image files in folder (written by WriteDemoFolder before)
// and puts the certificate into trustFolder, creating it when missing. False
// with error on a failure.
bool SignDemoFolder(const std::filesystem::path& folder, const std::filesystem::path& trustFolder,
                    std::string& error);

} // namespace tolvane::demo
