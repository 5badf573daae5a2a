#include "engine/install/code_signature_check.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "platform/checked_file.h"
#include "platform/file_content.h"
#include "platform/unique_fd.h"

namespace {

constexpr std::uintmax_t kMaxSignatureBytes = 1024 * 1024;
constexpr std::uintmax_t kMaxCertificateFileBytes = 1024 * 1024;
constexpr int kMaxLinks = 40;
constexpr int kMinRsaBits = 2048;
constexpr int kMinEcBits = 256;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct CertStackFree {
    void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};
struct SignerStackFree {
    // CMS_get0_signers: the stack is ours, the certificates are the structure's.
    void operator()(STACK_OF(X509) * certs) const { sk_X509_free(certs); }
};

using Bio = std::unique_ptr<BIO, BioFree>;

// A failed file_size returns the largest value and sets the error, so a size that cannot be read
// counts as too large.
bool IsSmallRegularFile(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) &&
           std::filesystem::file_size(path, error) <= limit && !error;
}

// Adds every certificate of `path` (PEM, several allowed, or one DER) to `store`; the number added.
int AddCertificates(X509_STORE* store, const std::filesystem::path& path) {
    Bio bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio) {
        return 0;
    }
    int added = 0;
    // X509_STORE_add_cert takes a reference of its own, so each certificate read here is still
    // freed at the end of its turn.
    while (std::unique_ptr<X509, CertFree> cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        added += X509_STORE_add_cert(store, cert.get()) == 1 ? 1 : 0;
    }
    // When no PEM certificate was added, the file is rewound and read once as DER. For a file BIO,
    // BIO_reset returns 0 on success.
    if (added == 0 && BIO_reset(bio.get()) == 0) {
        if (std::unique_ptr<X509, CertFree> cert{d2i_X509_bio(bio.get(), nullptr)}) {
            added += X509_STORE_add_cert(store, cert.get()) == 1 ? 1 : 0;
        }
    }
    // The PEM loop ends by failing to find another block, which leaves an entry in OpenSSL's error
    // queue.
    ERR_clear_error();
    return added;
}

std::unique_ptr<X509_STORE, StoreFree> LoadTrustStore(const std::filesystem::path& folder) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store) {
        return nullptr;
    }
    int loaded = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // A certificate another account could have placed is not trusted.
        if (IsSmallRegularFile(entry.path(), kMaxCertificateFileBytes) &&
            platform::IsProtectedWay(entry.path(), kMaxLinks)) {
            loaded += AddCertificates(store.get(), entry.path());
        }
    }
    if (loaded == 0) {
        return nullptr;
    }
    return store;
}

bool HasCodeSigningUsage(X509* cert) {
    const uint32_t flags = X509_get_extension_flags(cert);
    // The flag is tested first because X509_get_extended_key_usage returns all bits set when the
    // extension is absent, which would pass as codeSigning.
    if ((flags & EXFLAG_XKUSAGE) == 0 || (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) == 0) {
        return false;
    }
    // A certificate without a key usage extension is not restricted by it; one that has it must
    // allow digital signatures.
    return (flags & EXFLAG_KUSAGE) == 0 || (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) != 0;
}

bool ChainsToStore(X509_STORE* store, X509* signer, STACK_OF(X509) * untrusted) {
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, signer, untrusted) != 1) {
        return false;
    }
    // The usage is checked on its own: the chain only has to lead to a trusted certificate.
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_ANY);
    // 112 bits: no SHA-1 or MD5 certificate signatures, no RSA key below 2048 bits in the chain.
    X509_VERIFY_PARAM_set_auth_level(X509_STORE_CTX_get0_param(context.get()), 2);
    return X509_verify_cert(context.get()) == 1;
}

bool IsStrongDigest(int nid) {
    switch (nid) {
        case NID_sha256:
        case NID_sha384:
        case NID_sha512:
        case NID_sha512_256:
        case NID_sha3_256:
        case NID_sha3_384:
        case NID_sha3_512:
            return true;
        default:
            return false;
    }
}

bool IsStrongKey(const EVP_PKEY* key) {
    if (key == nullptr) {
        return false;
    }
    const int bits = EVP_PKEY_get_bits(key);
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
        case EVP_PKEY_RSA_PSS:
            return bits >= kMinRsaBits;
        case EVP_PKEY_EC:
            return bits >= kMinEcBits;
        case EVP_PKEY_ED25519:
        case EVP_PKEY_ED448:
            return true;
        default:
            return false;
    }
}

// Every signer's digest, the digest inside its signature algorithm, and its key are strong enough.
bool HasStrongAlgorithms(CMS_ContentInfo* cms) {
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
    if (infos == nullptr || sk_CMS_SignerInfo_num(infos) == 0) {
        return false;
    }
    for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
        EVP_PKEY* key = nullptr;
        X509* signer = nullptr;
        X509_ALGOR* digest = nullptr;
        X509_ALGOR* signature = nullptr;
        CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), &key, &signer, &digest, &signature);
        if (digest == nullptr || signature == nullptr || signer == nullptr ||
            !IsStrongDigest(OBJ_obj2nid(digest->algorithm)) || !IsStrongKey(X509_get0_pubkey(signer))) {
            return false;
        }
        int signature_digest = NID_undef;
        if (OBJ_find_sigid_algs(OBJ_obj2nid(signature->algorithm), &signature_digest, nullptr) == 1 &&
            signature_digest != NID_undef && !IsStrongDigest(signature_digest)) {
            return false;
        }
    }
    return true;
}

}  // namespace

SignatureStatus VerifyCodeSignature(const std::filesystem::path& file,
                                    const std::filesystem::path& trust_store) {
    const UniqueFd program = platform::OpenForReading(file);
    if (program.Get() < 0) {
        return SignatureStatus::kNoSignature;
    }
    return VerifyCodeSignature(file, program.Get(), trust_store);
}

SignatureStatus VerifyCodeSignature(const std::filesystem::path& file, int program_fd,
                                    const std::filesystem::path& trust_store) {
    std::filesystem::path signature_path = file;
    signature_path += ".p7s";
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) ||
        !std::filesystem::is_regular_file(signature_path, error)) {
        return SignatureStatus::kNoSignature;
    }
    if (!IsSmallRegularFile(signature_path, kMaxSignatureBytes)) {
        return SignatureStatus::kMalformedSignature;
    }
    // The bytes verified are read through the descriptor whose file was found protected.
    if (!platform::IsProtectedFromOtherAccounts(file, program_fd, kMaxLinks)) {
        return SignatureStatus::kUnprotectedFile;
    }
    if (platform::Seek(program_fd, 0, platform::SeekFrom::kStart) != 0) {
        return SignatureStatus::kNoSignature;
    }

    std::error_code folder_error;
    const std::filesystem::path store_folder = std::filesystem::absolute(trust_store, folder_error);
    if (folder_error || !std::filesystem::is_directory(store_folder, folder_error)) {
        return SignatureStatus::kNoTrustStore;
    }
    if (!platform::IsProtectedWay(store_folder, kMaxLinks)) {
        return SignatureStatus::kUnprotectedFile;
    }
    const auto store = LoadTrustStore(store_folder);
    if (!store) {
        return SignatureStatus::kNoTrustStore;
    }

    Bio signature_bio(BIO_new_file(signature_path.c_str(), "rb"));
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(signature_bio ? d2i_CMS_bio(signature_bio.get(), nullptr)
                                                                : nullptr);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        CMS_is_detached(cms.get()) != 1) {
        ERR_clear_error();
        return SignatureStatus::kMalformedSignature;
    }

    Bio content(BIO_new_fd(program_fd, BIO_NOCLOSE));
    if (!content) {
        ERR_clear_error();
        return SignatureStatus::kNoSignature;
    }
    // Signature and digest first; the signer's chain and usage are checked below against our own rules.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        ERR_clear_error();
        return SignatureStatus::kBadSignature;
    }

    std::unique_ptr<STACK_OF(X509), SignerStackFree> signers(CMS_get0_signers(cms.get()));
    std::unique_ptr<STACK_OF(X509), CertStackFree> carried(CMS_get1_certs(cms.get()));
    if (!signers || sk_X509_num(signers.get()) == 0) {
        ERR_clear_error();
        return SignatureStatus::kMalformedSignature;
    }
    if (!HasStrongAlgorithms(cms.get())) {
        return SignatureStatus::kWeakAlgorithm;
    }
    for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
        X509* signer = sk_X509_value(signers.get(), i);
        if (!ChainsToStore(store.get(), signer, carried.get())) {
            ERR_clear_error();
            return SignatureStatus::kUntrustedSigner;
        }
        if (!HasCodeSigningUsage(signer)) {
            return SignatureStatus::kNoCodeSigningUsage;
        }
    }
    return SignatureStatus::kValid;
}

std::string_view SignatureStatusText(SignatureStatus status) {
    switch (status) {
        case SignatureStatus::kValid:
            return "valid";
        case SignatureStatus::kNoSignature:
            return "no signature";
        case SignatureStatus::kMalformedSignature:
            return "malformed signature";
        case SignatureStatus::kBadSignature:
            return "signature does not match the file";
        case SignatureStatus::kUntrustedSigner:
            return "signer not trusted";
        case SignatureStatus::kNoCodeSigningUsage:
            return "signer not allowed to sign code";
        case SignatureStatus::kWeakAlgorithm:
            return "digest or key too weak (SHA-256, RSA 2048 or EC 256 bits at least)";
        case SignatureStatus::kNoTrustStore:
            return "no trust store";
        case SignatureStatus::kUnprotectedFile:
            return "program or trust store can be changed by another account";
    }
    return "unknown";
}

std::filesystem::path ProductTrustStore() {
    return ProductPath("TrustStore");
}

namespace {

bool AcceptOrLog(const std::filesystem::path& file, SignatureStatus status) {
    if (status == SignatureStatus::kValid) {
        return true;
    }
    const std::string text(SignatureStatusText(status));
    DebugLog("[VerifyCodeSignature] %s: %s", file.c_str(), text.c_str());
    return false;
}

}  // namespace

bool VerifyPackageProgram(const std::filesystem::path& file) {
    return AcceptOrLog(file, VerifyCodeSignature(file, ProductTrustStore()));
}

bool VerifyPackageProgram(const std::filesystem::path& file, int program_fd) {
    return AcceptOrLog(file, VerifyCodeSignature(file, program_fd, ProductTrustStore()));
}
