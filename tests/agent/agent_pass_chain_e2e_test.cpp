// TAVBackGround itself in test mode with short rounds, against patchwell-demo-service on loopback, on an
// empty demo machine in a temporary root.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/install/install_report.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/process_spawn.h"
#include "tests/agent/agent_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

// The programs come from the build tree and openssl from the system; SetUp checks that each exists
// before anything is started.
const fs::path kBinaries = fs::path(PATCHWELL_BINARY_DIR);
const fs::path kAgent = kBinaries / "agent" / "TAVBackGround";
const fs::path kPwreg = kBinaries / "tools" / "pwreg" / "pwreg";
const fs::path kService = kBinaries / "tools" / "demo-service" / "patchwell-demo-service";
const fs::path kOpenssl = "/usr/bin/openssl";

// Returns the exit code, or -1 both when the program cannot be started and when waiting yields no
// code, so comparing with 0 covers every failure. Output is discarded.
int RunToEnd(const fs::path& program, std::vector<std::string> arguments) {
    platform::SpawnOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    options.standard_output = platform::StreamSetup::kNull;
    options.standard_error = platform::StreamSetup::kNull;
    platform::ChildProcess child;
    if (child.Start(options) != 0) {
        return -1;
    }
    return child.Wait().value_or(-1);
}

// The demo service on loopback; ended with the object.
class DemoServiceProcess {
public:
    // Port 0 lets the system pick a free port, so the address is known only from the line the
    // service prints. Start reads its output up to the first line break, takes the text after the
    // prefix and appends the service path to form the endpoint.
    bool Start(const fs::path& data, std::vector<std::string> switches) {
        platform::SpawnOptions options;
        options.program = kService;
        options.arguments = {"--data", data.string(), "--listen", "127.0.0.1:0"};
        options.arguments.insert(options.arguments.end(), switches.begin(), switches.end());
        options.standard_output = platform::StreamSetup::kPipe;
        options.standard_error = platform::StreamSetup::kNull;
        if (child_.Start(options) != 0) {
            return false;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{child_.Output().Get(), POLLIN, 0};
            // The short wait returns control to the loop, so the deadline is checked even while
            // the service prints nothing.
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t got = ::read(child_.Output().Get(), buffer, sizeof buffer);
            // End of output before a full line means the service has stopped, so there is no point
            // in waiting for the deadline.
            if (got <= 0) {
                return false;
            }
            // One read may bring only part of the line; the pieces are collected until the line
            // break arrives.
            line.append(buffer, static_cast<std::size_t>(got));
        }
        constexpr std::string_view kPrefix = "listening on ";
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (line.rfind(kPrefix, 0) != 0) {
            return false;
        }
        endpoint_ = line.substr(kPrefix.size(), line.find('\n') - kPrefix.size()) +
                    "/tavwebservice/tavwebservice.asmx";
        return true;
    }
    // Waiting after the signal makes sure the service is gone before the test moves on. An object
    // whose start failed has nothing to end.
    ~DemoServiceProcess() {
        if (child_.IsStarted()) {
            ::kill(child_.Pid(), SIGTERM);
            child_.Wait();
        }
    }
    const std::string& Endpoint() const { return endpoint_; }

private:
    platform::ChildProcess child_;
    std::string endpoint_;
};

class AgentRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& program : {kAgent, kPwreg, kService, kOpenssl}) {
            ASSERT_TRUE(fs::exists(program)) << program << " is not built";
        }
        const fs::path base = root_.Base();
        ASSERT_EQ(RunToEnd(kPwreg, {"--root", base.string(), "import",
                                    std::string(PATCHWELL_SOURCE_DIR) + "/resources/machine-profile.reg"}),
                  0);
        // The language a first run seeds from the system's locale; the agent starts without a locale.
        ASSERT_EQ(RunToEnd(kPwreg, {"--root", base.string(), "set",
                                    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\Language",
                                    "InstallLanguage", "sz", "0409"}),
                  0);
        CreateProductKey();
        ASSERT_EQ(WriteProductDword(kUserRegistrationValue, 1), 1);
        product_ = base / "Program Files" / "norvane" / "Norvane Patchwell";
        fs::create_directories(product_ / "TrustStore");
        std::ofstream(product_ / "test.dat") << "MODEL_NAME:NV-DEMO-15\nSERIAL_NUMBER:NVD0001234\n";
        fs::create_directories(base / "sys" / "class" / "dmi" / "id");
        std::ofstream(base / "sys" / "class" / "dmi" / "id" / "product_name") << "NV-DEMO 15\n";
        std::ofstream(base / "sys" / "class" / "dmi" / "id" / "product_serial") << "NVD0001234\n";

        data_ = base / "service data";
        fs::copy(fs::path(PATCHWELL_SOURCE_DIR) / "demo", data_, fs::copy_options::recursive);
        SignDemoPrograms(base / "keys");
    }

    // A key made for this run signs every program of the packages; its CA goes to the trust store.
    void SignDemoPrograms(const fs::path& keys) {
        fs::create_directories(keys);
        const std::string ca_key = (keys / "ca.key").string();
        const std::string ca = (keys / "ca.pem").string();
        const std::string signer_key = (keys / "signer.key").string();
        const std::string request = (keys / "signer.csr").string();
        const std::string signer = (keys / "signer.pem").string();
        const std::string extensions = (keys / "signer.ext").string();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when openssl reads it. The certificate made with it may sign code but not other
        // certificates.
        std::ofstream(extensions) << "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n";
        // The order is fixed: the authority's key and certificate, then the signer's key and
        // request, then the certificate the authority issues from that request. Both certificates
        // last one day, enough for a single run.
        ASSERT_EQ(
            RunToEnd(kOpenssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                "/CN=Agent Road CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                "-addext", "keyUsage=critical,keyCertSign", "-keyout", ca_key, "-out", ca}),
            0);
        ASSERT_EQ(RunToEnd(kOpenssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj",
                                      "/CN=Agent Road Signer", "-keyout", signer_key, "-out", request}),
                  0);
        ASSERT_EQ(RunToEnd(kOpenssl, {"x509", "-req", "-days", "1", "-in", request, "-CA", ca, "-CAkey",
                                      ca_key, "-CAcreateserial", "-extfile", extensions, "-out", signer}),
                  0);
        for (const auto& entry : fs::recursive_directory_iterator(data_ / "package-sources")) {
            // Signatures are written into the tree being walked. A program x.sh gets x.sh.p7s,
            // whose extension is .p7s, so a signature met by the walk is skipped and not signed
            // again.
            if (entry.path().extension() != ".sh") {
                continue;
            }
            const std::string program = entry.path().string();
            // The signature is detached and lies beside the program, which itself stays unchanged.
            // The binary switch keeps openssl from converting line ends before signing.
            ASSERT_EQ(RunToEnd(kOpenssl, {"cms", "-sign", "-binary", "-in", program, "-signer", signer,
                                          "-inkey", signer_key, "-outform", "DER", "-out", program + ".p7s"}),
                      0);
        }
        // Only the authority's certificate is installed, so the signer has to be accepted through
        // it.
        fs::copy_file(ca, product_ / "TrustStore" / "road-ca.pem");
    }

    // Each run gets its own log file, which keeps a text found in one run from being credited to
    // another.
    platform::SpawnOptions Agent(const std::string& endpoint, const fs::path& log) const {
        platform::SpawnOptions options;
        options.program = kAgent;
        options.arguments = {"-T:1", "-U:" + endpoint};
        options.environment = std::vector<std::string>{"PATCHWELL_ROOT=" + root_.Base().string(),
                                                       "PATCHWELL_LOG=file:" + log.string(),
                                                       "PATCHWELL_AGENT_ROUND_MS=1", "PATH=/usr/bin:/bin"};
        return options;
    }

    static bool WaitForLog(const fs::path& log, const std::string& text) {
        // 3000 tries with 20 ms between them give about a minute before giving up.
        for (int i = 0; i < 3000; ++i) {
            if (ReadWholeFile(log).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // A load result of zero or less gives an empty list, so nothing downloaded and a failed load
    // look the same here.
    static std::vector<std::string> DownloadedIds() {
        MXPtrList<UpdateItem> items;
        std::vector<std::string> ids;
        if (LoadDownloadedItems(items) > 0) {
            for (const UpdateItem& item : items) {
                ids.push_back(item.id);
            }
        }
        return ids;
    }

    TestMachineRoot root_;
    fs::path product_;
    fs::path data_;
};

// Three agent runs share one root, and each depends on the state the one before left: the first is
// stopped and must leave nothing half done, the second downloads and notifies, the third installs.
TEST_F(AgentRoadTest, StoppedDuringItsDownloadThenResumedThenInstalled) {
    const fs::path base = root_.Base();
    {
        // The service answers slowly: the agent is stopped while it waits for its first package.
        DemoServiceProcess slow;
        // The 4000 ms delay has to stay well above the 500 ms pause before the signal, or the
        // download could be over by then.
        ASSERT_TRUE(slow.Start(data_, {"--delay-ms", "4000"}));
        const fs::path log = base / "run1.log";
        platform::ChildProcess agent;
        ASSERT_EQ(agent.Start(Agent(slow.Endpoint(), log)), 0);
        // Waiting for this line keeps the signal from arriving before the download pass has begun.
        ASSERT_TRUE(WaitForLog(log, "[PassChain] DownloadPass(1)"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(agent.Pid(), SIGTERM);
        // A termination signal is an orderly end: the agent still goes through its final pass and
        // exits with 0.
        EXPECT_EQ(agent.Wait(), 0);
        const std::string text = ReadWholeFile(log);
        EXPECT_NE(text.find("[PassChain] FinalPass(1)"), std::string::npos);
        EXPECT_EQ(text.find("[PassChain] sfBP_4"), std::string::npos);
        EXPECT_NE(text.find("[PassChain:notice] DOWNLOAD"), std::string::npos);
        // The notifier program is not installed: its start fails and the chain goes on.
        EXPECT_NE(text.find("[RunTrayApplication] ("), std::string::npos);
        // Progress is back at 0 and nothing is listed as downloaded, so the next run starts
        // afresh.
        EXPECT_EQ(ReadUpdateProgress(), 0u);
        EXPECT_TRUE(DownloadedIds().empty());
    }

    DemoServiceProcess service;
    // One service without a delay serves both remaining runs.
    ASSERT_TRUE(service.Start(data_, {}));
    {
        // The next run downloads again; without "Last Automatic Update" it notifies instead of installing.
        const fs::path log = base / "run2.log";
        platform::ChildProcess agent;
        ASSERT_EQ(agent.Start(Agent(service.Endpoint(), log)), 0);
        EXPECT_EQ(agent.Wait(), 0);
        const std::string text = ReadWholeFile(log);
        EXPECT_NE(text.find("[PassChain] sfBP_4(1)"), std::string::npos);
        EXPECT_NE(text.find("[PassChain:notice] NEWUPDATE "), std::string::npos);
        // All three packages are listed after this run, none of them installed yet.
        EXPECT_EQ(DownloadedIds(),
                  (std::vector<std::string>{"NP-DEMO-AUTO", "NP-DEMO-UTIL", "NP-DEMO-RESTART"}));
        EXPECT_EQ(ReadUpdateProgress(), 0u);
    }
    {
        // The run after it installs the automatic item downloaded before.
        const fs::path log = base / "run3.log";
        platform::ChildProcess agent;
        ASSERT_EQ(agent.Start(Agent(service.Endpoint(), log)), 0);
        EXPECT_EQ(agent.Wait(), 0);
        const std::string text = ReadWholeFile(log);
        EXPECT_NE(text.find("[PassChain] InstallationPass(1)"), std::string::npos);
        EXPECT_NE(text.find("[PassChain:notice] INSTALLATIONCOMPLETE"), std::string::npos);
        // The file in the program folder is checked besides the log, so a pass that merely claims
        // completion does not satisfy the test.
        EXPECT_TRUE(fs::exists(base / "Program Files" / "norvane" / "Demo Security Update" / "applied.txt"));
        const std::string history = ReadWholeFile(product_ / kUpdateHistoryFile);
        EXPECT_NE(history.find("NP-DEMO-AUTO"), std::string::npos);
        // The installed item has left the downloaded list; the other two stay in their order.
        EXPECT_EQ(DownloadedIds(), (std::vector<std::string>{"NP-DEMO-UTIL", "NP-DEMO-RESTART"}));
        EXPECT_EQ(ReadUpdateProgress(), 0u);
        CRegistry queue;
        // A key that cannot be opened is accepted as an empty queue; if it opens, no value may
        // remain.
        if (queue.Open(kSerializedKeyPath) == 1) {
            // Called before ValueCount, which has no count of its own to ask for.
            queue.QueryValueCount();
            EXPECT_EQ(queue.ValueCount(), 0u);
        }
        // Test mode reports no installation to the service.
        EXPECT_EQ(ReadWholeFile(data_ / "reports.log"), "");
    }
}

}  // namespace
