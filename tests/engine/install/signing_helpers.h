#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

// A certificate authority and a code signer made at run time, for the signature tests.
class TestSigner {
public:
    enum class Usage { kCodeSigning, kEmailOnly };
    enum class Key { kEcP256, kEcP224, kRsa1024, kRsa2048 };
    // The signer's key and the digest its signatures use (an OpenSSL digest name).
    struct Algorithm {
        Key key = Key::kEcP256;
        std::string digest = "SHA256";
    };

    // A fresh self-signed CA named `name` (EC P-256, SHA-256) and a signer it issued with the given
    // extended key usage and algorithm.
    static TestSigner Create(const std::string& name, Usage usage, const Algorithm& algorithm);
    static TestSigner Create(const std::string& name, Usage usage = Usage::kCodeSigning);

    // Writes the CA certificate (PEM) into `folder` as "<name>.pem".
    void TrustIn(const std::filesystem::path& folder) const;
    // Writes the detached DER signature of `file` to "<file>.p7s".
    void Sign(const std::filesystem::path& file) const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertFree {
        void operator()(X509* cert) const { X509_free(cert); }
    };

    std::string name_;
    std::string digest_;
    std::unique_ptr<EVP_PKEY, KeyFree> ca_key_;
    std::unique_ptr<X509, CertFree> ca_cert_;
    std::unique_ptr<EVP_PKEY, KeyFree> signer_key_;
    std::unique_ptr<X509, CertFree> signer_cert_;
};
