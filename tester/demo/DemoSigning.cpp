#include "tester/demo/DemoSigning.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "common/ImageSignatures.h"
#include "firmware/SignatureCatalogue.h"
#include "tester/demo/DemoFolder.h"

namespace tolvane::demo {

namespace {

constexpr unsigned kKeyBits = 2048;
constexpr std::time_t kValidBefore = 24 * 60 * 60;             // a clock a little behind still takes it
constexpr std::time_t kValidFor = 10 * 365 * 24 * 60 * 60;     // the demo outlives many runs
constexpr unsigned char kSerial[] = {0x01};

struct Key {
    gnutls_x509_privkey_t key = nullptr;
    ~Key() { gnutls_x509_privkey_deinit(key); }
};
struct Certificate {
    gnutls_x509_crt_t crt = nullptr;
    ~Certificate() { gnutls_x509_crt_deinit(crt); }
};

std::string Pem(int (*exporter)(void*, gnutls_x509_crt_fmt_t, gnutls_datum_t*), void* object)
{
    gnutls_datum_t out{};
    if (exporter(object, GNUTLS_X509_FMT_PEM, &out) != GNUTLS_E_SUCCESS) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(out.data), out.size);
    gnutls_free(out.data);
    return text;
}

bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && in.is_open();
}

} // namespace

DemoCertificate MakeDemoCertificate(const std::string& organisation)
{
    DemoCertificate made;
    Key key;
    Certificate certificate;
    const std::time_t now = std::time(nullptr);
    const std::string commonName = organisation + " Firmware";
    int failed = gnutls_x509_privkey_init(&key.key);
    failed = failed != 0 ? failed : gnutls_x509_privkey_generate(key.key, GNUTLS_PK_RSA, kKeyBits, 0);
    failed = failed != 0 ? failed : gnutls_x509_crt_init(&certificate.crt);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_version(certificate.crt, 3);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_serial(certificate.crt, kSerial, sizeof kSerial);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_activation_time(certificate.crt, now - kValidBefore);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_expiration_time(certificate.crt, now + kValidFor);
    failed = failed != 0 ? failed
                         : gnutls_x509_crt_set_dn_by_oid(certificate.crt, GNUTLS_OID_X520_ORGANIZATION_NAME, 0,
                                                         organisation.data(), organisation.size());
    failed = failed != 0 ? failed
                         : gnutls_x509_crt_set_dn_by_oid(certificate.crt, GNUTLS_OID_X520_COMMON_NAME, 0,
                                                         commonName.data(), commonName.size());
    failed = failed != 0 ? failed : gnutls_x509_crt_set_key(certificate.crt, key.key);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_basic_constraints(certificate.crt, 0, -1);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_key_usage(certificate.crt, GNUTLS_KEY_DIGITAL_SIGNATURE);
    failed = failed != 0 ? failed : gnutls_x509_crt_set_key_purpose_oid(certificate.crt, GNUTLS_KP_CODE_SIGNING, 1);
    failed = failed != 0 ? failed : gnutls_x509_crt_sign2(certificate.crt, certificate.crt, key.key, GNUTLS_DIG_SHA256, 0);
    if (failed != 0) {
        made.error = std::string("cannot make the demo certificate: ") + gnutls_strerror(failed);
        return made;
    }
    made.certificatePem = Pem([](void* crt, gnutls_x509_crt_fmt_t format, gnutls_datum_t* out) {
        return gnutls_x509_crt_export2(static_cast<gnutls_x509_crt_t>(crt), format, out);
    }, certificate.crt);
    made.keyPem = Pem([](void* privkey, gnutls_x509_crt_fmt_t format, gnutls_datum_t* out) {
        return gnutls_x509_privkey_export2(static_cast<gnutls_x509_privkey_t>(privkey), format, out);
    }, key.key);
    if (made.certificatePem.empty() || made.keyPem.empty()) {
        made.error = "cannot write out the demo certificate";
    }
    return made;
}

bool SignDemoFolder(const std::filesystem::path& folder, const std::filesystem::path& trustFolder, std::string& error)
{
    const DemoCertificate made = MakeDemoCertificate();
    if (!made.error.empty()) {
        error = made.error;
        return false;
    }
    const std::string& certificate = made.certificatePem;
    const std::vector<std::string> names = DemoImageNames();
    std::vector<std::vector<std::uint8_t>> contents(names.size());
    std::vector<CatalogueImage> images;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!ReadFile(folder / names[i], contents[i])) {
            error = "cannot read " + (folder / names[i]).string();
            return false;
        }
        images.push_back({names[i], contents[i]});
    }
    const SignedCatalogue catalogue = SignCatalogue(images, certificate, made.keyPem);
    if (!catalogue.problem.empty()) {
        error = "cannot sign the demo folder: " + catalogue.problem;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(trustFolder, ec);
    if (ec) {
        error = "cannot create " + trustFolder.string() + ": " + ec.message();
        return false;
    }
    return WriteBytes(folder / kCatalogueFileName, catalogue.bytes.data(), catalogue.bytes.size(), error) &&
           WriteBytes(trustFolder / kDemoCertificateFileName, certificate.data(), certificate.size(), error);
}

} // namespace tolvane::demo
