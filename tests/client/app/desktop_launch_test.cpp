// What the buttons start: the program search, the URLs allowed out, the settings and their defaults, and
// the desktop user behind pkexec with the environment its programs get.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "client/app/desktop_launch.h"
#include "platform/desktop_user.h"
#include "tests/client/app/app_test_helpers.h"

namespace {

// The mode is set after the file is written and closed, so the result does not depend on the
// umask. A test passes 0644 to get a file that exists but cannot be executed.
void MakeProgram(const std::filesystem::path& path,
                 std::filesystem::perms perms = std::filesystem::perms(0755)) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/true\n";
    std::filesystem::permissions(path, perms);
}

// The scheme is accepted in either case, but a blank, a line feed or a non-ASCII byte anywhere in
// the address refuses it. "--help" matters because the address becomes an argument of another
// program, which could read it as an option.
TEST(IsOpenableUrl, OnlyHttpAndHttpsWithoutBlanksOrControls) {
    const struct {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://www.norvane.example/", true},
        {"HTTP://host/path?q=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://a b/", false},
        {"https://a\n/", false},
        {"--help", false},
        {"", false},
        {"https://caf\xc3\xa9/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::IsOpenableUrl(c.url), c.openable) << c.url;
    }
}

class DesktopLaunchTest : public ::testing::Test {
protected:
    std::filesystem::path Bin() const { return machine_.Base() / "bin"; }
    // Three entries, of which only the last can supply a program: a relative folder, an absolute
    // folder that is not created, and Bin(). A search has to pass over the first two without
    // failing.
    std::string SearchPath() const {
        return "relative:" + (machine_.Base() / "none").string() + ":" + Bin().string();
    }
    // Makes a fresh launcher per call, while starts_ keeps growing across them, so a test can make
    // several calls and compare the whole list at the end. Nothing is run: the injected starter
    // only records the request and returns 0, which counts as a successful start.
    client::DesktopLauncher Launcher() {
        return client::DesktopLauncher(
            [this](const platform::DetachedStart& start) {
                starts_.push_back(start);
                return 0;
            },
            SearchPath());
    }
    // Joins the program and its arguments so that one comparison covers both. at() throws for a
    // start that did not happen, which fails the test instead of reading past the end.
    std::vector<std::string> Started(size_t index) const {
        std::vector<std::string> line = {starts_.at(index).program.string()};
        line.insert(line.end(), starts_.at(index).arguments.begin(), starts_.at(index).arguments.end());
        return line;
    }

    app_test::AppMachine machine_;
    std::vector<platform::DetachedStart> starts_;
};

TEST_F(DesktopLaunchTest, FindsOnlyExecutableFilesInAbsoluteFolders) {
    MakeProgram(Bin() / "tool");
    MakeProgram(Bin() / "plain", std::filesystem::perms(0644));
    // A folder usually has execute bits as well, so a search that looked at the mode alone would
    // wrongly return it.
    std::filesystem::create_directories(Bin() / "folder");
    EXPECT_EQ(client::FindProgram("tool", SearchPath()), Bin() / "tool");
    EXPECT_EQ(client::FindProgram("plain", SearchPath()), "");
    EXPECT_EQ(client::FindProgram("folder", SearchPath()), "");
    // Joined to Bin(), this name would lead back to the real tool. The empty result shows that a
    // name with folder parts is not followed.
    EXPECT_EQ(client::FindProgram("../bin/tool", SearchPath()), "");
}

TEST_F(DesktopLaunchTest, UrlsGoThroughXdgOpenWithTheSettingOrItsDefault) {
    EXPECT_FALSE(Launcher().OpenHomePage());  // no xdg-open installed
    MakeProgram(Bin() / "xdg-open");
    EXPECT_TRUE(Launcher().OpenHomePage());
    machine_.WriteString(client::kHomePageUrlValue, "https://home.example/start");
    EXPECT_TRUE(Launcher().OpenHomePage());
    // A refused setting is not replaced by the default address: the call fails and starts nothing,
    // so starts_ stays at two entries after four calls.
    machine_.WriteString(client::kHomePageUrlValue, "file:///etc/shadow");
    EXPECT_FALSE(Launcher().OpenHomePage());
    ASSERT_EQ(starts_.size(), 2u);
    EXPECT_EQ(Started(0),
              (std::vector<std::string>{(Bin() / "xdg-open").string(), client::kDefaultHomePageUrl}));
    EXPECT_EQ(Started(1),
              (std::vector<std::string>{(Bin() / "xdg-open").string(), "https://home.example/start"}));
    EXPECT_EQ(starts_[0].working_folder, Bin());
}

TEST_F(DesktopLaunchTest, OsUpdatePrefersTheDesktopsUpdaterThenTheSite) {
    // Programs are added one at a time and none is removed, so each step shows that the newcomer
    // outranks what was there before: the site, then plasma-discover, then gnome-software, then
    // the configured program.
    MakeProgram(Bin() / "xdg-open");
    EXPECT_TRUE(Launcher().OpenOsUpdate());
    MakeProgram(Bin() / "plasma-discover");
    EXPECT_TRUE(Launcher().OpenOsUpdate());
    MakeProgram(Bin() / "gnome-software");
    EXPECT_TRUE(Launcher().OpenOsUpdate());
    MakeProgram(Bin() / "my-updater");
    machine_.WriteString(client::kOsUpdateProgramValue, "my-updater");
    EXPECT_TRUE(Launcher().OpenOsUpdate());
    // When the configured program cannot be found, the road goes straight to the address.
    // gnome-software is still installed here, yet the fifth start is xdg-open with the configured
    // URL.
    machine_.WriteString(client::kOsUpdateProgramValue, "missing-updater");
    machine_.WriteString(client::kOsUpdateUrlValue, "https://updates.example/");
    EXPECT_TRUE(Launcher().OpenOsUpdate());
    ASSERT_EQ(starts_.size(), 5u);
    const std::string opener = (Bin() / "xdg-open").string();
    EXPECT_EQ(Started(0), (std::vector<std::string>{opener, client::kDefaultOsUpdateUrl}));
    EXPECT_EQ(Started(1), (std::vector<std::string>{(Bin() / "plasma-discover").string()}));
    EXPECT_EQ(Started(2), (std::vector<std::string>{(Bin() / "gnome-software").string()}));
    EXPECT_EQ(Started(3), (std::vector<std::string>{(Bin() / "my-updater").string()}));
    EXPECT_EQ(Started(4), (std::vector<std::string>{opener, "https://updates.example/"}));
}

TEST(PkexecDesktopUser, TheUserPkexecNamesWithAnEnvironmentOfItsDesktop) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string uid = std::to_string(nobody->pw_uid);
    TestMachineRoot root;
    const std::filesystem::path runtime = root.Base() / "user";
    std::map<std::string, std::string> variables = {
        {"PKEXEC_UID", uid}, {"DISPLAY", ":7"}, {"LANG", "ko_KR.UTF-8"}, {"LD_PRELOAD", "/tmp/evil.so"}};
    // The reader captures the map by reference, so later changes to `variables` are seen without
    // building a new reader. A missing name gives null, which differs from a name set to an empty
    // string.
    const platform::EnvironmentReader read = [&](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    auto user = platform::PkexecDesktopUser(read, runtime.string());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->account.uid, nobody->pw_uid);
    EXPECT_EQ(user->account.gid, nobody->pw_gid);
    EXPECT_EQ(user->account.name, nobody->pw_name);
    // The vector comparison also fixes the order. LD_PRELOAD must not appear, and PATH is present
    // although the reader has none. No runtime folder exists yet, so the list ends with DISPLAY.
    const std::vector<std::string> expected = {
        "HOME=" + std::string(nobody->pw_dir), "USER=nobody",      "LOGNAME=nobody",
        "PATH=/usr/local/bin:/usr/bin:/bin",   "LANG=ko_KR.UTF-8", "DISPLAY=:7"};
    EXPECT_EQ(user->environment, expected);

    // The runtime folder counts only when it is that user's own; this test cannot give it away, so it
    // looks at a folder of its own account instead.
    variables["PKEXEC_UID"] = std::to_string(::getuid());
    std::filesystem::create_directories(runtime / std::to_string(::getuid()));
    // Under root the uid would be 0, which is refused as the list below shows, so this part runs
    // only for an ordinary account.
    if (::getuid() != 0) {
        user = platform::PkexecDesktopUser(read, runtime.string());
        ASSERT_TRUE(user);
        const std::string folder = (runtime / std::to_string(::getuid())).string();
        EXPECT_EQ(user->environment.at(user->environment.size() - 2), "XDG_RUNTIME_DIR=" + folder);
        EXPECT_EQ(user->environment.back(), "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/bus");
    }
    // Root, an empty text, trailing letters, a negative number and a number beyond 32 bits are all
    // refused. 4294967295 does fit 32 bits, but it equals uid_t(-1), which stands for no user.
    for (const char* refused : {"0", "", "12x", "-5", "99999999999", "4294967295"}) {
        variables["PKEXEC_UID"] = refused;
        EXPECT_FALSE(platform::PkexecDesktopUser(read, runtime.string())) << refused;
    }
    variables.erase("PKEXEC_UID");
    EXPECT_FALSE(platform::PkexecDesktopUser(read, runtime.string()));

    platform::DetachedStart start;
    start.program = "/usr/bin/xdg-open";
    start.arguments = {"https://x.example/"};
    variables["PKEXEC_UID"] = uid;
    // The start keeps its arguments and gains the account and the complete environment built from
    // the reader.
    const platform::DetachedStart as_user =
        platform::AsDesktopUser(start, *platform::PkexecDesktopUser(read, runtime.string()));
    ASSERT_TRUE(as_user.user);
    EXPECT_EQ(as_user.user->uid, nobody->pw_uid);
    EXPECT_EQ(as_user.arguments, start.arguments);
    ASSERT_TRUE(as_user.environment);
    EXPECT_EQ(*as_user.environment, expected);
}

}  // namespace
