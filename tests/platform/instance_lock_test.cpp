#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/window_directory.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;
using platform::InstanceLock;

fs::path LockFile(const TestMachineRoot& root) {
    return platform::InstanceLockFile(root.Root(), "TAVBackGround");
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(InstanceLockTest, OneHolderAtATimeAndTestedWithoutTakingIt) {
    TestMachineRoot root;
    const fs::path path = LockFile(root);
    EXPECT_EQ(path, root.Root().Run() / "TAVBackGround.lock");
    EXPECT_FALSE(platform::IsInstanceLockHeld(path));
    {
        InstanceLock first;
        ASSERT_EQ(first.Acquire(path), InstanceLock::Result::kAcquired) << first.Failure();
        EXPECT_TRUE(platform::IsInstanceLockHeld(path));
        // The test took nothing: the holder keeps it, a second taker still finds it held.
        InstanceLock second;
        EXPECT_EQ(second.Acquire(path), InstanceLock::Result::kAlreadyRunning);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(ModeOf(path.parent_path()), 0755u);
    }
    EXPECT_FALSE(platform::IsInstanceLockHeld(path));
    InstanceLock after;
    EXPECT_EQ(after.Acquire(path), InstanceLock::Result::kAcquired);
}

struct UnsafeLockCase {
    std::string name;
    // Prepares the runtime folder `run` (missing yet) and what lies beside it in `base`.
    std::function<void(const fs::path& run, const fs::path& base)> prepare;
};

class UnsafeLockTest : public ::testing::TestWithParam<UnsafeLockCase> {};

TEST_P(UnsafeLockTest, IsRefusedWithAReason) {
    TestMachineRoot root;
    const fs::path run = root.Root().Run();
    GetParam().prepare(run, root.Base());
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(LockFile(root)), InstanceLock::Result::kRefused);
    EXPECT_FALSE(lock.Failure().empty());
    EXPECT_FALSE(lock.IsHeld());
    // Nothing was made where a link leads.
    EXPECT_FALSE(fs::exists(root.Base() / "elsewhere" / "TAVBackGround.lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, UnsafeLockTest,
    ::testing::Values(UnsafeLockCase{"FileIsALink",
                                     [](const fs::path& run, const fs::path& base) {
                                         fs::create_directories(run);
                                         std::ofstream(base / "target") << "keep";
                                         fs::create_symlink(base / "target", run / "TAVBackGround.lock");
                                     }},
                      UnsafeLockCase{"FolderIsALink",
                                     [](const fs::path& run, const fs::path& base) {
                                         fs::create_directories(base / "elsewhere");
                                         fs::create_directory_symlink(base / "elsewhere", run);
                                     }},
                      UnsafeLockCase{"FolderWritableByOthers",
                                     [](const fs::path& run, const fs::path&) {
                                         fs::create_directories(run);
                                         ::chmod(run.c_str(), 0777);
                                     }},
                      UnsafeLockCase{"StickyFolderWritableByOthers",
                                     [](const fs::path& run, const fs::path&) {
                                         fs::create_directories(run);
                                         ::chmod(run.c_str(), 01777);
                                     }},
                      UnsafeLockCase{"FolderWritableByGroup",
                                     [](const fs::path& run, const fs::path&) {
                                         fs::create_directories(run);
                                         ::chmod(run.c_str(), 0775);
                                     }}),
    [](const ::testing::TestParamInfo<UnsafeLockCase>& info) { return info.param.name; });

TEST(InstanceLockTest, TheRuntimeFolderIsRootsAloneWhateverTheUmaskAndWhoeverMakesIt) {
    for (const bool window_first : {false, true}) {
        SCOPED_TRACE(window_first ? "a window made first" : "the lock made first");
        TestMachineRoot root;
        const mode_t previous = ::umask(0);
        std::unique_ptr<platform::WindowDirectory::Window> window;
        if (window_first) {
            window = platform::WindowDirectory(root.Root()).CreateWindow("TAVBackGround", nullptr);
        }
        InstanceLock lock;
        const InstanceLock::Result result = lock.Acquire(LockFile(root));
        ::umask(previous);
        ASSERT_EQ(result, InstanceLock::Result::kAcquired) << lock.Failure();
        EXPECT_EQ(ModeOf(root.Root().Run()), 0755u);
        EXPECT_EQ(ModeOf(LockFile(root)), 0600u);
    }
}

TEST(InstanceLockTest, ALeftoverLockFileOthersCouldReadIsMadePrivate) {
    TestMachineRoot root;
    const fs::path path = LockFile(root);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire(path), InstanceLock::Result::kAcquired) << lock.Failure();
    EXPECT_EQ(ModeOf(path), 0600u);
}

// Another account tries to open the lock file read-only and to hold a lock on it, as a user could with
// a lock file others may read; it tells over `report` whether it could ('1') or not ('0'), then waits
// for `go` to close.
[[noreturn]] void HoldAsNobody(const fs::path& path, int report, int go) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(3);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    const bool held = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    const char answer = held ? '1' : (errno == EACCES ? '0' : '2');
    if (::write(report, &answer, 1) != 1) {
        ::_exit(4);
    }
    char byte = 0;
    while (::read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

TEST(InstanceLockTest, AnotherAccountCannotOpenTheLockFileSoCannotBlockIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another account";
    }
    TestMachineRoot root;
    // The other account may reach the runtime folder, as it can in production.
    ASSERT_EQ(::chmod(root.Base().c_str(), 0755), 0);
    const fs::path path = LockFile(root);
    {
        InstanceLock made;
        ASSERT_EQ(made.Acquire(path), InstanceLock::Result::kAcquired) << made.Failure();
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);

    int report[2];
    int go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::close(go[1]);
        HoldAsNobody(path, report[1], go[0]);
    }
    ::close(report[1]);
    ::close(go[0]);
    char answer = 0;
    ASSERT_EQ(::read(report[0], &answer, 1), 1);
    EXPECT_EQ(answer, '0') << "another account could open the lock file";
    InstanceLock agent;
    EXPECT_EQ(agent.Acquire(path), InstanceLock::Result::kAcquired) << agent.Failure();
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
