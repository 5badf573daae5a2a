#include "agent/notifier_control.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/graphical_session.h"
#include "platform/log_sink.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

namespace fs = std::filesystem;

// For kinds whose command line carries no number, the number given here shows that it is dropped.
struct KeywordCase {
    int kind;
    int number;
    const char* command_line;
};

class NotifierCommandLineTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(NotifierCommandLineTest, AddsTheNumberForKindsBelowThreeAndForReset) {
    EXPECT_EQ(NotifierCommandLine(GetParam().kind, GetParam().number), GetParam().command_line);
}

// The comparison with three is signed: 0 and -1 are unknown kinds yet keep their number, while 8
// gives "UNKNOWN" alone. Kind 5 is the exception above three, and its number is printed even when
// it is 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotifierCommandLineTest,
    ::testing::Values(KeywordCase{1, 20, "EULACHECK 20"}, KeywordCase{2, 10, "NEWUPDATE 10"},
                      KeywordCase{3, 9, "INSTALLATION"}, KeywordCase{4, 9, "INSTALLATIONCOMPLETE"},
                      KeywordCase{5, 1, "RESET 1"}, KeywordCase{5, 0, "RESET 0"},
                      KeywordCase{6, 0, "DOWNLOAD"}, KeywordCase{7, 3, "DOWNLOADCOMPLETE"},
                      KeywordCase{0, 4, "UNKNOWN 4"}, KeywordCase{-1, 4, "UNKNOWN 4"},
                      KeywordCase{8, 4, "UNKNOWN"}));

class RunTrayApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The blank in the folder name makes sure that paths are not split at blanks.
        folder_ = root_.Base() / "Program Files" / "norvane";
        fs::create_directories(folder_);
    }

    fs::path MakeProgram(const std::string& name, fs::perms perms) {
        const fs::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the text is written before
        // the mode changes.
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, perms);
        return path;
    }

    TestMachineRoot root_;
    fs::path folder_;
};

TEST_F(RunTrayApplicationTest, StartsTheProgramInItsFolderWithTheKeywordAsArguments) {
    const fs::path program = MakeProgram("TAVNotifier", fs::perms::owner_all);
    std::optional<platform::DetachedStart> started;
    const TrayStarter starter = [&started](const platform::DetachedStart& start) {
        started = start;
        return 0;
    };
    auto capture = platform::LogSink::CaptureForTesting();
    // The Windows name of the program finds the installed one without ".exe".
    EXPECT_EQ(RunTrayApplication(kNotifyNewUpdate, (folder_ / "TAVNotifier").string(), 10, starter), 1);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, program);
    EXPECT_EQ(started->arguments, (std::vector<std::string>{"NEWUPDATE", "10"}));
    EXPECT_EQ(started->working_folder, folder_);
    EXPECT_NE(capture.Text().find("] [RunTrayApplication] CreateProcess..  CommandLing(NEWUPDATE 10)\r\n"),
              std::string::npos);

    EXPECT_EQ(RunTrayApplication(kNotifyDownload, program.string(), 0, starter), 1);
    EXPECT_EQ(started->arguments, (std::vector<std::string>{"DOWNLOAD"}));
}

TEST_F(RunTrayApplicationTest, ReportsWhyTheProgramCannotBeStarted) {
    MakeProgram("plain.txt", fs::perms::owner_read | fs::perms::owner_write);
    // Still 0 after the table, which proves that those paths are rejected before the starter is
    // reached.
    int calls = 0;
    const TrayStarter refusing = [&calls](const platform::DetachedStart&) {
        ++calls;
        return EACCES;
    };
    const struct {
        fs::path path;
        const char* text;
    } cases[] = {
        {folder_ / "missing.exe", "The specified file was not found."},
        {folder_ / "no folder" / "TAVNotifier", "The specified path was not found."},
        {folder_ / "plain.txt", "The .exe file is invalid (non-Win32 .exe or error in .exe image)."},
        {folder_, "The .exe file is invalid (non-Win32 .exe or error in .exe image)."},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a message from an earlier one cannot satisfy the check.
        auto capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(RunTrayApplication(kNotifyInstallation, c.path.string(), 0, refusing), 0) << c.path;
        EXPECT_NE(
            capture.Text().find("[RunTrayApplication] (" + c.path.string() + ") running error. " + c.text),
            std::string::npos)
            << capture.Text();
    }
    EXPECT_EQ(calls, 0);

    // Now the path is good and the starter itself refuses: its EACCES shows up in the log as the
    // number 13.
    const fs::path program = MakeProgram("TAVNotifier", fs::perms::owner_all);
    auto capture = platform::LogSink::CaptureForTesting();
    EXPECT_EQ(RunTrayApplication(kNotifyInstallation, program.string(), 0, refusing), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(
        capture.Text().find("[RunTrayApplication] (" + program.string() + ") running error. errno (13)"),
        std::string::npos);
}

// Login records of the test machine: seat0's active session `id` of user `uid`.
void WriteSession(const fs::path& records, const std::string& id, uid_t uid, const std::string& type) {
    fs::create_directories(records / "seats");
    fs::create_directories(records / "sessions");
    // Opening the stream truncates the file, so a second call makes the new session the active
    // one; the older session record stays beside it.
    std::ofstream(records / "seats" / "seat0")
        << "IS_SEAT0=1\nACTIVE=" << id << "\nACTIVE_UID=" << uid << "\n";
    std::ofstream(records / "sessions" / id)
        << "UID=" << uid << "\nUSER=x\nACTIVE=1\nSTATE=active\nREMOTE=0\nTYPE=" << type << "\nDISPLAY=:7\n";
}

class UserSessionTest : public RunTrayApplicationTest {
protected:
    void SetUp() override {
        // The base SetUp makes folder_, which the tests need.
        RunTrayApplicationTest::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
    }
};

TEST_F(UserSessionTest, NeverStartsAsRootAndNotWithoutASession) {
    const fs::path program = MakeProgram("TAVNotifier", fs::perms::owner_all);
    platform::DetachedStart start;
    start.program = program;
    EXPECT_EQ(platform::StartInUserSession(start), ESRCH);
    WriteSession(platform::LoginRecordFolder(), "c1", 0, "x11");
    EXPECT_EQ(platform::StartInUserSession(start), EPERM);
    WriteSession(platform::LoginRecordFolder(), "c2", 65534, "tty");
    EXPECT_EQ(platform::StartInUserSession(start), ESRCH);
}

TEST_F(UserSessionTest, StartsAsTheSessionUserWithACleanEnvironment) {
    // The session user must reach the program and write its report.
    fs::permissions(root_.Base(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(root_.Base() / "Program Files", fs::perms::all);
    fs::permissions(folder_, fs::perms::all);
    const fs::path report = folder_ / "report";
    const fs::path program = folder_ / "TAVNotifier";
    std::ofstream(program)
        << "#!/bin/sh\n{ id -u; echo \"$DISPLAY|$USER|$HOME|$SECRET_OF_ROOT|$*\"; pwd; } > "
           "\"$0.tmp\" && mv \"$0.tmp\" \""
        << report.string() << "\"\n";
    fs::permissions(program, fs::perms::all);
    WriteSession(platform::LoginRecordFolder(), "c3", 65534, "x11");
    ::setenv("SECRET_OF_ROOT", "leak", 1);

    EXPECT_EQ(RunTrayApplication(kNotifyReset, (folder_ / "TAVNotifier").string(), 1), 1);
    ::unsetenv("SECRET_OF_ROOT");
    // The program runs on its own; wait for its report.
    for (int i = 0; i < 500 && !fs::exists(report); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream file(report);
    std::string uid, values, folder;
    std::getline(file, uid);
    std::getline(file, values);
    std::getline(file, folder);
    EXPECT_EQ(uid, "65534");
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(values, std::string(":7|") + nobody->pw_name + "|" + nobody->pw_dir + "||RESET 1");
    EXPECT_EQ(fs::path(folder), folder_);
}

TEST(InstalledNotifierTest, IsTheNotifierBesideTheRunningProgram) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(InstalledNotifierPath(), self.parent_path() / "TAVNotifier");
}

class NotifierWindowWaitTest : public ::testing::Test {
protected:
    TestMachineRoot root_;
    platform::WindowDirectory directory_{root_.Root()};
};

TEST_F(NotifierWindowWaitTest, SeesOnlyANotifierWindowThatWasNotThereBefore) {
    auto older = directory_.CreateWindow("TAVNotifier", nullptr);
    auto agent = directory_.CreateWindow("TAVBackGround", nullptr);
    const std::vector<platform::TitledWindow> before = NotifierWindows(directory_);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_FALSE(WaitForNewNotifierWindow(directory_, before, std::chrono::milliseconds(0)));
    auto other_title = directory_.CreateWindow("TAVNotifier2", nullptr);
    EXPECT_FALSE(WaitForNewNotifierWindow(directory_, before, std::chrono::milliseconds(0)));

    auto newer = directory_.CreateWindow("TAVNotifier", nullptr);
    EXPECT_TRUE(WaitForNewNotifierWindow(directory_, before, std::chrono::milliseconds(0)));
}

TEST_F(NotifierWindowWaitTest, WaitsForAWindowThatComesUpLater) {
    std::unique_ptr<platform::WindowDirectory::Window> later;
    std::thread starter([this, &later] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        later = directory_.CreateWindow("TAVNotifier", nullptr);
    });
    EXPECT_TRUE(WaitForNewNotifierWindow(directory_, {}, std::chrono::minutes(1)));
    starter.join();
}

}  // namespace
