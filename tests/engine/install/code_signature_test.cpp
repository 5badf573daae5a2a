/*
 * Checks which signed programs VerifyCodeSignature accepts and which status it gives for the
 * others. A test writes a small script into an archive folder below the test's machine root, then
 * trusts and signs with certificates made at run time, and compares the verdict. One suite varies
 * who signs, what happens to the files afterwards and who may write to them, with signers shared
 * by its cases; the other varies digest and key and creates a signer for each case. Trust store
 * and program must be in place before the verification call.
 */
#include "engine/install/code_signature_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/engine/install/install_test_helpers.h"
#include "tests/engine/install/signing_helpers.h"

namespace {

struct SignatureCase {
    // Becomes part of the test's name, so it must be unique in its table and consist of letters
    // and digits.
    std::string name;
    // Prepares `program` (already written) and the trust store folder.
    std::function<void(const std::filesystem::path& program, const std::filesystem::path& store)> prepare;
    SignatureStatus expected;
};

// The signers are static and made once for the suite, because the cases differ in how they use
// them and not in the keys.
class CodeSignatureTest : public MachineRootTest, public ::testing::WithParamInterface<SignatureCase> {
protected:
    static void SetUpTestSuite() {
        trusted_ = new TestSigner(TestSigner::Create("Trusted"));
        stranger_ = new TestSigner(TestSigner::Create("Stranger"));
        // Its certificate is limited to e-mail, which separates a signer that is trusted from one
        // that may sign code.
        mailer_ = new TestSigner(TestSigner::Create("Mailer", TestSigner::Usage::kEmailOnly));
    }
    static void TearDownTestSuite() {
        delete trusted_;
        delete stranger_;
        delete mailer_;
    }

public:
    // Public because SignAndSetMode and the lambdas of the case table, which are not members, use
    // the signers.
    static TestSigner* trusted_;
    static TestSigner* stranger_;
    static TestSigner* mailer_;
};

// Signs `program` with a trusted signer, then gives `changed` the mode `mode`.
void SignAndSetMode(const std::filesystem::path& program, const std::filesystem::path& store,
                    const std::filesystem::path& changed, mode_t mode) {
    // The mode change has to come last: the store folder and the certificate in it exist only
    // after TrustIn, and signing still has to write beside the program.
    CodeSignatureTest::trusted_->TrustIn(store);
    CodeSignatureTest::trusted_->Sign(program);
    // chmod sets the mode exactly, without the umask taking bits away. A failed ASSERT leaves just
    // this helper, and the calling test goes on to its checks.
    ASSERT_EQ(::chmod(changed.c_str(), mode), 0);
}

// Null until SetUpTestSuite runs. The case table stores lambdas and does not read the pointers
// while it is being built, so the order of static initialisation does not matter.
TestSigner* CodeSignatureTest::trusted_ = nullptr;
TestSigner* CodeSignatureTest::stranger_ = nullptr;
TestSigner* CodeSignatureTest::mailer_ = nullptr;

TEST_P(CodeSignatureTest, VerifiesOnlyTrustedCodeSignersOverTheExactBytes) {
    const std::filesystem::path program = ArchiveFolder("ITEM1") / "setup.exe";
    const std::filesystem::path store =
        root_ / "Program Files" / "norvane" / "Norvane Patchwell" / "TrustStore";
    // The program exists before `prepare` runs, so a case can sign it at once, overwrite it
    // afterwards or leave it unsigned.
    WriteWholeFile(program, "#!/bin/sh\nexit 0\n");
    GetParam().prepare(program, store);
    EXPECT_EQ(VerifyCodeSignature(program, store), GetParam().expected);
    // The second check gets no store path, so it also covers how the store is found from the
    // machine root. It must say yes for kValid and for no other status.
    EXPECT_EQ(VerifyPackageProgram(program), GetParam().expected == SignatureStatus::kValid);
}

// One pairing of key and digest. The signer is trusted and the file unchanged, so the algorithm
// alone decides the status.
struct StrengthCase {
    std::string name;
    TestSigner::Algorithm algorithm;
    SignatureStatus expected;
};

class SignatureStrengthTest : public MachineRootTest, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(SignatureStrengthTest, AcceptsOnlyStrongDigestsAndKeys) {
    const std::filesystem::path program = ArchiveFolder("ITEM1") / "setup.exe";
    const std::filesystem::path store =
        root_ / "Program Files" / "norvane" / "Norvane Patchwell" / "TrustStore";
    WriteWholeFile(program, "#!/bin/sh\nexit 0\n");
    // Created per case, since key and digest are properties of the signer; the shared signers of
    // the other suite would not do.
    const TestSigner signer =
        TestSigner::Create(GetParam().name, TestSigner::Usage::kCodeSigning, GetParam().algorithm);
    signer.TrustIn(store);
    signer.Sign(program);
    EXPECT_EQ(VerifyCodeSignature(program, store), GetParam().expected);
}

// Each weak case pairs one weak part with an accepted one, for example SHA224 with a P-256 key, or
// a 1024-bit RSA key with SHA256. This shows that digest and key are judged separately and that
// one weak part is enough to refuse.
INSTANTIATE_TEST_SUITE_P(
    Strength, SignatureStrengthTest,
    ::testing::Values(
        StrengthCase{"Md5", {TestSigner::Key::kRsa2048, "MD5"}, SignatureStatus::kWeakAlgorithm},
        StrengthCase{"Sha1", {TestSigner::Key::kRsa2048, "SHA1"}, SignatureStatus::kWeakAlgorithm},
        StrengthCase{"Sha224", {TestSigner::Key::kEcP256, "SHA224"}, SignatureStatus::kWeakAlgorithm},
        StrengthCase{"Rsa1024", {TestSigner::Key::kRsa1024, "SHA256"}, SignatureStatus::kWeakAlgorithm},
        StrengthCase{"EcP224", {TestSigner::Key::kEcP224, "SHA256"}, SignatureStatus::kWeakAlgorithm},
        StrengthCase{"Rsa2048Sha256", {TestSigner::Key::kRsa2048, "SHA256"}, SignatureStatus::kValid},
        StrengthCase{"EcP256Sha256", {TestSigner::Key::kEcP256, "SHA256"}, SignatureStatus::kValid},
        StrengthCase{"EcP256Sha512", {TestSigner::Key::kEcP256, "SHA512"}, SignatureStatus::kValid}),
    [](const ::testing::TestParamInfo<StrengthCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Signatures, CodeSignatureTest,
    ::testing::Values(
        SignatureCase{"Valid",
                      [](const auto& program, const auto& store) {
                          CodeSignatureTest::trusted_->TrustIn(store);
                          CodeSignatureTest::trusted_->Sign(program);
                      },
                      SignatureStatus::kValid},
        SignatureCase{"OtherSigner",
                      [](const auto& program, const auto& store) {
                          // The store holds another signer's certificate, so the refusal is about
                          // this signer and not about an empty store.
                          CodeSignatureTest::trusted_->TrustIn(store);
                          CodeSignatureTest::stranger_->Sign(program);
                      },
                      SignatureStatus::kUntrustedSigner},
        SignatureCase{"TamperedFile",
                      [](const auto& program, const auto& store) {
                          CodeSignatureTest::trusted_->TrustIn(store);
                          CodeSignatureTest::trusted_->Sign(program);
                          // Written after signing, so the signature still covers the earlier
                          // bytes. The new script has the same length and differs in one digit,
                          // which a check of the size would miss.
                          WriteWholeFile(program, "#!/bin/sh\nexit 1\n");
                      },
                      SignatureStatus::kBadSignature},
        SignatureCase{"MissingSignature",
                      [](const auto&, const auto& store) { CodeSignatureTest::trusted_->TrustIn(store); },
                      SignatureStatus::kNoSignature},
        SignatureCase{"NoCodeSigningUsage",
                      [](const auto& program, const auto& store) {
                          // Trusting this signer rules out kUntrustedSigner; what remains to
                          // object to is the purpose of the certificate.
                          CodeSignatureTest::mailer_->TrustIn(store);
                          CodeSignatureTest::mailer_->Sign(program);
                      },
                      SignatureStatus::kNoCodeSigningUsage},
        SignatureCase{"GarbageSignature",
                      [](const auto& program, const auto& store) {
                          CodeSignatureTest::trusted_->TrustIn(store);
                          std::filesystem::path signature = program;
                          // += appends to the file name and gives "setup.exe.p7s", where /= would
                          // have made a path below the program.
                          signature += ".p7s";
                          WriteWholeFile(signature, "not a signature");
                      },
                      SignatureStatus::kMalformedSignature},
        SignatureCase{"EmptyTrustStore",
                      [](const auto& program, const auto& store) {
                          // The folder exists and has a file, but no certificate. That gives the
                          // same status as a missing folder, the last case of the table.
                          std::filesystem::create_directories(store);
                          WriteWholeFile(store / "readme.txt", "no certificates here");
                          CodeSignatureTest::trusted_->Sign(program);
                      },
                      SignatureStatus::kNoTrustStore},
        SignatureCase{"SignerAmongSeveralTrusted",
                      [](const auto& program, const auto& store) {
                          // The matching certificate is one of two, so a check that looked only at
                          // the other one would fail here.
                          CodeSignatureTest::stranger_->TrustIn(store);
                          CodeSignatureTest::trusted_->TrustIn(store);
                          CodeSignatureTest::trusted_->Sign(program);
                      },
                      SignatureStatus::kValid},
        SignatureCase{
            "ProgramWritableByGroup",
            [](const auto& program, const auto& store) { SignAndSetMode(program, store, program, 0664); },
            SignatureStatus::kUnprotectedFile},
        SignatureCase{
            "ProgramWritableByOthers",
            [](const auto& program, const auto& store) { SignAndSetMode(program, store, program, 0646); },
            SignatureStatus::kUnprotectedFile},
        SignatureCase{"FolderWritableByOthers",
                      [](const auto& program, const auto& store) {
                          SignAndSetMode(program, store, program.parent_path(), 0777);
                      },
                      SignatureStatus::kUnprotectedFile},
        SignatureCase{"UpperFolderWritableByGroup",
                      [](const auto& program, const auto& store) {
                          // The folder above the package folder counts too: whoever can write
                          // there can rename the package folder and put another in its place.
                          SignAndSetMode(program, store, program.parent_path().parent_path(), 0775);
                      },
                      SignatureStatus::kUnprotectedFile},
        SignatureCase{"StickyFolderWritableByOthers",
                      [](const auto& program, const auto& store) {
                          // With the sticky bit, others may add entries but cannot rename or
                          // delete those they do not own, so the program stays in place and the
                          // folder is accepted despite mode 0777.
                          SignAndSetMode(program, store, program.parent_path(), 01777);
                      },
                      SignatureStatus::kValid},
        SignatureCase{"ReachedThroughLinkFromOpenFolder",
                      [](const auto& program, const auto& store) {
                          // The package folder is a link placed in a
                          // folder every account may write.
                          const auto folder = program.parent_path();
                          // The path becomes ITEM1 -> open/link -> real. Only `open` gets mode
                          // 0777, so looking at the fully resolved path alone would find nothing
                          // wrong; the folders that hold the links must be checked as well.
                          const auto open = folder.parent_path() / "open";
                          const auto real = folder.parent_path() / "real";
                          // Moves the program along and frees the name `folder`, which the second
                          // link then takes.
                          std::filesystem::rename(folder, real);
                          std::filesystem::create_directories(open);
                          std::filesystem::create_directory_symlink(real, open / "link");
                          std::filesystem::create_directory_symlink(open / "link", folder);
                          SignAndSetMode(program, store, open, 0777);
                      },
                      SignatureStatus::kUnprotectedFile},
        SignatureCase{
            "TrustStoreWritableByOthers",
            [](const auto& program, const auto& store) { SignAndSetMode(program, store, store, 0777); },
            SignatureStatus::kUnprotectedFile},
        SignatureCase{"CertificateWritableByOthersIgnored",
                      [](const auto& program, const auto& store) {
                          // A certificate that others may write is passed over and not reported as
                          // kUnprotectedFile. It is the only one here, so the store counts as
                          // empty. The file name follows from the name given to the signer,
                          // "Trusted".
                          SignAndSetMode(program, store, store / "Trusted.pem", 0666);
                      },
                      SignatureStatus::kNoTrustStore},
        SignatureCase{"NoTrustStoreFolder",
                      [](const auto& program, const auto&) { CodeSignatureTest::trusted_->Sign(program); },
                      SignatureStatus::kNoTrustStore}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return info.param.name; });

}  // namespace
