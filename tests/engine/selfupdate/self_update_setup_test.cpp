/*
 * Runs ExecuteCommand on shell scripts laid out as an unpacked update package and checks what it
 * starts. One test expects a signed setup to run in its own folder with its arguments split
 * correctly; the other walks a table of command lines that must start nothing. The scripts write a
 * marker file when they run, so the tests judge by the child's own output as well as by the return
 * value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/install/code_signature_check.h"
#include "engine/selfupdate/self_update_setup.h"
#include "self_update_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/engine/install/signing_helpers.h"

namespace {

using selfupdate_test::MarkerScript;
using selfupdate_test::ReadFile;
using selfupdate_test::WaitForFile;
using selfupdate_test::WriteFile;

class ExecuteCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // Only this signer enters the trust store, so a script signed by another TestSigner
        // carries a signature but is still refused.
        trusted_.TrustIn(ProductTrustStore());
        package_ = root_.Base() / "SelfUpdate" / "NP-CLIENT-2.0";
        marker_ = root_.Base() / "marker.txt";
    }

    // A setup script at `relative` in the package, signed by `signer`.
    std::filesystem::path SignedScript(const std::string& relative, const TestSigner& signer) {
        const std::filesystem::path script = package_ / relative;
        WriteFile(script, MarkerScript(marker_));
        // Signing comes after writing because the signature covers the script's bytes.
        signer.Sign(script);
        return script;
    }

    TestMachineRoot root_;
    TestSigner trusted_ = TestSigner::Create("Norvane Test Publisher");
    std::filesystem::path package_;
    std::filesystem::path marker_;
};

TEST_F(ExecuteCommandTest, StartsTheSetupInItsFolderWithItsArguments) {
    SignedScript("bin/SETUP.EXE", trusted_);
    StartedSetup started;
    // The program path uses a backslash yet must find bin/SETUP.EXE, while the backslashes inside
    // /dir= must survive. The closing pair of quotes has to arrive as a third, empty argument.
    ASSERT_EQ(ExecuteCommand(package_, R"(bin\SETUP.EXE /dir=C:\Target\Sub "two words" "")", &started), 1);

    const auto marker = WaitForFile(marker_);
    ASSERT_TRUE(marker.has_value()) << "the setup did not run";
    const std::filesystem::path folder = std::filesystem::canonical(package_ / "bin");
    // The marker holds the folder and then one line per argument, so the empty argument shows as
    // the last blank line.
    EXPECT_EQ(*marker, folder.string() + "\n/dir=C:\\Target\\Sub\ntwo words\n\n");
    EXPECT_EQ(started.program, package_ / "bin" / "SETUP.EXE");
    EXPECT_EQ(started.arguments, (std::vector<std::string>{R"(/dir=C:\Target\Sub)", "two words", ""}));
    EXPECT_GT(started.pid, 0);
}

struct RefusedCase {
    const char* name;
    const char* command_line;
    // Builds the case's files, after the loop has removed the package and outside folders.
    std::function<void()> prepare;
};

TEST_F(ExecuteCommandTest, StartsNothingThatIsNotAVerifiedProgramOfThePackage) {
    const std::filesystem::path outside = root_.Base() / "outside";
    const TestSigner stranger = TestSigner::Create("Someone Else");
    // The script outside is properly signed, so only its location can be the reason for a refusal.
    auto signed_outside = [&] {
        WriteFile(outside / "setup.sh", MarkerScript(marker_));
        trusted_.Sign(outside / "setup.sh");
    };
    const std::vector<RefusedCase> cases = {
        {"unsigned", "setup.sh", [&] { WriteFile(package_ / "setup.sh", MarkerScript(marker_)); }},
        {"tampered after signing", "setup.sh",
         [&] {
             SignedScript("setup.sh", trusted_);
             // The rewrite leaves the signature made for the earlier bytes, which no longer
             // matches.
             WriteFile(package_ / "setup.sh", MarkerScript(marker_) + "echo changed\n");
         }},
        {"signed by an untrusted signer", "setup.sh", [&] { SignedScript("setup.sh", stranger); }},
        {"parent folder", "..\\outside\\setup.sh", signed_outside},
        {"parent folder further in", "sub/../../outside/setup.sh", signed_outside},
        {"link out of the package", "link\\setup.sh",
         [&] {
             signed_outside();
             std::filesystem::create_directories(package_);
             std::filesystem::create_directory_symlink(outside, package_ / "link");
         }},
        {"absolute path", "/bin/sh -c true", [] {}},
        {"rooted path", "\\setup.sh", [&] { SignedScript("setup.sh", trusted_); }},
        {"drive path", "C:\\setup.sh", [&] { SignedScript("setup.sh", trusted_); }},
        {"missing program", "missing.sh", [&] { SignedScript("setup.sh", trusted_); }},
        {"a folder", "bin", [&] { SignedScript("bin/setup.sh", trusted_); }},
        {"empty command line", "", [&] { SignedScript("setup.sh", trusted_); }},
    };
    for (const RefusedCase& c : cases) {
        // Leftovers would blur the cases: a signed setup.sh from one would give the next something
        // to start. The marker lies outside both folders and is not removed, so a setup that ran
        // in one case also fails the later ones.
        std::filesystem::remove_all(package_);
        std::filesystem::remove_all(outside);
        c.prepare();
        EXPECT_EQ(ExecuteCommand(package_, c.command_line), 0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(marker_)) << c.name;
    }
}

}  // namespace
