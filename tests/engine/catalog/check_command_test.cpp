// `patchwell check` against patchwell-demo-service on loopback.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog_test_helpers.h"
#include "engine/catalog/embedded_version.h"
#include "engine/catalog/file_version.h"
#include "engine/common/product_paths.h"
#include "engine/settings/product_settings.h"
#include "platform/process_spawn.h"
#include "tests/engine/common/test_machine_root.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

using catalog_test::ReadFile;
using catalog_test::SeedRegistry;
using catalog_test::WriteFile;

const std::filesystem::path kPatchwell =
    std::filesystem::path(PATCHWELL_BINARY_DIR) / "tools/patchwell/patchwell";
const std::filesystem::path kService =
    std::filesystem::path(PATCHWELL_BINARY_DIR) / "tools/demo-service/patchwell-demo-service";

// Copies the caller's environment without its own log and root settings, so that a developer's
// shell cannot change the result. With PATCHWELL_LOG=debug and PATCHWELL_ROOT=/x set, the child
// sees only PATCHWELL_LOG=off and takes its root from --root. The "=" in the prefixes keeps
// variables whose names merely start the same way.
std::vector<std::string> QuietEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("PATCHWELL_LOG=") && !text.starts_with("PATCHWELL_ROOT=")) {
            environment.push_back(text);
        }
    }
    environment.push_back("PATCHWELL_LOG=off");
    return environment;
}

// Reads `fd` to its end.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero is the end of the stream and a negative value an error; both end the loop and
        // return what has arrived so far.
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

// A status of -1 means that the command did not start or gave no exit status, so it cannot be
// mistaken for the exit codes 0, 1 and 2 that the tests expect.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real command as a child process against a real service, both working inside one
// temporary machine root. The test prepares that root, starts the service, passes its URL to
// Check, and then reads the files and registry the command left behind.
class CheckCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a build without the two
        // programs reports a skip rather than a failure.
        if (!std::filesystem::exists(kPatchwell) || !std::filesystem::exists(kService)) {
            GTEST_SKIP() << "patchwell and patchwell-demo-service are not built";
        }
        const auto& machine = root_.Root();
        SeedRegistry(ReadFile(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "resources/machine-profile.reg"));
        WriteFile(machine.Sys() / "class/dmi/id/product_name", "NV-DEMO 15\n");
        WriteFile(machine.Sys() / "class/dmi/id/product_serial", "NVD0001234\n");
        std::filesystem::create_directories(ProductFolder());
        data_ = root_.Base() / "service data";
        // The service works on a copy, so anything written to its data folder stays out of the
        // source tree. The blank in the folder name also exercises a path with spaces, passed as a
        // single argument.
        std::filesystem::copy(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "demo", data_,
                              std::filesystem::copy_options::recursive);
    }

    // Starts the service; its base URL, or empty.
    std::string StartService() {
        platform::SpawnOptions options;
        options.program = kService;
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The real
        // port is known only from the line the service prints.
        options.arguments = {"--data", data_.string(), "--listen", "127.0.0.1:0"};
        options.standard_output = platform::StreamSetup::kPipe;
        if (service_.Start(options) != 0) {
            return "";
        }
        std::string line;
        pollfd ready{service_.Output().Get(), POLLIN, 0};
        char c = 0;
        // Reads one byte at a time so as to stop exactly at the newline. Each byte may take up to
        // 10 seconds; a timeout, a closed pipe or 200 characters without a newline also end the
        // loop, and the prefix test below then decides whether the line is usable.
        while (line.size() < 200 && poll(&ready, 1, 10000) == 1 && read(ready.fd, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        const std::string prefix = "listening on ";
        return line.starts_with(prefix) ? line.substr(prefix.size()) : "";
    }

    CommandRun Check(const std::string& base_url) {
        platform::SpawnOptions options;
        options.program = kPatchwell;
        // The child gets the same root folder as this process, which is why the test can read the
        // command's results directly through ProductPath and ReadProductDword.
        options.arguments = {"--root", root_.Base().string(), "--endpoint",
                             base_url + "/tavwebservice/tavwebservice.asmx", "check"};
        options.environment = QuietEnvironment();
        options.standard_output = platform::StreamSetup::kPipe;
        options.standard_error = platform::StreamSetup::kPipe;
        platform::ChildProcess child;
        CommandRun run;
        if (child.Start(options) != 0) {
            return run;
        }
        run.out = ReadAll(child.Output().Get());
        run.err = ReadAll(child.Error().Get());
        // Without an exit status the run keeps the same -1 as one that never started.
        run.status = child.Wait().value_or(-1);
        return run;
    }

    // Members are destroyed in reverse order, so service_ goes before root_, whose folder holds
    // the service's data.
    TestMachineRoot root_;
    std::filesystem::path data_;
    platform::ChildProcess service_;
};

TEST_F(CheckCommandTest, ListsTheItemsThatApplyAndWritesLastInquiry) {
    const std::string base_url = StartService();
    ASSERT_FALSE(base_url.empty());
    const CommandRun run = Check(base_url);
    ASSERT_EQ(run.status, 0) << run.err;

    const size_t util = run.out.find("NP-DEMO-UTIL");
    const size_t automatic = run.out.find("NP-DEMO-AUTO");
    const size_t restart = run.out.find("NP-DEMO-RESTART");
    ASSERT_NE(util, std::string::npos) << run.out;
    ASSERT_NE(automatic, std::string::npos) << run.out;
    ASSERT_NE(restart, std::string::npos) << run.out;
    // The positions in the output prove the sequence of the items: UTIL before AUTO before
    // RESTART.
    EXPECT_LT(util, automatic);
    EXPECT_LT(automatic, restart);
    // The title must come out with a plain ampersand, although XML has to carry it escaped.
    EXPECT_NE(run.out.find("Demo Security Update & Fixes"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("NP-DEMO-VISTA"), std::string::npos);
    EXPECT_EQ(run.out.find("NP-DEMO-OLD"), std::string::npos);

    uint32_t stamp = 0;
    // The command wrote this value in its own process, so reading it here shows that it reached
    // the stored registry.
    EXPECT_EQ(ReadProductDword(kLastInquiryValue, stamp), 1);
    EXPECT_NE(stamp, 0u);
    // NP-DEMO-OLD is the telling entry: it stays in the content catalog as received, but is left
    // out of the searched catalog and of the list above.
    EXPECT_NE(ReadFile(ProductPath("ContentCatalog.xml")).find("NP-DEMO-OLD"), std::string::npos);
    EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")).find("NP-DEMO-OLD"), std::string::npos);
}

TEST_F(CheckCommandTest, StoppedServiceFailsAndLeavesEverythingAsItWas) {
    const std::string base_url = StartService();
    ASSERT_FALSE(base_url.empty());
    // Starting the service and then stopping it yields a well-formed URL on a port that was just
    // in use but no longer answers.
    ASSERT_TRUE(service_.Terminate().has_value());
    WriteFile(ProductPath("ContentCatalog.xml"), "old content catalog");
    WriteFile(ProductPath("SearchedCatalog.xml"), "old searched catalog");

    const CommandRun run = Check(base_url);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the check failed"), std::string::npos) << run.err;
    // The message has to name the address that was tried, so the user can see which endpoint
    // failed.
    EXPECT_NE(run.err.find(base_url), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(ProductPath("ContentCatalog.xml")), "old content catalog");
    EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")), "old searched catalog");
    uint32_t stamp = 0;
    // A result of 0 means that the value is absent: a failed check must not count as an inquiry.
    EXPECT_EQ(ReadProductDword(kLastInquiryValue, stamp), 0);
}

TEST_F(CheckCommandTest, RefusesAnEndpointThatIsNotPlainHttp) {
    // The three cases are a wrong scheme, a port above 65535 and a blank in the host. Each must
    // end with 2, not with the 1 of a failed check, and no service is needed.
    for (const std::string& url :
         std::vector<std::string>{"ftp://127.0.0.1/x", "http://127.0.0.1:99999/x", "http://a b/"}) {
        platform::SpawnOptions options;
        options.program = kPatchwell;
        options.arguments = {"--root", root_.Base().string(), "--endpoint", url, "check"};
        options.environment = QuietEnvironment();
        options.standard_output = platform::StreamSetup::kNull;
        options.standard_error = platform::StreamSetup::kNull;
        platform::ChildProcess child;
        ASSERT_EQ(child.Start(options), 0);
        EXPECT_EQ(child.Wait().value_or(-1), 2) << url;
    }
}

TEST_F(CheckCommandTest, CarriesTheProjectVersionRecord) {
    FileVersion version;
    // Reads the version record from the program's file without running it.
    ASSERT_EQ(GetFileVersion(kPatchwell.string(), version), 1);
    EXPECT_EQ(version.major, static_cast<uint32_t>(PATCHWELL_VERSION_MAJOR));
    EXPECT_EQ(version.minor, static_cast<uint32_t>(PATCHWELL_VERSION_MINOR));
    EXPECT_EQ(version.build, static_cast<uint32_t>(PATCHWELL_VERSION_BUILD));
    EXPECT_EQ(version.revision, static_cast<uint32_t>(PATCHWELL_VERSION_REVISION));
}

}  // namespace
