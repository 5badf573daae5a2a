#include "engine/common/debug_log.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log_sink.h"

namespace {

// Captures by value because the returned clock is called after these parameters are gone.
LogClock FixedClock(int hour, int minute, int second, int millisecond) {
    return [=] { return LogClockTime{hour, minute, second, millisecond}; };
}

TEST(DebugLogTest, StampedLineIsByteExact) {
    const struct {
        LogClockTime time;
        const char* stamp;
    } cases[] = {
        {{0, 0, 0, 0}, "[00:00:00.000]"},
        {{9, 5, 3, 7}, "[09:05:03.007]"},
        {{23, 59, 59, 999}, "[23:59:59.999]"},
        {{12, 30, 45, 60}, "[12:30:45.060]"},
    };
    for (const auto& c : cases) {
        ScopedLogClock clock(FixedClock(c.time.hour, c.time.minute, c.time.second, c.time.millisecond));
        auto capture = platform::LogSink::CaptureForTesting();
        DebugLog("[Tag] ID(%s) CODE(%d)", "A-1", 100);
        EXPECT_EQ(capture.Text(), std::string(c.stamp) + " [Tag] ID(A-1) CODE(100)\r\n");
    }
}

TEST(DebugLogTest, OutsideTextIsWrittenAsAnArgument) {
    ScopedLogClock clock(FixedClock(1, 2, 3, 4));
    auto capture = platform::LogSink::CaptureForTesting();
    // If this text were used as a format, its % sequences would consume arguments that do not
    // exist. DebugLog must get it through "%s", while WriteStampedLine takes it as plain text.
    const std::string outside = "100%s %n %d";
    DebugLog("%s", outside.c_str());
    WriteStampedLine(outside);
    EXPECT_EQ(capture.Text(), "[01:02:03.004] 100%s %n %d\r\n[01:02:03.004] 100%s %n %d\r\n");
}

TEST(DebugLogTest, TraceHasNoStampAndNoLineEnd) {
    ScopedLogClock clock(FixedClock(1, 2, 3, 4));
    auto capture = platform::LogSink::CaptureForTesting();
    DebugTrace("[TEST_MODE] File Open Error..  path(%s)", "/x/Program Files/test.dat");
    // An empty trace adds nothing, so the texts before and after it join directly in the expected
    // output.
    DebugTrace("%s", "");
    DebugTrace("[WaitForEndSession] PeekMessage : 0x%x", 0x12);
    EXPECT_EQ(capture.Text(),
              "[TEST_MODE] File Open Error..  path(/x/Program Files/test.dat)"
              "[WaitForEndSession] PeekMessage : 0x12");
}

TEST(DebugLogTest, NothingIsFormattedOrStampedWhileNoRecordIsTaken) {
    int stamps = 0;
    ScopedLogClock clock([&stamps] {
        ++stamps;
        return LogClockTime{1, 2, 3, 4};
    });
    ASSERT_TRUE(platform::LogSink::Configure("off"));
    // %n stores how much was formatted: it stays untouched when the message is never formatted.
    int logged = -1;
    int traced = -1;
    DebugLog("[Tag] ID%n", &logged);
    DebugTrace("[Tag] ID%n", &traced);
    WriteStampedLine("[Tag] ID");
    EXPECT_EQ(logged, -1);
    EXPECT_EQ(traced, -1);
    EXPECT_EQ(stamps, 0);
    {
        auto capture = platform::LogSink::CaptureForTesting();
        DebugLog("[Tag] ID%n", &logged);
        DebugTrace("[Tag] ID%n", &traced);
        EXPECT_EQ(capture.Text(), "[01:02:03.004] [Tag] ID\r\n[Tag] ID");
    }
    EXPECT_EQ(logged, 8);
    EXPECT_EQ(traced, 8);
    EXPECT_EQ(stamps, 1);
    platform::LogSink::Reset();
}

TEST(DebugLogTest, EmptyAndLongMessagesAreWrittenWhole) {
    ScopedLogClock clock(FixedClock(1, 2, 3, 4));
    auto capture = platform::LogSink::CaptureForTesting();
    DebugLog("%s", "");
    const std::string long_text(5000, 'x');
    DebugLog("%s|", long_text.c_str());
    EXPECT_EQ(capture.Text(), "[01:02:03.004] \r\n[01:02:03.004] " + long_text + "|\r\n");
    // Lengths around the room a message is first formatted into.
    for (const size_t length : {254u, 255u, 256u, 257u, 511u, 512u}) {
        capture.Clear();
        const std::string text(length - 1, 'y');
        DebugLog("%s%d", text.c_str(), 7);
        DebugTrace("%s%d", text.c_str(), 7);
        EXPECT_EQ(capture.Text(), "[01:02:03.004] " + text + "7\r\n" + text + "7") << length;
    }
}

TEST(DebugLogTest, ClockGuardRestoresThePreviousClock) {
    ScopedLogClock outer(FixedClock(1, 1, 1, 1));
    { ScopedLogClock inner(FixedClock(2, 2, 2, 2)); }
    auto capture = platform::LogSink::CaptureForTesting();
    DebugLog("x");
    EXPECT_EQ(capture.Text(), "[01:01:01.001] x\r\n");
}

TEST(DebugLogTest, LocalClockGivesValidTimeOfDay) {
    const LogClockTime now = LocalLogClockTime();
    EXPECT_GE(now.hour, 0);
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.minute, 60);
    // Allows 60, which C time functions may report for a leap second.
    EXPECT_LT(now.second, 61);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(DebugLogTest, LinesFromManyThreadsNeverInterleave) {
    ScopedLogClock clock(FixedClock(1, 2, 3, 4));
    auto capture = platform::LogSink::CaptureForTesting();
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Length and letter both depend on the thread, from 100 times 'a' to 359 times 'h', so
            // a fragment of another thread's line shows up in the comparison below.
            const std::string payload(100 + t * 37, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                DebugLog("T%d %d %s", t, i, payload.c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    const std::string text = capture.Text();
    std::map<int, int> next_line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        ASSERT_EQ(line.rfind("[01:02:03.004] T", 0), 0u) << line;
        // The prefix checked above is 16 characters long, 14 for the stamp, one blank and the T,
        // so reading starts at the thread number.
        std::istringstream fields(line.substr(16));
        int t = -1;
        int i = -1;
        std::string payload;
        fields >> t >> i >> payload;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(payload, std::string(100 + t * 37, static_cast<char>('a' + t)));
        // Order is required only within a thread; lines of different threads may alternate freely.
        // A thread's first lookup creates its entry with 0.
        EXPECT_EQ(i, next_line[t]) << "lines of one thread out of order";
        next_line[t] = i + 1;
    }
    for (int t = 0; t < kThreads; ++t) {
        // Catches lines lost at the end of a thread's output, which the order check alone would
        // miss.
        EXPECT_EQ(next_line[t], kLines);
    }
}

}  // namespace
