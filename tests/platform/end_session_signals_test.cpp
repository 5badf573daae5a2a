#include "platform/end_session_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/stream_wait.h"

namespace {

// The signals are blocked in this thread before the objects exist, and sent to the process, so the
// stream or the thread takes them and the test process lives on.
class EndSessionSignalsTest : public testing::Test {
protected:
    void SetUp() override {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_BLOCK, &none, &previous_);
        platform::BlockEndSessionSignals();
    }
    void TearDown() override { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

    sigset_t previous_{};
};

TEST_F(EndSessionSignalsTest, TheStreamHandsOverEachSignalInItsOrder) {
    const platform::EndSessionSignalStream stream;
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.TakePending().empty());
    ::kill(::getpid(), SIGHUP);
    ::kill(::getpid(), SIGTERM);
    const platform::StopEvent never;
    ASSERT_TRUE(platform::WaitForInputOrStop(stream.Fd(), never));
    // Standard signals come out by number, each once however often it was raised.
    EXPECT_EQ(stream.TakePending(), (std::vector<int>{SIGHUP, SIGTERM}));
    EXPECT_TRUE(stream.TakePending().empty());
}

TEST_F(EndSessionSignalsTest, TheThreadCallsBackForASignalAndEndsWithItsObject) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> seen;
    {
        const platform::EndSessionSignalThread thread([&](int number) {
            std::lock_guard lock(mutex);
            seen.push_back(number);
            arrived.notify_one();
        });
        ASSERT_TRUE(thread.IsListening());
        ::kill(::getpid(), SIGINT);
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return !seen.empty(); });
    }
    EXPECT_EQ(seen, std::vector<int>{SIGINT});
}

TEST(StreamWaitTest, AStopWakesTheWaiterOnlyOnceRaised) {
    const platform::StopEvent stop;
    ASSERT_TRUE(stop.IsValid());
    EXPECT_FALSE(platform::WaitForStop(stop, std::chrono::milliseconds(0)));
    stop.Raise();
    EXPECT_TRUE(platform::WaitForStop(stop, std::chrono::milliseconds(0)));
    const platform::StopEvent other;
    EXPECT_FALSE(platform::WaitForInputOrStop(other.Fd(), stop));
}

}  // namespace
