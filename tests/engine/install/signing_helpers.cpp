#include "tests/engine/install/signing_helpers.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// Builds the extension from OpenSSL's text form, where a leading "critical," marks it as critical.
// X509_add_ext stores a copy, so the original is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate that the caller owns. Without an issuer it names itself as
// issuer, as a root does.
X509* MakeCertificate(const std::string& common_name, EVP_PKEY* key, X509* issuer, long serial) {
    X509* cert = X509_new();
    Check(cert != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from one hour ago to one day ahead, in seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    return cert;
}

EVP_PKEY* MakeKey(TestSigner::Key key) {
    switch (key) {
        case TestSigner::Key::kEcP256:
            return EVP_EC_gen("P-256");
        case TestSigner::Key::kEcP224:
            return EVP_EC_gen("P-224");
        case TestSigner::Key::kRsa1024:
            return EVP_RSA_gen(1024);
        case TestSigner::Key::kRsa2048:
            return EVP_RSA_gen(2048);
    }
    return nullptr;
}

}  // namespace

TestSigner TestSigner::Create(const std::string& name, Usage usage) {
    return Create(name, usage, Algorithm{});
}

TestSigner TestSigner::Create(const std::string& name, Usage usage, const Algorithm& algorithm) {
    TestSigner signer;
    signer.name_ = name;
    signer.digest_ = algorithm.digest;
    signer.ca_key_.reset(EVP_EC_gen("P-256"));
    signer.signer_key_.reset(MakeKey(algorithm.key));
    Check(signer.ca_key_ && signer.signer_key_, "keys");

    X509* ca = MakeCertificate(name + " Test CA", signer.ca_key_.get(), nullptr, 1);
    signer.ca_cert_.reset(ca);
    AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    Check(X509_sign(ca, signer.ca_key_.get(), EVP_sha256()) > 0, "sign CA");

    X509* leaf = MakeCertificate(name + " Code Signer", signer.signer_key_.get(), ca, 2);
    signer.signer_cert_.reset(leaf);
    AddExtension(leaf, ca, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(leaf, ca, NID_key_usage, "critical,digitalSignature");
    AddExtension(leaf, ca, NID_ext_key_usage,
                 usage == Usage::kCodeSigning ? "codeSigning" : "emailProtection");
    Check(X509_sign(leaf, signer.ca_key_.get(), EVP_sha256()) > 0, "sign leaf");
    return signer;
}

void TestSigner::TrustIn(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    // The signer's name is the file name, so "Packages" gives Packages.pem.
    std::unique_ptr<BIO, BioFree> out(BIO_new_file((folder / (name_ + ".pem")).c_str(), "wb"));
    Check(out && PEM_write_bio_X509(out.get(), ca_cert_.get()) == 1, "write CA");
}

void TestSigner::Sign(const std::filesystem::path& file) const {
    std::unique_ptr<BIO, BioFree> in(BIO_new_file(file.c_str(), "rb"));
    Check(in != nullptr, "open file to sign");
    constexpr unsigned kFlags = CMS_DETACHED | CMS_BINARY;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, kFlags | CMS_PARTIAL));
    Check(cms != nullptr, "CMS_sign");
    const EVP_MD* digest = EVP_get_digestbyname(digest_.c_str());
    Check(digest != nullptr, "digest");
    Check(CMS_add1_signer(cms.get(), signer_cert_.get(), signer_key_.get(), digest, kFlags) != nullptr,
          "CMS_add1_signer");
    Check(CMS_final(cms.get(), in.get(), nullptr, kFlags) == 1, "CMS_final");
    std::filesystem::path signature = file;
    signature += ".p7s";
    std::unique_ptr<BIO, BioFree> out(BIO_new_file(signature.c_str(), "wb"));
    Check(out && i2d_CMS_bio(out.get(), cms.get()) == 1, "write signature");
}
