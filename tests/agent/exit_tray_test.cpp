/*
 * Checks which windows ExitTrayProgram reaches, by title and by the user who asks. Forked children
 * switch to another user, hold a window and report through a pipe: 'r' once the window exists, 'q'
 * when it is told to quit. A test waits for each 'r' before it sends the request and looks for 'q'
 * afterwards. Switching users needs root, so the tests are skipped without it.
 */
#include "agent/notifier_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/window_directory.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

// Two different unprivileged users; root can switch to a number whether or not an account has it.
constexpr uid_t kNobody = 65534;
constexpr uid_t kDesktopUser = 4242;

// A forked listener that becomes `uid`, makes a window titled `title`, writes 'r' when ready and 'q' when
// it is told to quit, and lives until killed.
struct ForeignListener {
    pid_t pid = -1;
    int report = -1;

    // When the pipe or the fork fails, no child exists and WaitReady returns false, so the test
    // stops there.
    ForeignListener(uid_t uid, const char* title) {
        int pipe_ends[2];
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe_ends[0]);
            const int out = pipe_ends[1];
            // The group goes first: once setuid has given up root, setgid would be refused.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
                ::_exit(2);
            }
            const platform::WindowDirectory directory(platform::CurrentMachineRoot());
            // The window stays in scope through the endless pause below, so it keeps listening
            // until the process is killed.
            auto window = directory.CreateWindow(title, [out] { (void)!::write(out, "q", 1); });
            if (!window || ::write(out, "r", 1) != 1) {
                ::_exit(3);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(pipe_ends[1]);
        // With the parent's write end closed, a child that exits early yields end of file, and
        // WaitReady returns false instead of blocking.
        report = pipe_ends[0];
    }
    ~ForeignListener() {
        // The check matters: kill with pid -1 would signal every process this user may reach. The
        // child never ends by itself, so the kill has to precede waitpid.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (report >= 0) {
            ::close(report);
        }
    }
    // Has to run before WasQuit, which would otherwise read the 'r' and answer false.
    bool WaitReady() const {
        char byte = 0;
        return ::read(report, &byte, 1) == 1 && byte == 'r';
    }
    // True when a quit arrived (the sender waits for the answer, so it has come by now).
    bool WasQuit() const {
        ::fcntl(report, F_SETFL, O_NONBLOCK);
        // Without O_NONBLOCK a listener that got no quit would block the read forever, as its
        // write end stays open.
        char byte = 0;
        return ::read(report, &byte, 1) == 1 && byte == 'q';
    }
};

class ExitTrayProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
        // Other users reach the machine's runtime folder.
        fs::permissions(root_.Base(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(root_.Root().Run());
        // Root makes the shared title folders first.
        for (const char* title : {"TAVNotifier", "TAVNotifier2"}) {
            // The returned window is dropped at once, so only the folders remain and no extra
            // listener is counted later.
            ASSERT_NE(directory_.CreateWindow(title, {}), nullptr);
        }
    }

    // Declared before directory_, whose initializer uses it.
    TestMachineRoot root_;
    platform::WindowDirectory directory_{root_.Root()};
};

TEST_F(ExitTrayProgramTest, RootEndsEveryNotifierAndNothingElse) {
    // Forked before this process starts listener threads.
    ForeignListener users(kDesktopUser, "TAVNotifier");
    ASSERT_TRUE(users.WaitReady());
    // Atomic because the callbacks may run on listener threads.
    std::atomic<int> quits{0};
    auto first = directory_.CreateWindow("TAVNotifier", [&quits] { ++quits; });
    auto second = directory_.CreateWindow("TAVNotifier", [&quits] { ++quits; });
    std::atomic<int> other_quits{0};
    auto other = directory_.CreateWindow("TAVNotifier2", [&other_quits] { ++other_quits; });
    ASSERT_TRUE(first && second && other);

    ExitTrayProgram();
    EXPECT_EQ(quits.load(), 2);
    // The title has to match whole: "TAVNotifier" is a prefix of "TAVNotifier2" and still does not
    // reach it.
    EXPECT_EQ(other_quits.load(), 0);
    EXPECT_TRUE(users.WasQuit());
}

TEST_F(ExitTrayProgramTest, AUsersRequestLeavesAnotherUsersNotifierAlone) {
    ForeignListener own_first(kDesktopUser, "TAVNotifier");
    ForeignListener own_second(kDesktopUser, "TAVNotifier");
    ForeignListener own_other_title(kDesktopUser, "TAVNotifier2");
    ForeignListener foreign(kNobody, "TAVNotifier");
    for (const ForeignListener* listener : {&own_first, &own_second, &own_other_title, &foreign}) {
        ASSERT_TRUE(listener->WaitReady());
    }

    // A starting notifier of the desktop user ends the others.
    const pid_t sender = ::fork();
    // The request comes from a child because the test process could not take root back after
    // setuid.
    if (sender == 0) {
        if (::setgid(kDesktopUser) != 0 || ::setuid(kDesktopUser) != 0) {
            ::_exit(2);
        }
        ExitTrayProgram();
        ::_exit(0);
    }
    int status = -1;
    // Waiting for the sender guarantees that its requests are over before the pipes are read. Exit
    // code 2 would mean that the user switch failed.
    ASSERT_EQ(::waitpid(sender, &status, 0), sender);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(own_first.WasQuit());
    EXPECT_TRUE(own_second.WasQuit());
    EXPECT_FALSE(own_other_title.WasQuit());
    // Same title as the first two, but another owner, which the desktop user's request must not
    // touch.
    EXPECT_FALSE(foreign.WasQuit());
}

}  // namespace
