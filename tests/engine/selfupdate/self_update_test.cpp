// The client's start-up self-update against patchwell-demo-service on loopback, in process and through
// `patchwell selfupdate`.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/install/code_signature_check.h"
#include "engine/selfupdate/self_update.h"
#include "engine/selfupdate/self_update_download.h"
#include "engine/selfupdate/self_update_list.h"
#include "engine/selfupdate/self_update_version.h"
#include "engine/settings/product_settings.h"
#include "self_update_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/engine/download/download_test_helpers.h"
#include "tests/engine/install/signing_helpers.h"

// POSIX leaves it to the program to declare environ; HarnessEnvironment walks it.
extern char** environ;

namespace {

using selfupdate_test::ClientUpdates;
using selfupdate_test::DemoService;
using selfupdate_test::ReadFile;
using selfupdate_test::WaitForFile;
using selfupdate_test::WriteFile;

// The service fills in the placeholder with its own address. The list has to be written this way
// because the port is not known until the service has started.
constexpr char kClientPackage[] = "{{BASE_URL}}/packages/NP-CLIENT-1.0.zip";

// Each test gets its own copy of the demo data, in which the client's setup is replaced by a
// signed marker script. A test places a client program, writes the update list, starts the service
// and calls Run; the marker file then tells whether a setup was started.
class ClientSelfUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(selfupdate_test::DemoServiceProgram())) {
            // A skip in SetUp also keeps the test body from running, so the tests need no check of
            // their own.
            GTEST_SKIP() << "patchwell-demo-service is not built";
        }
        selfupdate_test::SeedDemoMachine();
        signer_.TrustIn(ProductTrustStore());
        marker_ = root_.Base() / "setup ran.txt";
        data_ = root_.Base() / "service data";
        // The tests rewrite the update list and change packages, so they work on a copy and leave
        // the source tree as it is.
        std::filesystem::copy(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "demo", data_,
                              std::filesystem::copy_options::recursive);
        // The service packs this folder into NP-CLIENT-1.0.zip, the package that kClientPackage
        // names. The signature lies beside the script as setup.sh.p7s and so travels in the same
        // archive.
        const std::filesystem::path setup = data_ / "package-sources/NP-CLIENT-1.0/setup.sh";
        WriteFile(setup, selfupdate_test::MarkerScript(marker_));
        signer_.Sign(setup);
    }

    void OfferUpdates(const std::vector<std::vector<std::optional<std::string>>>& entries) {
        WriteFile(data_ / "client-updates.xml", ClientUpdates(entries));
    }

    SelfUpdateRun Run(const DemoService& service) {
        CWebServiceClient client(service.Endpoint().c_str());
        SelfUpdateOptions options;
        options.fetch = LoopbackFetchOptions();
        // The list is read into the fixture's entries_, so a test can look at the entries after
        // the run.
        return RunClientSelfUpdate(&client, entries_, options);
    }

    static uint32_t SelfUpdateFlag() {
        uint32_t flag = 0;
        // A value that is missing or unreadable counts as 0, so a result of 0 does not prove that
        // the value exists.
        return ReadProductDword(kSelfUpdateValue, flag) == 1 ? flag : 0;
    }

    TestMachineRoot root_;
    TestSigner signer_ = TestSigner::Create("Norvane Test Publisher");
    std::filesystem::path marker_;
    std::filesystem::path data_;
    SelfUpdateEntryList entries_;
};

TEST_F(ClientSelfUpdateTest, StartsTheSetupOfTheFirstUpdateForTheInstalledVersion) {
    selfupdate_test::PlaceClientProgram({2, 0, 0, 19});
    OfferUpdates({{"later", "Client", "2.0.0.20", "3.0.0.0", "setup.sh", kClientPackage},
                  {"this one", "Client", "2.0.0.0", "2.0.0.19", R"(setup.sh --quiet "C:\Program Files\x")",
                   kClientPackage},
                  {"also", "Client", "1.0.0.0", "9.0.0.0", "setup.sh --other", kClientPackage}});
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());

    const SelfUpdateRun run = Run(service);
    ASSERT_EQ(run.outcome, SelfUpdateOutcome::kStarted);
    ASSERT_TRUE(run.entry.has_value());
    EXPECT_EQ(run.entry->UPDATENAME, "this one");
    EXPECT_EQ(entries_.Count(), 3);
    EXPECT_EQ(SelfUpdateFlag(), 1u);

    const auto marker = WaitForFile(marker_);
    ASSERT_TRUE(marker.has_value()) << "the setup did not run";
    const std::filesystem::path folder = std::filesystem::canonical(SelfUpdateFolder() / "NP-CLIENT-1.0");
    // The quotes are gone, the space stays inside one argument and the backslashes are kept.
    EXPECT_EQ(*marker, folder.string() + "\n--quiet\nC:\\Program Files\\x\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(SelfUpdateFolder() / "NP-CLIENT-1.0.zip"))
        << "the package stays for a later run";
}

TEST_F(ClientSelfUpdateTest, LeavesItselfAloneWhileADownloadOrAnInstallationIsBusy) {
    selfupdate_test::PlaceClientProgram({2, 0, 0, 19});
    // These bounds include the installed version, so nothing but the progress value can hold the
    // update back.
    OfferUpdates({{"n", "s", "1.0.0.0", "9.0.0.0", "setup.sh", kClientPackage}});
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());
    for (const uint32_t progress : {1u, 2u}) {
        ASSERT_EQ(WriteProductDword(kUpdateProgressValue, progress), 1);
        EXPECT_EQ(Run(service).outcome, SelfUpdateOutcome::kBusy) << progress;
    }
    // The missing list file shows that a busy machine ends the run before any list is stored.
    EXPECT_FALSE(std::filesystem::exists(ProductPath(kVersionListFile)));
    EXPECT_EQ(SelfUpdateFlag(), 0u);
}

TEST_F(ClientSelfUpdateTest, StartsNothingWithoutAMatchingUpdate) {
    OfferUpdates({{"n", "s", "2.0.0.0", "2.0.0.19", "setup.sh", kClientPackage}});
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());

    // No client program has been placed yet, so there is no version to compare and the run ends
    // without an entry.
    SelfUpdateRun run = Run(service);
    EXPECT_EQ(run.outcome, SelfUpdateOutcome::kNoEntry) << "no client installed";
    EXPECT_FALSE(run.installed.has_value());

    selfupdate_test::PlaceClientProgram({2, 0, 0, 20});
    run = Run(service);
    EXPECT_EQ(run.outcome, SelfUpdateOutcome::kNoEntry);
    ASSERT_TRUE(run.installed.has_value());
    EXPECT_EQ(run.installed->build, 0u);
    EXPECT_EQ(run.installed->revision, 20u);
    EXPECT_EQ(SelfUpdateFlag(), 0u);
    // Without a match the run must not even create the download folder.
    EXPECT_FALSE(std::filesystem::exists(SelfUpdateFolder()));
}

TEST_F(ClientSelfUpdateTest, DeletesAPackageThatDoesNotUnpack) {
    selfupdate_test::PlaceClientProgram({2, 0, 0, 19});
    // The download itself succeeds, so the failure comes from unpacking. Both the archive and its
    // folder must then be gone, or a later run could find the bad package again.
    WriteFile(data_ / "packages/broken.zip", "this is not a zip archive");
    OfferUpdates({{"n", "s", "1.0.0.0", "9.0.0.0", "setup.sh", "{{BASE_URL}}/packages/broken.zip"}});
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());

    EXPECT_EQ(Run(service).outcome, SelfUpdateOutcome::kUnpackFailed);
    EXPECT_FALSE(std::filesystem::exists(SelfUpdateFolder() / "broken.zip"));
    EXPECT_FALSE(std::filesystem::exists(SelfUpdateFolder() / "broken"));
}

TEST_F(ClientSelfUpdateTest, StartsNoUnsignedSetupNorOneLeftFromAnEarlierPackage) {
    selfupdate_test::PlaceClientProgram({2, 0, 0, 19});
    // Taking away the signature file leaves the packaged setup unsigned while its content stays
    // the same.
    std::filesystem::remove(data_ / "package-sources/NP-CLIENT-1.0/setup.sh.p7s");
    // A signed program that an earlier package left in the folder is not part of this one.
    const std::filesystem::path stale = SelfUpdateFolder() / "NP-CLIENT-1.0" / "old.sh";
    WriteFile(stale, selfupdate_test::MarkerScript(marker_));
    signer_.Sign(stale);
    // The unsigned setup.sh is the first match. The entry for old.sh also matches, but must not
    // serve as a fallback when the first one cannot be started.
    OfferUpdates({{"n", "s", "1.0.0.0", "9.0.0.0", "setup.sh", kClientPackage},
                  {"n", "s", "1.0.0.0", "9.0.0.0", "old.sh", kClientPackage}});
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());

    EXPECT_EQ(Run(service).outcome, SelfUpdateOutcome::kStartFailed);
    // Now old.sh is the first match, and its signature is good, so it can be refused only for not
    // belonging to the package. The running service has to pick up the new list, as it is not
    // restarted.
    OfferUpdates({{"n", "s", "1.0.0.0", "9.0.0.0", "old.sh", kClientPackage}});
    EXPECT_EQ(Run(service).outcome, SelfUpdateOutcome::kStartFailed);
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

// Copies the test's environment without the variables that could redirect the harness: its own log
// and root settings, and the proxy settings that could send loopback requests elsewhere. An
// inherited no_proxy is dropped by the same suffix test and then set anew, so the name does not
// appear twice.
std::vector<std::string> HarnessEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // An entry without an equals sign makes find return npos, and substr then takes the whole
        // text as the name.
        const std::string name = text.substr(0, text.find('='));
        if (name != "PATCHWELL_LOG" && name != "PATCHWELL_ROOT" && !name.ends_with("_proxy") &&
            !name.ends_with("_PROXY")) {
            environment.push_back(text);
        }
    }
    environment.push_back("PATCHWELL_LOG=off");
    environment.push_back("no_proxy=*");
    return environment;
}

// Collects output until end of file or a read error, which end the loop alike. End of file comes
// only when every holder of the pipe's write end has closed it.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

TEST_F(ClientSelfUpdateTest, PatchwellSelfUpdateStartsTheDemoClientSetup) {
    if (!std::filesystem::exists(selfupdate_test::PatchwellProgram())) {
        GTEST_SKIP() << "patchwell is not built";
    }
    // The harness stands in for the installed client: it carries the project's version record.
    const std::string client = GetProgramFilesPathA(kClientProgramSuffix);
    std::filesystem::create_directories(std::filesystem::path(client).parent_path());
    std::filesystem::copy_file(selfupdate_test::PatchwellProgram(), client);
    // The expected version is read from the copied program, so the test need not change when the
    // project's version does.
    FileVersion own;
    ASSERT_EQ(GetFileVersion(client, own), 1);
    const std::string dotted = std::to_string(own.major) + "." + std::to_string(own.minor) + "." +
                               std::to_string(own.build) + "." + std::to_string(own.revision);
    // The parts of a version record are 16 bits wide, so these bounds hold every version a build
    // can carry.
    OfferUpdates({{"Norvane Patchwell (demo)", "Client", "0.0.0.0", "65535.65535.65535.65535",
                   "setup.sh --from-harness", kClientPackage}});
    DemoService service(data_);
    ASSERT_FALSE(service.BaseUrl().empty());

    platform::SpawnOptions options;
    options.program = selfupdate_test::PatchwellProgram();
    options.arguments = {"--root", root_.Base().string(), "--endpoint", service.Endpoint(), "selfupdate"};
    options.environment = HarnessEnvironment();
    options.standard_output = platform::StreamSetup::kPipe;
    platform::ChildProcess harness;
    ASSERT_EQ(harness.Start(options), 0);
    // The output is read before waiting: a child that fills the pipe blocks until someone reads,
    // and would never exit if Wait came first.
    const std::string out = ReadAll(harness.Output().Get());
    // A missing exit status becomes -1 and so fails the check.
    ASSERT_EQ(harness.Wait().value_or(-1), 0) << out;

    EXPECT_NE(out.find("installed client: " + dotted + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("update: Norvane Patchwell (demo) (Client)"), std::string::npos) << out;
    EXPECT_NE(out.find("started: "), std::string::npos) << out;
    const auto marker = WaitForFile(marker_);
    ASSERT_TRUE(marker.has_value()) << out;
    EXPECT_EQ(*marker, std::filesystem::canonical(SelfUpdateFolder() / "NP-CLIENT-1.0").string() +
                           "\n--from-harness\n");
}

}  // namespace
