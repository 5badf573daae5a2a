#pragma once

#include <filesystem>
#include <string_view>

// The trust check a program from a package passes before it is started: its detached DER (CMS) signature
// "<program>.p7s" verifies over the file's bytes, the signer chains to a certificate of the trust store,
// the signer certificate carries the codeSigning extended key usage, and digests and keys are strong
// (SHA-256 or better; RSA of at least 2048 bits or EC of at least 256 bits, the chain alike). The program,
// the trust store and every folder on their way must be beyond the reach of other accounts, so that the file
// started is the file verified and no certificate is slipped in; a certificate file others could write is
// ignored.
enum class SignatureStatus {
    kValid,
    kNoSignature,         // no "<program>.p7s", or the program itself is missing
    kMalformedSignature,  // not a detached CMS signed-data structure
    kBadSignature,        // the signature does not match the file's bytes
    kUntrustedSigner,     // no chain to the trust store
    kNoCodeSigningUsage,  // the signer lacks the codeSigning extended key usage
    kWeakAlgorithm,       // a digest below SHA-256, an RSA key below 2048 bits or an EC key below 256 bits
    kNoTrustStore,        // no certificate could be read from the trust store folder
    kUnprotectedFile,     // the program, the trust store or a folder above them can be changed by others
};

// `trust_store` is a folder of certificates (PEM or DER, one or more per file).
SignatureStatus VerifyCodeSignature(const std::filesystem::path& file,
                                    const std::filesystem::path& trust_store);
// The same over the bytes of `program_fd`, which must be the file `file` names (read from its start).
SignatureStatus VerifyCodeSignature(const std::filesystem::path& file, int program_fd,
                                    const std::filesystem::path& trust_store);

std::string_view SignatureStatusText(SignatureStatus status);

// The product's trust store: the "TrustStore" folder of the product folder.
std::filesystem::path ProductTrustStore();

// True when `file` verifies against the product's trust store; a failure is logged.
bool VerifyPackageProgram(const std::filesystem::path& file);
// The same over the bytes of `program_fd`, opened on `file`.
bool VerifyPackageProgram(const std::filesystem::path& file, int program_fd);
