/*
 * Exercises a directory of titled windows that are reached through socket endpoints in the file
 * system. The fixture gives each test a fresh base folder with a machine root laid over it, so
 * windows of one test are not seen by another. A test holds the returned handles for as long as
 * its windows should count as live, since dropping a handle withdraws the window.
 */
#include "platform/window_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

namespace {

class WindowDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw win-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    // Runs after the test body has returned, so the window handles, which are locals there, are
    // gone before their folder is deleted.
    void TearDown() override { std::filesystem::remove_all(base_); }

    platform::MachineRoot Root() const { return platform::MachineRoot::Under(base_); }

    std::filesystem::path base_;
};

TEST_F(WindowDirectoryTest, QuitReachesEveryWindowOfTheExactTitle) {
    const platform::WindowDirectory directory(Root());
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    std::atomic<int> other{0};
    auto window_a = directory.CreateWindow("TAVNotifier", [&] { ++first; });
    auto window_b = directory.CreateWindow("TAVNotifier", [&] { ++second; });
    // Has the searched title as a prefix; a prefix match would raise other to 1 and the reported
    // count to 3.
    auto window_c = directory.CreateWindow("TAVNotifierX", [&] { ++other; });
    ASSERT_TRUE(window_a && window_b && window_c);
    EXPECT_NE(window_a->Endpoint(), window_b->Endpoint());

    EXPECT_EQ(directory.PostQuitToWindows("TAVNotifier"), 2);
    // The counters are read without waiting, so the callbacks must have run by the time
    // PostQuitToWindows returns.
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 1);
    EXPECT_EQ(other.load(), 0);

    // A title in the wrong case or one letter short reaches no window and gives 0, which differs
    // from the -1 for a title that is refused.
    EXPECT_EQ(directory.PostQuitToWindows("tavnotifier"), 0);
    EXPECT_EQ(directory.PostQuitToWindows("TAVNotifie"), 0);
    EXPECT_EQ(other.load(), 0);
}

TEST_F(WindowDirectoryTest, EnumWindowsListsLiveWindowsAndAClosedWindowLeaves) {
    const platform::WindowDirectory directory(Root());
    EXPECT_TRUE(directory.EnumWindows().empty());
    auto notifier = directory.CreateWindow("TAVNotifier", nullptr);
    auto agent = directory.CreateWindow("TAVBackGround", nullptr);
    ASSERT_TRUE(notifier && agent);
    const auto windows = directory.EnumWindows();
    ASSERT_EQ(windows.size(), 2u);
    // The agent was created second but is expected first, so the listing does not follow the order
    // of creation.
    EXPECT_EQ(windows[0].title, "TAVBackGround");
    EXPECT_EQ(windows[1].title, "TAVNotifier");
    EXPECT_EQ(windows[1].endpoint, notifier->Endpoint());

    notifier.reset();
    const auto remaining = directory.EnumWindows();
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].title, "TAVBackGround");
}

TEST_F(WindowDirectoryTest, StaleEndpointIsRemoved) {
    const platform::WindowDirectory directory(Root());
    auto live = directory.CreateWindow("TAVNotifier", nullptr);
    ASSERT_TRUE(live);
    // An endpoint whose owner died without removing it.
    const std::filesystem::path stale = live->Endpoint().parent_path() / "999999-1.sock";
    // bind creates the socket file and close leaves it behind, so the path then exists with nobody
    // listening on it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed, so copying one byte less than the field holds keeps the path
    // terminated.
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(stale));

    // The result is 1 and not 2: the dead endpoint is not counted, and trying to reach it deletes
    // its file.
    EXPECT_EQ(directory.PostQuitToWindows("TAVNotifier"), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live->Endpoint()));
}

TEST_F(WindowDirectoryTest, TitlesThatAreNotSafeFileNamesAreRefused) {
    const platform::WindowDirectory directory(Root());
    // The row with the NUL passes the length 3, as the string would otherwise end after "a" and be
    // a valid title.
    const struct {
        std::string title;
        bool valid;
    } cases[] = {
        {"TAVNotifier", true},
        {"Norvane Patchwell", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../TAVNotifier", false},
        {"a/b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {std::string(129, 'T'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::WindowDirectory::IsValidTitle(c.title), c.valid) << c.title;
        // The handle is a temporary that dies with this statement, so no window is left over for
        // the next row.
        EXPECT_EQ(directory.CreateWindow(c.title, nullptr) != nullptr, c.valid) << c.title;
        if (!c.valid) {
            EXPECT_EQ(directory.PostQuitToWindows(c.title), -1) << c.title;
        }
    }
    // Used as a folder name below run/windows, "../TAVNotifier" would have ended up at this path.
    EXPECT_FALSE(std::filesystem::exists(base_ / "run" / "TAVNotifier"));
}

TEST_F(WindowDirectoryTest, PostQuitToAnEndpointThatIsNotASocketFails) {
    const platform::WindowDirectory directory(Root());
    const auto folder = base_ / "run" / "windows" / "TAVNotifier";
    std::filesystem::create_directories(folder);
    const auto plain = folder / "1-1.sock";
    std::ofstream(plain).put('x');
    // A regular file cannot be connected to even when it is named like an endpoint. It is left out
    // of the listing but, unlike a stale socket, not deleted.
    EXPECT_FALSE(directory.PostQuit({"TAVNotifier", plain}));
    EXPECT_TRUE(directory.EnumWindows().empty());
    EXPECT_TRUE(std::filesystem::exists(plain));
}

}  // namespace
