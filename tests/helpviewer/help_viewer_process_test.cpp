// The TAVHelp program itself, on the offscreen platform, under a temporary machine root.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/machine_root.h"
#include "platform/process_spawn.h"
#include "platform/unique_fd.h"
#include "tests/helpviewer/help_viewer_test_helpers.h"

namespace {

using namespace std::chrono_literals;

// Bounds of the waits for the program; a healthy run takes a small part of them.
constexpr auto kStartBound = 60s;

// The help pages the program opens in its Resource folder, in order, as inotify reports them.
class PageOpenWatch {
public:
    // Events queue up from this moment, so a watch has to be made before the viewer starts, or the
    // opening of its page can be missed.
    explicit PageOpenWatch(const fs::path& folder) : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(inotify_.Get(), folder.c_str(), IN_OPEN), 0);
    }
    // The first page opened, waiting at most `bound`; empty when none.
    std::string FirstOpened(std::chrono::milliseconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{inotify_.Get(), POLLIN, 0};
            // Nothing came within 100 ms, or the wait was interrupted; the loop then looks at the
            // deadline again.
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            // The bytes are read as inotify_event records, so the buffer needs that type's
            // alignment.
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(inotify_.Get(), buffer, sizeof(buffer));
            // One read can return several records. A failed read gives -1, and the loop is then
            // not entered.
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The length len counts the zero bytes that pad the name, so the string is built
                // up to the first zero. It is 0 for an event on the folder itself, which carries
                // no name.
                const std::string name = event->len > 0 ? std::string(event->name) : std::string();
                if (name.ends_with(".htm")) {
                    return name;
                }
                // Records differ in size: the next one starts after the fixed part and the padded
                // name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return {};
    }

private:
    UniqueFd inotify_;
};

class HelpViewerProcessTest : public ::testing::Test {
protected:
    // Starts the real program with the temporary root as its machine, so its lock and its pages
    // lie there, and with the given locale as the system language. Returns what Start returns,
    // which the tests expect to be 0.
    int StartViewer(platform::ChildProcess& viewer, const char* locale,
                    platform::StreamSetup standard_error = platform::StreamSetup::kInherit) const {
        platform::SpawnOptions options;
        options.program = HELP_VIEWER_PROGRAM;
        options.environment = std::vector<std::string>{
            "PATCHWELL_ROOT=" + machine_.Root().string(),
            "QT_QPA_PLATFORM=" + OffscreenPlatformWith1024Screen(),
            std::string("LANG=") + locale,
            "HOME=" + machine_.Root().string(),
            "XDG_RUNTIME_DIR=" + UserRuntimeFolder().string(),
            // fontconfig's caches live to the end of the process; they are not the viewer's leaks.
            "ASAN_OPTIONS=detect_leaks=0",
        };
        options.standard_error = standard_error;
        return viewer.Start(options);
    }
    // Qt's own runtime files go to a private folder of the machine.
    fs::path UserRuntimeFolder() const {
        const fs::path folder = machine_.Root() / "user run";
        fs::create_directories(folder);
        // Qt complains about a runtime folder that others can enter, so the mode is set to 0700
        // whatever the umask made of it.
        fs::permissions(folder, fs::perms::owner_all);
        return folder;
    }
    // The lock's path is worked out from the same root that StartViewer hands to the program.
    fs::path LockFile() const {
        return platform::InstanceLockFile(platform::MachineRoot::Under(machine_.Root()), "TAVHelp");
    }
    // Waits until a viewer holds the lock; false when none did within the bound or `viewer` ended.
    bool AwaitLock(const platform::ChildProcess& viewer) const {
        const auto end = std::chrono::steady_clock::now() + kStartBound;
        while (!platform::IsInstanceLockHeld(LockFile())) {
            // A viewer that has ended will not take the lock any more, so the wait stops without
            // using up its bound.
            if (viewer.HasEnded() || std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    TempMachine machine_;
};

TEST_F(HelpViewerProcessTest, ASecondViewerEndsAtOnceAndShowsNothing) {
    WriteFile(machine_.Resource() / "help_english.htm", "<html><body><p>Help</p></body></html>");
    PageOpenWatch watch(machine_.Resource());
    platform::ChildProcess first;
    ASSERT_EQ(StartViewer(first, "en_US.UTF-8"), 0);
    // The second viewer may start only when the first holds the lock; otherwise either of them
    // could win it.
    ASSERT_TRUE(AwaitLock(first));
    EXPECT_EQ(watch.FirstOpened(kStartBound), "help_english.htm");

    platform::ChildProcess second;
    ASSERT_EQ(StartViewer(second, "en_US.UTF-8"), 0);
    // Finding another viewer is no error: the exit code is 0, unlike the 1 of the refused lock
    // folder below.
    EXPECT_EQ(second.Wait(kStartBound), std::optional<int>(0));
    EXPECT_EQ(watch.FirstOpened(0ms), "") << "the second viewer opened a page";
    // The first viewer must go on running and keep its lock while the second comes and goes.
    EXPECT_FALSE(first.HasEnded());
    EXPECT_TRUE(platform::IsInstanceLockHeld(LockFile()));
    first.Terminate();
    // The lock ends with the process that held it, so a viewer that was terminated does not bar
    // the next one.
    EXPECT_FALSE(platform::IsInstanceLockHeld(LockFile()));
}

TEST_F(HelpViewerProcessTest, ALockFolderOthersMayWriteEndsItWithOneLine) {
    WriteFile(machine_.Resource() / "help_english.htm", "<html><body><p>Help</p></body></html>");
    const fs::path run = LockFile().parent_path();
    fs::create_directories(run);
    // Set in a step of its own, because the umask takes rights away from a folder being created.
    // With mode 0777 other accounts can write there, and the viewer must refuse to use it.
    fs::permissions(run, fs::perms::all);
    PageOpenWatch watch(machine_.Resource());
    platform::ChildProcess viewer;
    ASSERT_EQ(StartViewer(viewer, "en_US.UTF-8", platform::StreamSetup::kPipe), 0);
    std::string error;
    char buffer[512];
    // Reads until the viewer closes its end of the pipe. This comes before Wait, since a viewer
    // blocked on a full pipe would not end.
    for (ssize_t got; (got = ::read(viewer.Error().Get(), buffer, sizeof(buffer))) > 0;) {
        error.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(viewer.Wait(kStartBound), std::optional<int>(1));
    EXPECT_NE(
        error.find("TAVHelp: lock folder " + run.string() + " is owned or writable by another account\n"),
        std::string::npos)
        << error;
    EXPECT_EQ(watch.FirstOpened(0ms), "") << "a refused viewer opened a page";
}

// One start of the viewer: the locale it gets, whether the Korean page is installed beside the
// English one, and the page it must open.
struct ProcessPageCase {
    const char* name;
    const char* locale;
    bool korean_page;
    const char* opened;
};

// Adds parameters to the process fixture, so these cases share its way of starting the viewer.
class HelpViewerPageTest : public HelpViewerProcessTest,
                           public ::testing::WithParamInterface<ProcessPageCase> {};

TEST_P(HelpViewerPageTest, OpensThePageOfTheSystemLanguage) {
    const ProcessPageCase& c = GetParam();
    WriteFile(machine_.Resource() / "help_english.htm", "<html><body><p>Help</p></body></html>");
    if (c.korean_page) {
        WriteFile(machine_.Resource() / "help_korean.htm", "<html><body><p>도움말</p></body></html>");
    }
    PageOpenWatch watch(machine_.Resource());
    platform::ChildProcess viewer;
    ASSERT_EQ(StartViewer(viewer, c.locale), 0);
    // Here the language comes from the locale: ko_KR.UTF-8 opens help_korean.htm when it is
    // installed and help_english.htm when it is not.
    EXPECT_EQ(watch.FirstOpened(kStartBound), c.opened);
    // Opening the page is not enough; the viewer must still be running after it.
    EXPECT_FALSE(viewer.HasEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HelpViewerPageTest,
    ::testing::Values(ProcessPageCase{"korean", "ko_KR.UTF-8", true, "help_korean.htm"},
                      ProcessPageCase{"korean_without_its_page", "ko_KR.UTF-8", false, "help_english.htm"},
                      ProcessPageCase{"english", "en_US.UTF-8", true, "help_english.htm"}),
    [](const ::testing::TestParamInfo<ProcessPageCase>& info) { return info.param.name; });

}  // namespace
