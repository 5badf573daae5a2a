/*
 * Checks the message loop of CTAVMainThread: a start message runs one pass chain, then the quit
 * callback from the context is called and the thread ends. Two tests put a counter in place of the
 * chain; the last one runs the real chain with the flag already up. The context holds a pointer to
 * the waiter, so the waiter has to outlive the thread.
 */
#include "agent/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "tests/agent/agent_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

// Counts the chains it runs instead of running passes.
class CountingMainThread final : public CTAVMainThread {
public:
    using CTAVMainThread::CTAVMainThread;
    // Joins here and not only in the base destructor: by then the override and the counter would
    // be gone while the thread might still use them.
    ~CountingMainThread() override { StopAndJoin(); }
    std::atomic<int> chains{0};

protected:
    int RunPassChain() override {
        ++chains;
        return 0;
    }
};

class MainThreadTest : public ::testing::Test {
protected:
    CTAVMainThread::Context Context() {
        return {&waiter_, [this] { ++quits_; }};
    }

    EndSession flag_;
    // Follows flag_, from which it is initialized; rounds of one millisecond keep any waiting
    // short.
    EndSessionWaiter waiter_{flag_, std::chrono::milliseconds(1)};
    std::atomic<int> quits_{0};
};

TEST_F(MainThreadTest, OneStartMessageRunsOneChainThenQuitsTheWindow) {
    CountingMainThread thread(Context(), "1", 500, "http://127.0.0.1:1/x");
    EXPECT_EQ(thread.Mode(), "1");
    EXPECT_EQ(thread.WaitValue(), 500);
    ASSERT_EQ(thread.Start(), 1);
    thread.PostQueuedMessage(7, nullptr);  // ignored
    thread.PostQueuedMessage(kKeyStartPassChain, nullptr);
    // The second start message has no effect, since the thread ends after its first chain.
    thread.PostQueuedMessage(kKeyStartPassChain, nullptr);
    EXPECT_EQ(thread.Wait(kWaitInfinite), 1);
    EXPECT_EQ(thread.chains.load(), 1);
    EXPECT_EQ(quits_.load(), 1);
}

TEST_F(MainThreadTest, StopBeforeTheStartMessageRunsNoChain) {
    CountingMainThread thread(Context());
    EXPECT_EQ(thread.Mode(), "0");
    EXPECT_EQ(thread.WaitValue(), 0);
    EXPECT_EQ(thread.ServiceUrl(), "");
    ASSERT_EQ(thread.Start(), 1);
    EXPECT_EQ(thread.Stop(kWaitInfinite), 1);
    EXPECT_EQ(thread.chains.load(), 0);
    // The quit callback runs on a stop as well, though no chain ran.
    EXPECT_EQ(quits_.load(), 1);
}

TEST_F(MainThreadTest, TheRunEndsOnTheFlagAndClearsUpdateProgressOnlyWithAnEmptyQueue) {
    for (const bool queued : {false, true}) {
        // A new root for each case, so the queue and progress of one cannot reach the other.
        TestMachineRoot root;
        CreateProductKey();
        ASSERT_EQ(WriteUpdateProgress(kUpdateProgressInstalling), 1);
        if (queued) {
            CRegistry queue;
            ASSERT_EQ(queue.CreateSerializedKey(), 1);
            ASSERT_EQ(queue.AppendMultiSzValue(u"ITEM|1|setup.exe", "0"), 1);
        }
        EndSession flag;
        // Set before the thread starts, so no round lasts the hour given to the waiter below.
        flag.Set();
        EndSessionWaiter waiter(flag, std::chrono::hours(1));
        CTAVMainThread thread({&waiter, [this] { ++quits_; }});
        ASSERT_EQ(thread.Start(), 1);
        thread.PostQueuedMessage(kKeyStartPassChain, nullptr);
        EXPECT_EQ(thread.Wait(kWaitInfinite), 1);
        // With an item queued the progress stays at 2; with an empty queue it is reset to 0.
        EXPECT_EQ(ReadUpdateProgress(), queued ? 2u : 0u) << queued;
    }
}

}  // namespace
