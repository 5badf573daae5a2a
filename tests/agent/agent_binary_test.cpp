// The TAVBackGround program itself, run in a temporary machine root.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/agent_log.h"
#include "engine/common/product_locks.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/instance_lock.h"
#include "platform/process_spawn.h"
#include "platform/window_directory.h"
#include "tests/agent/agent_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

// PATCHWELL_BINARY_DIR is set by the build, so these tests start the executable found there and
// need it to be built first.
const fs::path kAgent = fs::path(PATCHWELL_BINARY_DIR) / "agent" / "TAVBackGround";

// Gives each test its own machine root and product folder. Agent() passes that root to the process
// in PATCHWELL_ROOT, so the test and the agent work on the same folders and registry, and the test
// can read the progress value the agent left behind.
class AgentProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateProductKey();
        product_ = root_.Base() / "Program Files" / "norvane" / "Norvane Patchwell";
        fs::create_directories(product_);
    }

    // Has to run before the agent starts. A run without this file logs [REAL_MODE]; with it the
    // log shows [TEST_MODE] and gives the two values back as ModelName(M-1) SerialNumber(S1).
    void EnableTestMode() { std::ofstream(product_ / "test.dat") << "MODEL_NAME:M-1\nSERIAL_NUMBER:S1\n"; }

    // Builds the start options only; the caller starts the process. Each run gets its own log
    // path, so the output of two agents in one root stays apart.
    platform::SpawnOptions Agent(const fs::path& log, std::vector<std::string> arguments = {},
                                 std::vector<std::string> extra_environment = {}) const {
        std::vector<std::string> environment{"PATCHWELL_ROOT=" + root_.Base().string(),
                                             "PATCHWELL_LOG=file:" + log.string(), "PATH=/usr/bin:/bin"};
        environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
        platform::SpawnOptions options;
        options.program = kAgent;
        options.arguments = std::move(arguments);
        options.environment = std::move(environment);
        return options;
    }

    // Waits (bounded) until `log` holds `text`.
    static bool WaitForLog(const fs::path& log, const std::string& text) {
        // 1500 rounds of 20 ms give the agent about 30 seconds. The log is read whole again in
        // each round, so a text that was half written in one round is found in a later one.
        for (int i = 0; i < 1500; ++i) {
            if (ReadWholeFile(log).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TestMachineRoot root_;
    fs::path product_;
};

TEST_F(AgentProgramTest, ASecondAgentEndsAtOnceAndLeavesTheFirstRunning) {
    EnableTestMode();
    const fs::path first_log = root_.Base() / "first.log";
    platform::ChildProcess first;
    ASSERT_EQ(first.Start(Agent(first_log)), 0);
    // The second agent may start only after this line appears. Otherwise either process could be
    // the one that finds the other already running.
    ASSERT_TRUE(WaitForLog(first_log, "Wait 5 minute.."));

    const fs::path second_log = root_.Base() / "second.log";
    platform::ChildProcess second;
    ASSERT_EQ(second.Start(Agent(second_log)), 0);
    // A process exit status keeps only the low eight bits, so a return value of -1 arrives here as
    // 255.
    EXPECT_EQ(second.Wait(), 255);  // -1
    const std::string text = ReadWholeFile(second_log);
    EXPECT_NE(text.find("] [START] 백그라운드 프로그램이 이미 실행중입니다.\r\n"), std::string::npos);
    // The missing start banner shows that the second agent gave up before it began its service
    // run.
    EXPECT_EQ(text.find("Start TAVBackGround Service"), std::string::npos);
    // Checked before the signal is sent, because after it the first agent ends in any case.
    EXPECT_FALSE(first.HasEnded());
    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
}

// One way to end the agent. progress_after is the progress value expected after the run: 0 when
// the queue was empty, 2 when a command was still queued.
struct EndSessionCase {
    const char* name;
    int signal;  // 0: a quit sent to the window "TAVBackGround"
    bool queued_command;
    std::uint32_t progress_after;
};

class AgentEndSessionTest : public AgentProgramTest, public ::testing::WithParamInterface<EndSessionCase> {};

TEST_P(AgentEndSessionTest, ASignalDuringTheStartWaitEndsTheRun) {
    ASSERT_EQ(WriteUpdateProgress(kUpdateProgressInstalling), 1);
    if (GetParam().queued_command) {
        // The inner scope ends the CRegistry object before the agent process starts.
        CRegistry queue;
        ASSERT_EQ(queue.CreateSerializedKey(), 1);
        ASSERT_EQ(queue.AppendMultiSzValue(u"ITEM|1|setup.exe", "0"), 1);
    }
    const fs::path log = root_.Base() / "agent.log";
    platform::ChildProcess agent;
    ASSERT_EQ(agent.Start(Agent(log, {"-T:500", "-U:http://127.0.0.1:1/x"})), 0);
    ASSERT_TRUE(WaitForLog(log, "Wait 5 minute.."));
    // kill() with signal 0 delivers nothing, so 0 is free to mark the case that posts quit to the
    // window. The result 1 means that one window took it.
    if (GetParam().signal == 0) {
        EXPECT_EQ(platform::WindowDirectory(root_.Root()).PostQuitToWindows("TAVBackGround"), 1);
    } else {
        ASSERT_EQ(::kill(agent.Pid(), GetParam().signal), 0);
    }
    // The start wait would last 301 seconds; the flag ends it within its one-second round.
    EXPECT_EQ(agent.Wait(std::chrono::seconds(5)), std::optional<int>(0));

    const std::string text = ReadWholeFile(log);
    EXPECT_NE(text.find("] =\tStart TAVBackGround Service [Ver 2.0]["), std::string::npos);
    EXPECT_NE(text.find("][REAL_MODE]\r\n"), std::string::npos);
    // The same line is expected for the signals and for the posted quit.
    EXPECT_NE(text.find("[WaitForEndSession] PeekMessage : 0x12"), std::string::npos);
    const std::string stop_banner = std::string(BannerSeparator()) + "\r\n";
    const std::size_t stop = text.find("] =\tStop TAVBackGround Service\r\n");
    ASSERT_NE(stop, std::string::npos);
    // The search starts at the stop line, so a separator printed earlier in the log cannot satisfy
    // it.
    EXPECT_NE(text.find(stop_banner, stop), std::string::npos);
    // find() gives npos, the largest value, for a missing text, so this check fails both when the
    // thread line is absent and when it comes after the stop banner.
    EXPECT_LT(text.find("[SendMessageThread] Stop SendMessageThread."), stop);
    EXPECT_LT(text.find("[TAVMainThread] Stop TAVMainThread."), stop);
    EXPECT_EQ(ReadUpdateProgress(), GetParam().progress_after);
    // The lock went with the process: a new agent starts.
    platform::ChildProcess next;
    ASSERT_EQ(next.Start(Agent(root_.Base() / "next.log")), 0);
    ASSERT_TRUE(WaitForLog(root_.Base() / "next.log", "Wait 5 minute.."));
    ::kill(next.Pid(), SIGHUP);
    // SIGHUP is not among the parameter cases; this run shows that it also ends the agent with
    // exit code 0.
    EXPECT_EQ(next.Wait(), 0);
}

// The lambda makes each case's name part of the test name, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Signals, AgentEndSessionTest,
                         ::testing::Values(EndSessionCase{"TermWithEmptyQueue", SIGTERM, false, 0},
                                           EndSessionCase{"IntWithEmptyQueue", SIGINT, false, 0},
                                           EndSessionCase{"TermWithQueuedCommand", SIGTERM, true, 2},
                                           EndSessionCase{"QuitToTheWindow", 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentProgramTest, TestModeLogsTheOptionsAndCanShortenTheRounds) {
    EnableTestMode();
    const fs::path log = root_.Base() / "agent.log";
    platform::ChildProcess agent;
    ASSERT_EQ(agent.Start(
                  Agent(log, {"-T:500", "-u:http://127.0.0.1:9/x", "-M:1"}, {"PATCHWELL_AGENT_ROUND_MS=1"})),
              0);
    // 301 rounds of 1 ms: the run ends by itself.
    EXPECT_EQ(agent.Wait(), 0);
    const std::string text = ReadWholeFile(log);
    EXPECT_NE(text.find("][TEST_MODE]\r\n"), std::string::npos);
    EXPECT_NE(text.find("] [TEST_MODE] ModelName(M-1) SerialNumber(S1)\r\n"), std::string::npos);
    // The expected text has a space between the URL and the closing bracket, so it must stay in
    // the comparison.
    EXPECT_NE(text.find("] [TEST_MODE] WaitTime(500) Mode(test) URL(http://127.0.0.1:9/x )\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("] =\tStop TAVBackGround Service\r\n"), std::string::npos);
    EXPECT_EQ(ReadUpdateProgress(), 0u);
}

struct ClientCase {
    const char* name;
    bool foreign_program;  // a program named like the client runs from a user's folder
    bool lock_held;        // the client's lock is held
    bool stops;            // the agent counts the client as running
};

class AgentClientTest : public AgentProgramTest, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(AgentClientTest, CountsOnlyTheInstalledClientOrItsLock) {
    EnableTestMode();
    platform::ChildProcess user_program;
    if (GetParam().foreign_program) {
        const fs::path foreign = root_.Base() / "home" / "TAVClientApp";
        fs::create_directories(foreign.parent_path());
        fs::copy_file("/bin/sleep", foreign);
        platform::SpawnOptions options;
        options.program = foreign;
        options.arguments = {"60"};
        ASSERT_EQ(user_program.Start(options), 0);
    }
    platform::InstanceLock client_lock;
    if (GetParam().lock_held) {
        ASSERT_EQ(client_lock.Acquire(ClientLockFile()), platform::InstanceLock::Result::kAcquired);
    }
    const fs::path log = root_.Base() / "agent.log";
    platform::ChildProcess agent;
    ASSERT_EQ(agent.Start(Agent(log, {}, {"PATCHWELL_AGENT_ROUND_MS=1"})), 0);
    EXPECT_EQ(agent.Wait(), 0);
    const std::string text = ReadWholeFile(log);
    EXPECT_EQ(text.find("[sfBP_Start] 메인프로그램이 실행중입니다.") != std::string::npos, GetParam().stops)
        << text;
    // Without the client the run goes on to the licence check.
    EXPECT_EQ(text.find("[sfBP_Start] EULA에 동의하지 않았습니다.") != std::string::npos, !GetParam().stops);
}

INSTANTIATE_TEST_SUITE_P(Client, AgentClientTest,
                         ::testing::Values(ClientCase{"ForeignProgramNamedLikeTheClient", true, false, false},
                                           ClientCase{"ClientLockHeld", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentProgramTest, ARunSweepsTheTemporariesKilledSavesLeft) {
    EnableTestMode();
    std::ofstream(product_ / "DownloadedCatalog.xml.tmp-k1lled00") << "half a document";
    std::ofstream(product_ / "DownloadedCatalog.xml.tmp-k1lled00.keep") << "not a save's";
    const fs::path log = root_.Base() / "agent.log";
    platform::ChildProcess agent;
    ASSERT_EQ(agent.Start(Agent(log, {"-u:http://127.0.0.1:9/x"}, {"PATCHWELL_AGENT_ROUND_MS=1"})), 0);
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_FALSE(fs::exists(product_ / "DownloadedCatalog.xml.tmp-k1lled00"));
    EXPECT_TRUE(fs::exists(product_ / "DownloadedCatalog.xml.tmp-k1lled00.keep"));
    EXPECT_NE(ReadWholeFile(log).find("[SweepSaveTemporaries] Removed "), std::string::npos);
}

}  // namespace
