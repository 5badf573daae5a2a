#include "platform/graphical_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class GraphicalSessionTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pw session-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        fs::create_directories(base_ / "seats");
        fs::create_directories(base_ / "sessions");
    }
    void TearDown() override { fs::remove_all(base_); }

    void Write(const std::string& active, const std::string& session_lines) {
        std::ofstream(base_ / "seats" / "seat0") << "ACTIVE=" << active << "\n";
        std::ofstream(base_ / "sessions" / "c1") << session_lines;
    }

    fs::path base_;
};

TEST_F(GraphicalSessionTest, OnlyAnActiveLocalDesktopSessionOfAKnownUserCounts) {
    const std::string uid = "UID=" + std::to_string(::geteuid()) + "\n";
    struct Case {
        const char* name;
        std::string active;
        std::string lines;
        bool found;
    };
    const Case cases[] = {
        {"x11", "c1", uid + "TYPE=x11\nDISPLAY=:0\n", true},
        {"wayland", "c1", uid + "TYPE=wayland\nACTIVE=1\n", true},
        {"text console", "c1", uid + "TYPE=tty\n", false},
        {"remote", "c1", uid + "TYPE=x11\nREMOTE=1\n", false},
        {"inactive", "c1", uid + "TYPE=x11\nACTIVE=0\n", false},
        {"name leading out", "../sessions/c1", uid + "TYPE=x11\n", false},
        {"no uid", "c1", "TYPE=x11\n", false},
        {"uid not a number", "c1", "UID=0x1\nTYPE=x11\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.active, c.lines);
        const std::optional<platform::GraphicalSession> session = platform::FindActiveGraphicalSession(base_);
        ASSERT_EQ(session.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(session->uid, ::geteuid());
            EXPECT_EQ(session->user, platform::FindUserAccount(::geteuid())->name);
        }
    }
}

TEST_F(GraphicalSessionTest, TheEnvironmentNamesTheSessionAndNothingOfTheCaller) {
    platform::GraphicalSession session;
    session.uid = 1000;
    session.user = "desk";
    session.home = "/home/desk";
    session.shell = "/bin/sh";
    session.type = "x11";
    session.display = ":1";
    const std::vector<std::string> environment = platform::SessionEnvironment(session);
    for (const char* expected :
         {"HOME=/home/desk", "USER=desk", "DISPLAY=:1", "XDG_RUNTIME_DIR=/run/user/1000",
          "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}) {
        EXPECT_NE(std::find(environment.begin(), environment.end(), expected), environment.end()) << expected;
    }
    for (const std::string& entry : environment) {
        EXPECT_NE(entry.rfind("WAYLAND_DISPLAY=", 0), 0u) << entry;
    }
}

}  // namespace
