#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/test_mode.h"
#include "engine/install/install_report.h"
#include "platform/machine_root.h"
#include "tests/engine/install/queue_test_helpers.h"

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

constexpr char kChildRootVariable[] = "PATCHWELL_KILL_TEST_ROOT";
constexpr char kStartedVariable[] = "PATCHWELL_BLOCK_FILE";

// Installs what DownloadedCatalog.xml lists, as `patchwell install` does.
void InstallDownloadedItems() {
    MXSortedPtrList list{[](const UpdateItem&, const UpdateItem&) { return 0; }};
    LoadDownloadedItems(list);
    for (UpdateItem& item : list) {
        item.selected = 1;
    }
    MachineInfo machine;
    InstallProgress progress;
    InstallEnvironment environment;
    environment.item_list = &list;
    environment.machine = &machine;
    environment.progress = &progress;
    InstallSession session(std::move(environment));
    session.InstallWorkerThread(nullptr);
}

// The process the parent test kills; it does nothing unless started by it.
TEST(InstallKillChild, Run) {
    const char* root = std::getenv(kChildRootVariable);
    if (root == nullptr) {
        GTEST_SKIP() << "started only by InstallKillTest";
    }
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(root));
    ProcessTestMode().SetTestFlag(true);
    InstallDownloadedItems();
}

class InstallKillTest : public InstallQueueTest {
protected:
    // A signed program that records its argument and its process ID, then waits to be killed.
    void AddBlockingProgram(const std::string& id, const std::string& file) {
        const std::filesystem::path path = ArchiveFolder(id) / file;
        std::filesystem::create_directories(path.parent_path());
        WriteWholeFile(path, "#!/bin/sh\necho \"$1 $$\" >> \"$PATCHWELL_BLOCK_FILE\"\nexec sleep 600\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        signer_->Sign(path);
    }
};

TEST_F(InstallKillTest, KillDuringLastCommandThenRunAgain) {
    AddItem("A", false, {Run("setup", "one"), Run("block", "two")});
    AddItem("B", false, {Run("setup", "three")});
    AddProgram("A", "setup");
    AddBlockingProgram("A", "block");
    AddProgram("B", "setup");
    WriteDownloadedCatalog();
    const std::filesystem::path started = root_ / "started.txt";

    const std::string filter = "--gtest_filter=InstallKillChild.Run";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    ASSERT_EQ(setenv(kChildRootVariable, root_.c_str(), 1), 0);
    ASSERT_EQ(setenv(kStartedVariable, started.c_str(), 1), 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    unsetenv(kChildRootVariable);
    ASSERT_EQ(spawned, 0);

    // Wait for the blocking command to be running, then kill the child and its program (which runs in
    // a process group of its own).
    while (ReadWholeFile(started).find('\n') == std::string::npos) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the child ended before its last command";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string record = ReadWholeFile(started);
    const pid_t program = static_cast<pid_t>(std::stol(record.substr(record.find(' ') + 1)));
    ASSERT_EQ(kill(-child, SIGKILL), 0);
    ASSERT_EQ(kill(program, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    unsetenv(kStartedVariable);

    EXPECT_EQ(ProgramRuns(), Strings{"one"});
    EXPECT_TRUE(HistoryIds().empty());

    InstallDownloadedItems();
    EXPECT_EQ(ProgramRuns(), (Strings{"one", "three"}));
    EXPECT_EQ(ReadWholeFile(started), record);
    EXPECT_EQ(HistoryIds(), (Strings{"A", "B"}));
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
    EXPECT_FALSE(ReadDownloadedCatalogItem("B"));
}

}  // namespace
