// `patchwell check` against patchwell-demo-service on loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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

// The test's environment without a machine root, logging to `log` ("off", "stderr", ...).
std::vector<std::string> QuietEnvironment(const std::string& log = "off") {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("PATCHWELL_LOG=") && !text.starts_with("PATCHWELL_ROOT=")) {
            environment.push_back(text);
        }
    }
    environment.push_back("PATCHWELL_LOG=" + log);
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

// Answers every request on 127.0.0.1 with the same bytes, one byte per `pause` when a pause is given.
class ScriptedService {
public:
    explicit ScriptedService(std::string answer, std::chrono::milliseconds pause = {})
        : answer_(std::move(answer)), pause_(pause) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ScriptedService(const ScriptedService&) = delete;
    ScriptedService& operator=(const ScriptedService&) = delete;
    ~ScriptedService() {
        stopping_ = true;
        thread_.join();
        close(listener_);
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void Serve() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 100) != 1) {
                continue;
            }
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            if (ReadRequest(connection)) {
                const size_t step = pause_.count() > 0 ? 1 : answer_.size();
                for (size_t sent = 0; sent < answer_.size() && !stopping_; sent += step) {
                    if (send(connection, answer_.data() + sent, step, MSG_NOSIGNAL) <= 0) {
                        break;
                    }
                    std::this_thread::sleep_for(pause_);
                }
            }
            close(connection);
        }
    }

    // Reads the head and the body its Content-Length announces.
    static bool ReadRequest(int connection) {
        std::string request;
        char buffer[4096];
        size_t end = std::string::npos;
        size_t wanted = 0;
        for (;;) {
            if (end == std::string::npos && (end = request.find("\r\n\r\n")) != std::string::npos) {
                const size_t field = request.find("Content-Length: ");
                wanted = end + 4 + (field < end ? std::stoul(request.substr(field + 16)) : 0);
            }
            if (end != std::string::npos && request.size() >= wanted) {
                return true;
            }
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return false;
            }
            request.append(buffer, static_cast<size_t>(got));
        }
    }

    std::string answer_;
    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::string SoapAnswer(const std::string& body, const std::string& status = "200 OK") {
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:ns1=\"http://TAV/TAVWebService/\"><soap:Body>" +
        body + "</soap:Body></soap:Envelope>";
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(envelope.size()) +
           "\r\nConnection: close\r\n\r\n" + envelope;
}

// A status of -1 means that the command did not start or gave no exit status, so it cannot be
// mistaken for the exit codes 0, 1 and 2 that the tests expect.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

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

    CommandRun Check(const std::string& base_url, const std::string& log = "off") {
        return Patchwell(base_url, "check", log);
    }

    CommandRun Patchwell(const std::string& base_url, const std::string& command,
                         const std::string& log = "off") {
        platform::SpawnOptions options;
        options.program = kPatchwell;
        options.arguments = {"--root", root_.Base().string(), "--endpoint",
                             base_url + "/tavwebservice/tavwebservice.asmx", command};
        options.environment = QuietEnvironment(log);
        options.standard_output = platform::StreamSetup::kPipe;
        options.standard_error = platform::StreamSetup::kPipe;
        platform::ChildProcess child;
        CommandRun run;
        if (child.Start(options) != 0) {
            return run;
        }
        run.out = ReadAll(child.Output().Get());
        run.err = ReadAll(child.Error().Get());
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

TEST_F(CheckCommandTest, FaultFromTheServiceReachesTheTerminalWithItsControlsShownEscaped) {
    ScriptedService service(
        SoapAnswer("<soap:Fault><faultcode>soap:Server</faultcode>"
                   "<faultstring>wiped\x1b[2J\x1b]0;owned\x07 \xc2\x9b"
                   "6n screen</faultstring></soap:Fault>",
                   "500 Internal Server Error"));
    // The failure line, and the engine's log records when they go to stderr too.
    for (const char* log : {"off", "stderr"}) {
        SCOPED_TRACE(log);
        const CommandRun run = Check(service.BaseUrl(), log);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("wiped?[2J?]0;owned? ?6n screen"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find_first_of("\x1b\x07\x9b"), std::string::npos) << run.err;
    }
}

TEST_F(CheckCommandTest, AnswerOfMoreItemsThanTheLimitFailsTheCheckAndLeavesTheDocuments) {
    std::string catalog = "<ContentCatalog xmlns=\"http://TAV/TAVWebService/\"><ContentList>";
    for (int i = 0; i < 99000; ++i) {
        catalog += "<Content><ID>I" + std::to_string(i) + "</ID></Content>";
    }
    WriteFile(data_ / "catalogs/default.xml", catalog + "</ContentList></ContentCatalog>");
    WriteFile(ProductPath("ContentCatalog.xml"), "old content catalog");
    const std::string base_url = StartService();
    ASSERT_FALSE(base_url.empty());

    const CommandRun run = Check(base_url);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("more than 50000 entries in one list"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(ProductPath("ContentCatalog.xml")), "old content catalog");
    EXPECT_FALSE(std::filesystem::exists(ProductPath("SearchedCatalog.xml")));
}

TEST_F(CheckCommandTest, ARunSweepsTheTemporariesKilledSavesLeft) {
    WriteFile(ProductPath("ContentCatalog.xml.tmp-k1lled00"), "half a catalog");
    WriteFile(ProductPath("ContentCatalog.xml.tmp-k1lled00.keep"), "not a save's");
    const CommandRun run = Check("http://127.0.0.1:1");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(ProductPath("ContentCatalog.xml.tmp-k1lled00")));
    EXPECT_EQ(ReadFile(ProductPath("ContentCatalog.xml.tmp-k1lled00.keep")), "not a save's");
}

// Sets the process's umask for a test, and gives the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { umask(previous_); }

private:
    mode_t previous_;
};

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(CheckCommandTest, WhatTheRoadCreatesHasItsModesWhateverTheUmask) {
    const std::string base_url = StartService();
    ASSERT_FALSE(base_url.empty());
    const ScopedUmask open_umask(0);
    const CommandRun check = Check(base_url);
    ASSERT_EQ(check.status, 0) << check.err;
    const CommandRun download = Patchwell(base_url, "download");
    ASSERT_EQ(download.status, 0) << download.err;

    for (const char* document : {"ContentCatalog.xml", "SearchedCatalog.xml", "DownloadedCatalog.xml"}) {
        EXPECT_EQ(ModeOf(ProductPath(document)), 0644u) << document;
    }
    int files = 0;
    for (const std::filesystem::path& top : {ProductFolder() / "Downloads", ProductFolder() / "Archives"}) {
        EXPECT_EQ(ModeOf(top), 0755u) << top;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            const mode_t mode = ModeOf(entry.path());
            if (entry.is_directory()) {
                EXPECT_EQ(mode, 0755u) << entry.path();
            } else {
                ++files;
                EXPECT_TRUE(mode == 0644u || mode == 0755u) << entry.path() << " " << std::oct << mode;
            }
        }
    }
    EXPECT_GT(files, 3);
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
