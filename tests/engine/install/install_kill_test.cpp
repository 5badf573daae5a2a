/*
 * Checks that an install killed part way can be run again without repeating a program or losing a
 * history entry. A parent test prepares a machine root, then starts this same binary as a child
 * limited to InstallKillChild.Run, handing over the root and the kill point through environment
 * variables. The child either kills itself at a queue point or is killed from outside while a
 * program blocks. The parent then reads the queue, history, reports and pending file under the
 * shared root, reruns the install in its own process and checks them again.
 */
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/common/test_mode.h"
#include "engine/install/install_report.h"
#include "platform/machine_root.h"
#include "tests/engine/install/queue_test_helpers.h"

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

// These names are the whole contract between parent and child. The parent sets each one before
// starting the child and clears it afterwards, so that it does not leak into later tests.
constexpr char kChildRootVariable[] = "PATCHWELL_KILL_TEST_ROOT";
constexpr char kStartedVariable[] = "PATCHWELL_BLOCK_FILE";
constexpr char kKillPointVariable[] = "PATCHWELL_KILL_POINT";
constexpr char kReportsFile[] = "reports.txt";

// Installs what DownloadedCatalog.xml lists, as `patchwell install` does.
void InstallDownloadedItems(std::function<void(QueuePoint, const std::string&)> at_point = nullptr) {
    // The comparison calls every pair equal, so it imposes no order of its own; the tests expect
    // items to run in catalog order.
    MXSortedPtrList list{[](const UpdateItem&, const UpdateItem&) { return 0; }};
    LoadDownloadedItems(list);
    for (UpdateItem& item : list) {
        item.selected = 1;
    }
    // The session gets plain pointers to these locals. They are declared before it, so they are
    // destroyed after it.
    MachineInfo machine;
    InstallProgress progress;
    InstallEnvironment environment;
    environment.item_list = &list;
    environment.machine = &machine;
    environment.progress = &progress;
    environment.at_point = std::move(at_point);
    // Appending to a file under the machine root lets reports from a killed child and from the
    // rerun add up in one list, which is how a double report would show.
    environment.report_completed = [](const std::string& item_id) {
        std::ofstream(ProductPath(kReportsFile), std::ios::app) << item_id << '\n';
    };
    InstallSession session(std::move(environment));
    session.InstallWorkerThread(nullptr);
}

// The process the parent test kills; it does nothing unless started by it.
TEST(InstallKillChild, Run) {
    // A normal run of the whole binary also reaches this test. Without the variable there is no
    // root to work on, so it skips.
    const char* root = std::getenv(kChildRootVariable);
    if (root == nullptr) {
        GTEST_SKIP() << "started only by InstallKillTest";
    }
    // The root must be switched before the install resolves a product path; the parent looks for
    // the results under this same root.
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(root));
    ProcessTestMode().SetTestFlag(true);
    const char* kill_point = std::getenv(kKillPointVariable);
    if (kill_point == nullptr) {
        InstallDownloadedItems();
        return;
    }
    // The point travels as the decimal value of the enumerator. Parent and child are the same
    // binary, so the numbers agree.
    const auto point = static_cast<QueuePoint>(std::atoi(kill_point));
    InstallDownloadedItems([point](QueuePoint reached, const std::string&) {
        if (reached == point) {
            // SIGKILL cannot be caught, so no destructor or cleanup runs and the disk keeps just
            // what had been written by then. The first arrival at the point ends the process, even
            // if later items would reach it too.
            raise(SIGKILL);
        }
    });
}

class InstallKillTest : public InstallQueueTest {
protected:
    // A signed program that records its argument and its process ID, then waits to be killed.
    void AddBlockingProgram(const std::string& id, const std::string& file) {
        const std::filesystem::path path = ArchiveFolder(id) / file;
        std::filesystem::create_directories(path.parent_path());
        // $$ is the shell's process ID, and exec puts sleep into that same process, so the
        // recorded number stays the one to kill. The line is written before the sleep begins,
        // which tells the parent that the command has started.
        WriteWholeFile(path, "#!/bin/sh\necho \"$1 $$\" >> \"$PATCHWELL_BLOCK_FILE\"\nexec sleep 600\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        // Signing comes last, once the content is final.
        signer_->Sign(path);
    }

    // Starts the child install in a process group of its own.
    pid_t StartChild() {
        const std::string filter = "--gtest_filter=InstallKillChild.Run";
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        // argv holds pointers into self and filter, so both strings must live until posix_spawn
        // returns.
        std::vector<char*> argv = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
        // Set before the spawn because the child receives a copy of environ at that moment; it can
        // be cleared right after.
        EXPECT_EQ(setenv(kChildRootVariable, root_.c_str(), 1), 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose ID is the child's own process ID, so kill(-child, ...)
        // reaches the child and its group without touching the test runner.
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        unsetenv(kChildRootVariable);
        EXPECT_EQ(spawned, 0);
        // Callers must check for -1: passed on to waitpid it would mean any child, not this one.
        return spawned == 0 ? child : -1;
    }

    // Runs the child install until it kills itself at the first `point`.
    void RunChildKilledAt(QueuePoint point) {
        // An ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(setenv(kKillPointVariable, std::to_string(static_cast<int>(point)).c_str(), 1), 0);
        const pid_t child = StartChild();
        unsetenv(kKillPointVariable);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that never reached the point would exit normally, and the checks after it would
        // then describe a finished install. Requiring death by SIGKILL rules that out.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    }

    // The items reported, in order.
    static Strings Reports() {
        std::istringstream lines(ReadWholeFile(ProductPath(kReportsFile)));
        Strings reports;
        for (std::string line; std::getline(lines, line);) {
            reports.push_back(line);
        }
        return reports;
    }

    static bool PendingFileExists() { return std::filesystem::exists(ProductPath(kPendingHistoryFile)); }
};

struct KillPointCase {
    const char* name;
    QueuePoint point;
    // What the killed child must have left behind: the arguments of programs that ran, and the IDs
    // already in the history.
    Strings runs_before_rerun;
    Strings history_before_rerun;
};

// GoogleTest finds this overload by argument type and prints the short name instead of the raw
// bytes of the case.
void PrintTo(const KillPointCase& kill_case, std::ostream* out) {
    *out << kill_case.name;
}

class InstallKillPointTest : public InstallKillTest, public ::testing::WithParamInterface<KillPointCase> {};

// A kill at any point of a step leaves the rerun to run each program once and record each item once.
TEST_P(InstallKillPointTest, RerunRunsAndRecordsEachItemOnce) {
    // Two items, so the kill falls inside A's step while B is still waiting. The rerun must finish
    // A from wherever it stopped and then do B in full.
    AddItem("A", false, {Run("setup", "one")});
    AddItem("B", false, {Run("setup", "three")});
    AddProgram("A", "setup");
    AddProgram("B", "setup");
    WriteDownloadedCatalog();

    RunChildKilledAt(GetParam().point);
    EXPECT_EQ(ProgramRuns(), GetParam().runs_before_rerun);
    EXPECT_EQ(HistoryIds(), GetParam().history_before_rerun);

    // The rerun happens in this process and without a kill point. It sees nothing of the child but
    // the files and registry values under the root.
    InstallDownloadedItems();
    EXPECT_EQ(ProgramRuns(), (Strings{"one", "three"}));
    EXPECT_EQ(HistoryIds(), (Strings{"A", "B"}));
    // Reports are counted over both processes, so a kill just before or just after A's report must
    // still give a single "A".
    EXPECT_EQ(Reports(), (Strings{"A", "B"}));
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
    EXPECT_FALSE(ReadDownloadedCatalogItem("B"));
    EXPECT_FALSE(FindPendingItem("B"));
    // After a kill at this point A's value is gone from the queue, so nothing leads the rerun back
    // to A, and its pending record can remain. ReinstallAfterStaleRecordIsRecordedAgain deals with
    // that leftover.
    if (GetParam().point != QueuePoint::kValueDeleted) {
        EXPECT_FALSE(PendingFileExists());
    }
}

// The expected state changes between the second and third case. Up to kCommandTaken the program
// has not run, so both lists are empty; from kHistoryRecorded on, "one" has run and A is in the
// history, and the rerun must not add either again.
INSTANTIATE_TEST_SUITE_P(
    Points, InstallKillPointTest,
    ::testing::Values(KillPointCase{"Prepared", QueuePoint::kCommandPrepared, {}, {}},
                      KillPointCase{"Taken", QueuePoint::kCommandTaken, {}, {}},
                      KillPointCase{"HistoryRecorded", QueuePoint::kHistoryRecorded, {"one"}, {"A"}},
                      KillPointCase{"Reported", QueuePoint::kReported, {"one"}, {"A"}},
                      KillPointCase{"ValueDeleted", QueuePoint::kValueDeleted, {"one"}, {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The record a completion cut short after its value went does not keep a later install of the item
// from being reported and recorded.
TEST_F(InstallKillTest, ReinstallAfterStaleRecordIsRecordedAgain) {
    AddItem("A", false, {Run("setup", "one")});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    RunChildKilledAt(QueuePoint::kValueDeleted);
    ASSERT_TRUE(FindPendingItem("A"));
    // A filled recorded_at is what makes this record risky: taken as belonging to the next
    // install, it would say that A is already recorded.
    EXPECT_FALSE(FindPendingItem("A")->recorded_at.empty());

    // The item is set up afresh, since completing an install removes its archive folder and
    // catalog entry.
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    InstallDownloadedItems();
    EXPECT_EQ(ProgramRuns(), (Strings{"one", "one"}));
    EXPECT_EQ(HistoryIds(), (Strings{"A", "A"}));
    EXPECT_EQ(Reports(), (Strings{"A", "A"}));
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(ReadUpdateHistory(entries), 1);
    ASSERT_EQ(entries.size(), 2u);
    // Differing dates show that the second entry has its own install time and did not inherit
    // recorded_at from the stale record.
    EXPECT_NE(entries[0].installdate, entries[1].installdate);
    EXPECT_FALSE(PendingFileExists());
    EXPECT_TRUE(QueueNames().empty());
}

// A program that cannot be prepared is still taken out and leaves its item unrecorded.
TEST_F(InstallKillTest, UnpreparedProgramIsTakenOutAndItemNotRecorded) {
    // No program named "absent" is added, so A's only command cannot be prepared. The command must
    // still leave the queue, or B behind it would never be reached.
    AddItem("A", false, {Run("absent", "one")});
    AddItem("B", false, {Run("setup", "three")});
    AddProgram("B", "setup");
    WriteDownloadedCatalog();
    InstallDownloadedItems();
    EXPECT_EQ(ProgramRuns(), Strings{"three"});
    EXPECT_EQ(HistoryIds(), Strings{"B"});
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(PendingFileExists());
}

// A launch record that cannot be settled stops the queue: taking a command then could lose the one
// the record holds, or run it twice.
TEST_F(InstallKillTest, UnsettledLaunchRecordStopsTheQueue) {
    AddItem("A", false, {Run("setup", "one")});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    auto session = MakeSession();
    // Queueing first creates a genuine 000_A value; the test then overwrites it and adds a launch
    // record with the same name, as if a run had died in between.
    ASSERT_EQ(session->QueueSelectedItems(), 1);
    auto store = OpenStore();
    platform::RegistryStore::KeyId queue = 0;
    platform::RegistryStore::KeyId launching = 0;
    ASSERT_EQ(store->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, queue), 0);
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kLaunchingKeyPath, launching), 0);
    // The command would not fit back in front of what its value holds now.
    const std::u16string taken(300, u'x');
    ASSERT_EQ(
        store->SetValue(launching, "000_A", platform::REG_MULTI_SZ, platform::EncodeRegistryString(taken)),
        0);
    const std::vector<uint8_t> full = platform::EncodeRegistryString(std::u16string(400, u'y'));
    ASSERT_EQ(store->SetValue(queue, "000_A", platform::REG_MULTI_SZ, full), 0);

    // Stopping must change nothing: no program runs, and both the record and the queue value are
    // still there with their data.
    EXPECT_EQ(session->RunQueueStep(), QueueStep::kStopped);
    EXPECT_TRUE(ProgramRuns().empty());
    platform::RegistryValue value;
    EXPECT_EQ(store->QueryValue(launching, "000_A", value), 0) << "the record is kept for a later run";
    EXPECT_EQ(store->QueryValue(queue, "000_A", value), 0);
    EXPECT_EQ(value.data, full);
}

TEST_F(InstallKillTest, KillDuringLastCommandThenRunAgain) {
    // The blocking program is A's last command. When it is killed, A's value is already empty but
    // A is not yet completed, so the rerun has to tell "nothing left to run" from "nothing to do".
    AddItem("A", false, {Run("setup", "one"), Run("block", "two")});
    AddItem("B", false, {Run("setup", "three")});
    AddProgram("A", "setup");
    AddBlockingProgram("A", "block");
    AddProgram("B", "setup");
    WriteDownloadedCatalog();
    const std::filesystem::path started = root_ / "started.txt";

    // The script reads this variable, so it has to pass from the test through the child to the
    // program.
    ASSERT_EQ(setenv(kStartedVariable, started.c_str(), 1), 0);
    const pid_t child = StartChild();
    ASSERT_GT(child, 0);

    // Wait for the blocking command to be running, then kill the child and its program (which runs in
    // a process group of its own).
    while (ReadWholeFile(started).find('\n') == std::string::npos) {
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs. Another result means it ended
        // early, and the loop would otherwise wait for ever.
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the child ended before its last command";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string record = ReadWholeFile(started);
    // The record has the form "two 4321": the number starts after the space, and stol stops at the
    // line end.
    const pid_t program = static_cast<pid_t>(std::stol(record.substr(record.find(' ') + 1)));
    ASSERT_EQ(kill(-child, SIGKILL), 0);
    // The signal to the child's group does not reach the program, so it needs its own. Left alive,
    // it would sleep on for up to 600 seconds.
    ASSERT_EQ(kill(program, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    unsetenv(kStartedVariable);

    // The blocking script writes to its own file, so "two" does not appear among these runs.
    EXPECT_EQ(ProgramRuns(), Strings{"one"});
    EXPECT_TRUE(HistoryIds().empty());

    InstallDownloadedItems();
    EXPECT_EQ(ProgramRuns(), (Strings{"one", "three"}));
    // An unchanged record proves that the interrupted command was not started a second time. A
    // still enters the history, because its last command had been taken.
    EXPECT_EQ(ReadWholeFile(started), record);
    EXPECT_EQ(HistoryIds(), (Strings{"A", "B"}));
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
    EXPECT_FALSE(ReadDownloadedCatalogItem("B"));
}

}  // namespace
