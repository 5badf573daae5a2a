// The TAVNotifier program itself on the offscreen platform, in a temporary machine root, with buses
// that do not exist: no notification area and no notification service, so it waits to be closed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/notifier_control.h"
#include "engine/common/product_paths.h"
#include "platform/process_spawn.h"
#include "platform/window_directory.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

// The limit for each wait on a window or on a child's exit.
constexpr std::chrono::seconds kPatience{60};

// Gives each test its own machine root, prepared before a notifier is started, and starts real
// child processes in it. Tests follow a child through its exit code, its log and its entry in the
// window directory.
class NotifierProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path resource = ProductFolder() / "Resource";
        fs::create_directories(resource);
        // Both language files go into the product's resource folder; the copy fails if a file is
        // already there, so the folder must start without them.
        for (const char* file : {"TavTray_english.dat", "TavTray_korean.dat"}) {
            fs::copy_file(fs::path(PATCHWELL_LANGUAGE_DIR) / file, resource / file);
        }
        fs::create_directories(root_.Base() / "xdg");
        // The runtime directory is expected to belong to its user alone, so the mode is set to
        // 0700 instead of being left to the umask.
        fs::permissions(root_.Base() / "xdg", fs::perms::owner_all);
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // child reads it. In a build with LeakSanitizer it keeps leaks reported from fontconfig
        // from turning the exit code non-zero, which would break the checks for 0.
        std::ofstream(root_.Base() / "lsan.supp") << "leak:libfontconfig.so\n";
    }

    // Starts the notifier with `arguments`, logging to <name>.log.
    platform::ChildProcess Start(const std::vector<std::string>& arguments, const std::string& name) {
        const fs::path base = root_.Base();
        platform::SpawnOptions options;
        options.program = NOTIFIER_PROGRAM;
        options.arguments = arguments;
        // The two bus addresses name sockets that nothing creates, so both connections fail and
        // the notifier takes its path without tray or login manager. Logs are kept apart by name
        // because one test may run two notifiers in the same root.
        options.environment = std::vector<std::string>{
            "PATCHWELL_ROOT=" + base.string(),
            "PATCHWELL_LOG=file:" + (base / (name + ".log")).string(),
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + base.string(),
            "XDG_RUNTIME_DIR=" + (base / "xdg").string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (base / "no-session-bus").string(),
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (base / "no-system-bus").string(),
            "LSAN_OPTIONS=suppressions='" + (base / "lsan.supp").string() + "'",
        };
        platform::ChildProcess child;
        // An ASSERT cannot be used in a function that returns a value, so a failed start is only
        // recorded here and the test goes on.
        EXPECT_EQ(child.Start(options), 0);
        return child;
    }

    // Returns an empty string when the file is missing or empty. The negated searches append the
    // text to the failure message.
    std::string Log(const std::string& name) const {
        std::ifstream file(root_.Base() / (name + ".log"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::vector<platform::TitledWindow> Windows() const { return NotifierWindows(directory_); }

    TestMachineRoot root_;
    // Initialised from root_, so it has to be declared after it.
    platform::WindowDirectory directory_{root_.Root()};
};

TEST_F(NotifierProcessTest, ASecondNotifierEndsTheFirstAndTheAgentEndsTheLast) {
    platform::ChildProcess first = Start({"NEWUPDATE", "30"}, "first");
    ASSERT_TRUE(WaitForNewNotifierWindow(directory_, {}, kPatience));
    const std::vector<platform::TitledWindow> before = Windows();
    ASSERT_EQ(before.size(), 1u);

    platform::ChildProcess second = Start({"DOWNLOAD"}, "second");
    EXPECT_EQ(first.Wait(kPatience), 0);
    // Passing the earlier windows makes the wait look for one that is not among them; the first
    // notifier's own entry would otherwise satisfy it.
    ASSERT_TRUE(WaitForNewNotifierWindow(directory_, before, kPatience));
    const std::vector<platform::TitledWindow> now = Windows();
    ASSERT_EQ(now.size(), 1u);
    // Both windows carry the same title, so the endpoint is what tells the second notifier from
    // the first.
    EXPECT_NE(now[0].endpoint, before[0].endpoint);
    // Still running at this point, so its exit below comes from ExitTrayProgram and not from its
    // own start.
    EXPECT_FALSE(second.HasEnded());

    ExitTrayProgram();
    EXPECT_EQ(second.Wait(kPatience), 0);
    EXPECT_TRUE(Windows().empty());
    for (const char* name : {"first", "second"}) {
        EXPECT_NE(
            Log(name).find("] [TAVNotifier] No notification area and no notification service; waiting to be "
                           "closed.\r\n"),
            std::string::npos)
            << Log(name);
    }
}

TEST_F(NotifierProcessTest, ACommandLineWithoutKeywordEndsTheOlderNotifierAndItself) {
    platform::ChildProcess installing = Start({"INSTALLATION"}, "installing");
    ASSERT_TRUE(WaitForNewNotifierWindow(directory_, {}, kPatience));
    // In lower case this is no keyword, so the second process closes the running notifier and then
    // ends itself, both with exit code 0.
    platform::ChildProcess nothing = Start({"installation"}, "nothing");
    EXPECT_EQ(nothing.Wait(kPatience), 0);
    EXPECT_EQ(installing.Wait(kPatience), 0);
    EXPECT_TRUE(Windows().empty());
    // Without a login manager the installation is not held off, and says so.
    EXPECT_NE(Log("installing")
                  .find("] [TAVNotifier] Shutdown is not held off during the installation: no system "
                        "bus.\r\n"),
              std::string::npos)
        << Log("installing");
    // Without a keyword no icon is attempted, so the line about the missing notification area must
    // not appear.
    EXPECT_EQ(Log("nothing").find("No notification area"), std::string::npos);
}

TEST_F(NotifierProcessTest, TheSessionsEndTakesItsWindowAway) {
    platform::ChildProcess notifier = Start({"DOWNLOADCOMPLETE"}, "ending");
    ASSERT_TRUE(WaitForNewNotifierWindow(directory_, {}, kPatience));
    // By default SIGTERM would kill the process on the spot. The checks ask for more: an exit code
    // of 0 and no window left in the directory.
    ASSERT_EQ(::kill(notifier.Pid(), SIGTERM), 0);
    EXPECT_EQ(notifier.Wait(kPatience), 0);
    EXPECT_TRUE(Windows().empty());
}

TEST_F(NotifierProcessTest, AQuitFromAnotherUserDoesNotEndIt) {
    // Only root may switch the forked child to another user, so the test is skipped for others.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    // Another user reaches the machine's runtime folder.
    fs::permissions(root_.Base(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    platform::ChildProcess notifier = Start({"DOWNLOAD"}, "foreign");
    ASSERT_TRUE(WaitForNewNotifierWindow(directory_, {}, kPatience));
    // The user is changed in a forked child because the switch cannot be undone; the test process
    // has to stay root for the checks that follow.
    const pid_t other = ::fork();
    if (other == 0) {
        // The group goes first, since after setuid the process would no longer have the right to
        // change it. Exit code 100 marks a failed switch, apart from 1 for a quit that was
        // delivered. The child leaves through _exit so that it never returns into the test
        // framework's code.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        ::_exit(platform::WindowDirectory(root_.Root()).PostQuitToWindows("TAVNotifier") == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // Status 0 means the other user's quit reached no window.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The notifier must survive that attempt and still obey ExitTrayProgram, which shows it was
    // able to react to a quit all along.
    EXPECT_FALSE(notifier.HasEnded());
    EXPECT_EQ(Windows().size(), 1u);
    ExitTrayProgram();
    EXPECT_EQ(notifier.Wait(kPatience), 0);
}

}  // namespace
