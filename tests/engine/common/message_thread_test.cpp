/*
 * Tests a thread that owns a message queue, and the click thread built on it that looks for a
 * window and presses one of its buttons. Two small subclasses stand at opposite ends: one consumes
 * messages and records them, the other leaves the queue alone so that the test can read it.
 * Payloads count their own destruction, which shows who frees a message that is delivered, refused
 * or left over. The click tests use a fake desktop and wait for its search and press counts or for
 * the thread's time-out value, because the thread runs at its own pace.
 */
#include "engine/common/message_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/send_message_thread.h"
#include "engine/common/text_conversion.h"
#include "platform/automation_fake.h"

namespace {

using namespace std::chrono_literals;

// Upper limit for waits on another thread, so that a hang becomes a failure. A passing test goes
// on as soon as its condition is met.
constexpr auto kHangGuard = 10s;

// Payload whose destructor reports to an optional counter. The counter is not owned and must
// outlive every payload that points to it.
struct Tagged final : MessagePayload {
    Tagged(int value, std::atomic<int>* freed) : value(value), freed(freed) {}
    ~Tagged() override {
        if (freed != nullptr) {
            ++*freed;
        }
    }
    int value;
    std::atomic<int>* freed;
};

// Records every message until the stop key; ignores the stop key when told to, and then ends only when
// its queue is closed.
class RecordingThread final : public CMessageThread {
public:
    explicit RecordingThread(bool ignore_stop = false) : ignore_stop_(ignore_stop) {}
    // The thread has to end here and not in the base destructor: Run is overridden in this class
    // and writes its members, which are already destroyed when the base destructor runs.
    ~RecordingThread() override { StopAndJoin(); }

    int Run() override {
        for (;;) {
            std::uint32_t key = 0;
            // Starts at 1 so that the 0 the tests expect must have been written by WaitMessage.
            std::uint32_t bytes = 1;
            std::unique_ptr<MessagePayload> payload;
            const int result = WaitMessage(key, payload, bytes, kWaitInfinite);
            // The return values tell the two ways out apart: 7 means the queue was closed, 42
            // means the stop key was read.
            if (result == IOCP_INVALID_HANDLE) {
                return 7;
            }
            if (result != kWaitMessageOk) {
                continue;
            }
            if (key == kKeyStop && !ignore_stop_) {
                return 42;
            }
            // Casting a null payload gives null as well, so a message without payload is recorded
            // with -1. The payload itself is freed at the end of each round.
            const auto* tagged = dynamic_cast<const Tagged*>(payload.get());
            received.push_back({key, tagged != nullptr ? tagged->value : -1, bytes});
        }
    }
    int OnStart() override {
        ++starts;
        return 1;
    }
    int OnStop() override {
        ++stops;
        return 0;
    }

    struct Received {
        std::uint32_t key;
        int value;
        std::uint32_t bytes;
    };
    // Not protected by a lock. The tests read it only after Stop has reported that the thread
    // ended; the two counters are atomic and may be read while it runs.
    std::vector<Received> received;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    bool ignore_stop_;
};

// Leaves the queue alone until released, so the test thread can take messages itself.
class IdleThread final : public CMessageThread {
public:
    ~IdleThread() override {
        // Must come before the join, because Run waits for the release and does not react to a
        // stop message.
        Release();
        StopAndJoin();
    }
    int Run() override {
        // A promise hands out its future only once, so an object of this class can go through Run
        // a single time.
        release_.get_future().wait();
        return 0;
    }
    int OnStart() override { return 1; }
    int OnStop() override { return 0; }
    void Release() {
        // Tests release the thread themselves and the destructor does so again. The exchange lets
        // only the first call through, since setting a promise twice throws.
        if (!released_.exchange(true)) {
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    std::atomic<bool> released_{false};
};

TEST(MessageThreadTest, NeverStartedObjectStopsAndWaitsAtOnceAndRefusesMessages) {
    RecordingThread thread;
    std::atomic<int> freed{0};
    EXPECT_EQ(thread.Stop(1000), 1);
    EXPECT_EQ(thread.Wait(1000), 1);
    EXPECT_EQ(thread.PostQueuedMessage(3, std::make_unique<Tagged>(1, &freed)), 0);
    // Posting takes ownership even when it fails: the refused payload is already destroyed when
    // the call returns.
    EXPECT_EQ(freed.load(), 1);
    std::uint32_t key = 0;
    std::uint32_t bytes = 0;
    std::unique_ptr<MessagePayload> payload;
    EXPECT_EQ(thread.WaitMessage(key, payload, bytes, 0), IOCP_INVALID_HANDLE);
    EXPECT_EQ(thread.starts.load(), 0);
}

TEST(MessageThreadTest, MessagesArriveInOrderAndStopEndsRun) {
    RecordingThread thread;
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.Start(), 1);  // already running: no second thread
    EXPECT_EQ(thread.starts.load(), 1);

    EXPECT_EQ(thread.PostQueuedMessage(5, std::make_unique<Tagged>(50, nullptr)), 1);
    // Key 0 with no payload is an ordinary message and must be delivered like the others.
    EXPECT_EQ(thread.PostQueuedMessage(0, nullptr), 1);
    EXPECT_EQ(thread.PostQueuedMessage(9, std::make_unique<Tagged>(90, nullptr)), 1);

    // Three messages are still queued or in progress at this point. All of them must be recorded
    // before Run sees the stop key and returns 42.
    EXPECT_EQ(thread.Stop(kWaitInfinite), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 42);
    EXPECT_EQ(thread.stops.load(), 1);
    ASSERT_EQ(thread.received.size(), 3u);
    EXPECT_EQ(thread.received[0].key, 5u);
    EXPECT_EQ(thread.received[0].value, 50);
    EXPECT_EQ(thread.received[1].key, 0u);
    EXPECT_EQ(thread.received[1].value, -1);
    EXPECT_EQ(thread.received[2].value, 90);
    for (const auto& message : thread.received) {
        EXPECT_EQ(message.bytes, 0u);
    }
}

TEST(MessageThreadTest, WaitMessageReportsTimeoutMessageAndClosedQueue) {
    IdleThread thread;
    ASSERT_EQ(thread.Start(), 1);
    std::uint32_t key = 0;
    std::uint32_t bytes = 1;
    std::unique_ptr<MessagePayload> payload;

    // The queue is still empty, so even this short wait has to run out.
    EXPECT_EQ(thread.WaitMessage(key, payload, bytes, 1), kWaitMessageTimeout);

    ASSERT_EQ(thread.PostQueuedMessage(77, std::make_unique<Tagged>(7, nullptr)), 1);
    ASSERT_EQ(thread.WaitMessage(key, payload, bytes, kWaitInfinite), kWaitMessageOk);
    EXPECT_EQ(key, 77u);
    EXPECT_EQ(bytes, 0u);
    ASSERT_NE(dynamic_cast<Tagged*>(payload.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Tagged*>(payload.get())->value, 7);

    // Without this the unlimited Stop below would never return, as Run is still waiting for its
    // release.
    thread.Release();
    EXPECT_EQ(thread.Stop(kWaitInfinite), 1);
    // An unlimited wait on a closed queue must return at once instead of blocking.
    EXPECT_EQ(thread.WaitMessage(key, payload, bytes, kWaitInfinite), IOCP_INVALID_HANDLE);
}

TEST(MessageThreadTest, MessagesLeftAtStopAreFreed) {
    // Declared outside the block so that it outlives the thread object and any payload still in
    // its queue.
    std::atomic<int> freed{0};
    {
        IdleThread thread;
        ASSERT_EQ(thread.Start(), 1);
        ASSERT_EQ(thread.PostQueuedMessage(3, std::make_unique<Tagged>(1, &freed)), 1);
        ASSERT_EQ(thread.PostQueuedMessage(4, std::make_unique<Tagged>(2, &freed)), 1);
        thread.Release();
        EXPECT_EQ(thread.Stop(kWaitInfinite), 1);
        // Checked while the object still exists: the leftovers are freed by Stop and not only by
        // the destructor. The refused message after it raises the count to 3.
        EXPECT_EQ(freed.load(), 2);
        EXPECT_EQ(thread.PostQueuedMessage(5, std::make_unique<Tagged>(3, &freed)), 0);
        EXPECT_EQ(freed.load(), 3);
    }
}

TEST(MessageThreadTest, StopThatTimesOutClosesTheQueueAndRunReturns) {
    RecordingThread thread(/*ignore_stop=*/true);
    ASSERT_EQ(thread.Start(), 1);
    // Run ignores the stop key, so the waits time out; closing the queue must still end Run.
    EXPECT_EQ(thread.Stop(20), 0);
    // Closing the queue makes WaitMessage report an invalid handle, which is the recording
    // thread's other way out; hence the exit code 7 below instead of 42.
    EXPECT_EQ(thread.Wait(kWaitInfinite), 1);
    EXPECT_EQ(thread.Stop(kWaitInfinite), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 7);
    // Stop was called twice, but OnStop may run only once for each start.
    EXPECT_EQ(thread.stops.load(), 1);
}

TEST(MessageThreadTest, DestroyingARunningThreadStopsIt) {
    auto thread = std::make_unique<RecordingThread>();
    ASSERT_EQ(thread->Start(), 1);
    ASSERT_EQ(thread->PostQueuedMessage(2, nullptr), 1);
    // There is nothing to assert afterwards. The test passes if the destructor stops and joins the
    // thread without hanging or crashing.
    thread.reset();
}

// --- Click requests ---

struct BuildCase {
    // Lengths count UTF-16 units, not bytes.
    std::size_t title_units;
    std::size_t caption_units;
    int result;
};

class BuildClickRequestTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildClickRequestTest, KeepsTextsUpToTheLimitAndRefusesLonger) {
    const BuildCase& c = GetParam();
    ClickRequest request;
    // Leftover text from an earlier request. A refusal must clear it, so that a rejected request
    // cannot name an old window.
    request.title = u"old";
    const std::u16string title(c.title_units, u'T');
    const std::u16string caption(c.caption_units, u'C');
    EXPECT_EQ(BuildClickRequest(request, title, caption), c.result);
    EXPECT_EQ(request.title, c.result == 1 ? title : u"");
    EXPECT_EQ(request.caption, c.result == 1 ? caption : u"");
}

// 255 units is the longest text accepted for either field. One field of 256 is enough to refuse
// the request, and then both fields end up empty, including the short one that would have fitted.
INSTANTIATE_TEST_SUITE_P(Limits, BuildClickRequestTest,
                         ::testing::Values(BuildCase{0, 0, 1}, BuildCase{255, 255, 1}, BuildCase{256, 3, 0},
                                           BuildCase{3, 256, 0}));

struct DesktopWindow {
    std::string title;
    bool visible;
    std::vector<std::string> controls;
};

struct ClickCase {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::vector<DesktopWindow> windows;
    std::u16string title;
    std::u16string caption;
    // Windows are numbered from 1 in the order they are added to the desktop.
    int pressed_window;  // 0: nothing pressed
};

class ClickWindowButtonTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickWindowButtonTest, PressesInTheFirstMatchingWindowThatHoldsTheButton) {
    const ClickCase& c = GetParam();
    platform::FakeDesktop desktop;
    for (const DesktopWindow& window : c.windows) {
        desktop.AddWindow(window.title, window.visible, window.controls);
    }
    EXPECT_EQ(ClickWindowButton(desktop, c.caption, c.title), c.pressed_window != 0 ? 1 : 0);
    const auto presses = desktop.Presses();
    if (c.pressed_window == 0) {
        EXPECT_TRUE(presses.empty());
    } else {
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].window, c.pressed_window);
        // The fake desktop stores narrow text, so the wide caption is converted before comparing.
        EXPECT_EQ(presses[0].caption, WideToAnsi(c.caption));
    }
}

// Title and caption must match completely and in case. A window that has the title but not the
// button does not end the search, so in the first case window 2 is pressed. An empty title presses
// nothing even though a window without title is there, and "(null)" is treated like any other
// text. The non-ASCII case writes its narrow texts as UTF-8 bytes, C3 B3 for U+00F3.
INSTANTIATE_TEST_SUITE_P(
    Desktops, ClickWindowButtonTest,
    ::testing::Values(
        ClickCase{"SecondOfTwoTitlesHoldsTheButton",
                  {{"Setup", true, {"Cancel"}}, {"Setup", true, {"Cancel", "OK"}}},
                  u"Setup",
                  u"OK",
                  2},
        ClickCase{
            "HiddenWindowIsSkipped", {{"Setup", false, {"OK"}}, {"Setup", true, {"OK"}}}, u"Setup", u"OK", 2},
        ClickCase{"OnlyHiddenWindow", {{"Setup", false, {"OK"}}}, u"Setup", u"OK", 0},
        ClickCase{"TitleCaseDiffers", {{"setup", true, {"OK"}}}, u"Setup", u"OK", 0},
        ClickCase{"TitleIsOnlyAPrefix", {{"Setup Wizard", true, {"OK"}}}, u"Setup", u"OK", 0},
        ClickCase{"CaptionCaseDiffers", {{"Setup", true, {"ok"}}}, u"Setup", u"OK", 0},
        ClickCase{"NoTitleGiven", {{"", true, {"OK"}}}, u"", u"OK", 0},
        ClickCase{"NullTextsAreLiteral", {{"(null)", true, {"(null)"}}}, u"(null)", u"(null)", 1},
        ClickCase{"NonAsciiTitle",
                  {{"Instalaci\xC3\xB3n", true, {"S\xC3\xAD"}}},
                  u"Instalaci\u00F3n",
                  u"S\u00ED",
                  1}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

std::unique_ptr<ClickRequest> Request(std::u16string title, std::u16string caption) {
    auto request = std::make_unique<ClickRequest>();
    // The result is not looked at, so callers must keep both texts within the length limit; a
    // refused request would carry empty texts.
    BuildClickRequest(*request, title, caption);
    return request;
}

// Waits until the thread has gone back to waiting without limit (no request held).
bool WaitUntilIdle(const CMessageThread& thread) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    // The thread's time-out doubles as its state: unlimited while it has no request, short while
    // it keeps searching. It is polled because there is no event to wait for.
    while (thread.TimeOut() != kWaitInfinite) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SendMessageThreadTest, PressesAWindowThatAppearsLateOnceAndGoesIdle) {
    auto desktop = std::make_shared<platform::FakeDesktop>();
    CSendMessageThread thread(desktop);
    EXPECT_EQ(thread.TimeOut(), kWaitInfinite);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.PostQueuedMessage(kKeyClickRequest, Request(u"Installer", u"Next")), 1);

    ASSERT_TRUE(desktop->WaitForSearches(3, kHangGuard));  // keeps looking while nothing matches
    const int window = desktop->AddWindow("Installer", true, {"Back", "Next"});
    ASSERT_TRUE(desktop->WaitForPresses(1, kHangGuard));
    // The press becomes visible before the thread has dropped the request. Only once it is idle is
    // the search count read below final.
    ASSERT_TRUE(WaitUntilIdle(thread));
    const std::size_t searches = desktop->Searches();

    EXPECT_EQ(thread.Stop(1000), 1);
    EXPECT_EQ(thread.ExitCode(), 0);
    const auto presses = desktop->Presses();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].window, window);
    EXPECT_EQ(presses[0].caption, "Next");
    // Stopping must not trigger another search.
    EXPECT_EQ(desktop->Searches(), searches);
}

TEST(SendMessageThreadTest, CancelBeforeTheWindowAppearsPressesNothing) {
    auto desktop = std::make_shared<platform::FakeDesktop>();
    CSendMessageThread thread(desktop);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.PostQueuedMessage(kKeyClickRequest, Request(u"Installer", u"Next")), 1);
    // Makes sure the thread is already searching for the window, so that the cancel ends a request
    // in progress.
    ASSERT_TRUE(desktop->WaitForSearches(1, kHangGuard));
    ASSERT_EQ(thread.PostQueuedMessage(kKeyCancelClick, nullptr), 1);
    // The window may be added only after this. A thread that still held the request could find the
    // window and press its button.
    ASSERT_TRUE(WaitUntilIdle(thread));

    const std::size_t searches = desktop->Searches();
    desktop->AddWindow("Installer", true, {"Next"});
    EXPECT_EQ(thread.Stop(1000), 1);
    EXPECT_TRUE(desktop->Presses().empty());
    EXPECT_EQ(desktop->Searches(), searches);
}

TEST(SendMessageThreadTest, NewerRequestReplacesTheOlder) {
    auto desktop = std::make_shared<platform::FakeDesktop>();
    // This window is there from the start, so as long as the older request is held, only its
    // different title keeps the button from being pressed.
    desktop->AddWindow("First", true, {"OK"});
    CSendMessageThread thread(desktop);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.PostQueuedMessage(kKeyClickRequest, Request(u"Absent", u"OK")), 1);
    // Without this wait the newer request could arrive before the older one had been tried at all,
    // and the test would no longer cover a replacement.
    ASSERT_TRUE(desktop->WaitForSearches(1, kHangGuard));
    ASSERT_EQ(thread.PostQueuedMessage(kKeyClickRequest, Request(u"First", u"OK")), 1);
    ASSERT_TRUE(desktop->WaitForPresses(1, kHangGuard));
    ASSERT_TRUE(WaitUntilIdle(thread));
    EXPECT_EQ(thread.Stop(1000), 1);
    ASSERT_EQ(desktop->Presses().size(), 1u);
    EXPECT_EQ(desktop->Presses()[0].window, 1);
}

TEST(SendMessageThreadTest, IdleThreadNeverSearchesAndStopsOnTheStopKey) {
    auto desktop = std::make_shared<platform::FakeDesktop>();
    CSendMessageThread thread(desktop);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.PostQueuedMessage(kKeyClickRequest, nullptr), 1);  // no payload: nothing to do
    ASSERT_EQ(thread.PostQueuedMessage(55, nullptr), 1);                // unknown key: ignored
    EXPECT_EQ(thread.Stop(1000), 1);
    EXPECT_EQ(thread.ExitCode(), 0);
    // Zero searches also covers the click key without payload posted above: it must not start a
    // search for empty texts.
    EXPECT_EQ(desktop->Searches(), 0u);
}

TEST(SendMessageThreadTest, NullDesktopKeepsTheRequestWithoutPressing) {
    auto desktop = std::make_shared<platform::NullAutomation>();
    CSendMessageThread thread(desktop);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.PostQueuedMessage(kKeyClickRequest, Request(u"Installer", u"Next")), 1);
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    // Waits for the opposite of idle: 5 is the time-out the thread uses while it holds a request.
    // The loop can also end at the deadline, so the value is checked again after it.
    while (thread.TimeOut() != 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(thread.TimeOut(), 5u);
    // A request that can never be fulfilled must not keep the thread from stopping.
    EXPECT_EQ(thread.Stop(1000), 1);
}

}  // namespace
