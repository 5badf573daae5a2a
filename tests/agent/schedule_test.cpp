/*
 * Checks the agent's timing rules: the waits before a run, the update day, the date stamps in the
 * registry and the bands of the live option. Waits are measured in rounds by a counting waiter,
 * and random draws come from a fixed list, so no real time passes in those tests. The date tests
 * use a FixedClock whose offset moves local time away from UTC, which shows which of the two a
 * rule follows.
 */
#include "agent/schedule.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <thread>

#include "engine/settings/product_settings.h"
#include "tests/agent/agent_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

// Counts rounds; the flag comes up after `end_after` rounds when given.
class CountingWaiter final : public RoundWaiter {
public:
    explicit CountingWaiter(std::optional<int> end_after = std::nullopt) : end_after_(end_after) {}
    // With end_after 3 the flag reads false until the third SleepRound has been counted; without a
    // value it never comes up.
    bool EndSessionSet() const override { return end_after_ && rounds_ >= *end_after_; }
    void SleepRound() override { ++rounds_; }
    int Rounds() const { return rounds_; }

private:
    std::optional<int> end_after_;
    int rounds_ = 0;
};

// The list has to hold as many values as will be drawn, since front() on an empty deque is
// undefined. The lambda owns its list, so a copy of the source draws on from its own position.
RandomSource Sequence(std::deque<int> values) {
    return [values]() mutable {
        const int value = values.front();
        values.pop_front();
        return value;
    };
}

TEST(StartWaitTest, WaitsThreeHundredAndOneRoundsOrStopsOnTheFlag) {
    CountingWaiter full;
    EXPECT_EQ(StartWait(full), 0);
    EXPECT_EQ(full.Rounds(), 301);

    CountingWaiter ended(3);
    EXPECT_EQ(StartWait(ended), 1);
    EXPECT_EQ(ended.Rounds(), 3);
}

// The draw is taken modulo 30: 34 leaves 4 and is drawn again, 35 leaves 5 and is accepted. So the
// last value of each list is the one that counts.
TEST(RandomStartDelayTest, DrawsFiveToTwentyNineMinutes) {
    // Remainders below 5 are drawn again.
    EXPECT_EQ(DrawStartDelayMinutes(Sequence({0, 4, 34, 5})), 5);
    EXPECT_EQ(DrawStartDelayMinutes(Sequence({30, 64, 5})), 5);
    EXPECT_EQ(DrawStartDelayMinutes(Sequence({29})), 29);
    EXPECT_EQ(DrawStartDelayMinutes(Sequence({60, 35})), 5);
}

// A delay of m minutes takes m * 60 + 1 rounds: 5 gives 301 and 29 gives 1741.
TEST(RandomStartDelayTest, WaitsBetween301And1741Rounds) {
    CountingWaiter shortest;
    EXPECT_EQ(RandomStartDelay(shortest, Sequence({5})), 0);
    EXPECT_EQ(shortest.Rounds(), 301);
    CountingWaiter longest;
    EXPECT_EQ(RandomStartDelay(longest, Sequence({29})), 0);
    EXPECT_EQ(longest.Rounds(), 1741);

    const RandomSource seeded = SeededRandomSource(12345);
    // The seed is fixed, so each test run checks the same 200 draws.
    for (int draw = 0; draw < 200; ++draw) {
        const int minutes = DrawStartDelayMinutes(seeded);
        EXPECT_GE(minutes, 5);
        EXPECT_LE(minutes, 29);
    }
}

// 17 minutes would take 1021 rounds; the flag cuts the wait after ten.
TEST(RandomStartDelayTest, EndsOnTheFlag) {
    CountingWaiter ended(10);
    EXPECT_EQ(RandomStartDelay(ended, Sequence({17})), 1);
    EXPECT_EQ(ended.Rounds(), 10);
}

TEST(EndSessionWaiterTest, ARoundEndsWhenTheFlagIsSet) {
    EndSession flag;
    EndSessionWaiter waiter(flag, std::chrono::hours(1));
    // The flag may come up before or during the sleep, and the round has to end in both orders.
    std::thread setter([&flag] { flag.Set(); });
    waiter.SleepRound();  // would last an hour without the flag
    setter.join();
    EXPECT_TRUE(waiter.EndSessionSet());
    // With the flag already up, StartWait returns 1 without sitting out its rounds.
    EXPECT_EQ(StartWait(waiter), 1);
}

// The code is 100 plus the weekday, counted from Monday as 1 to Sunday as 7.
struct WeekdayCase {
    const char* name;
    std::int64_t now;
    std::int64_t offset;
    std::uint32_t code;
};

class UpdateDayTest : public ::testing::TestWithParam<WeekdayCase> {};

TEST_P(UpdateDayTest, FollowsTheUtcWeekday) {
    const FixedClock clock(GetParam().now, GetParam().offset);
    EXPECT_EQ(IsUpdateDayCode(clock), GetParam().code);
}

// 2026-12-21 is a Monday.
INSTANTIATE_TEST_SUITE_P(
    Weekdays, UpdateDayTest,
    ::testing::Values(WeekdayCase{"Monday", UtcSeconds(2026, 12, 21, 12, 0), 0, 101},
                      WeekdayCase{"Saturday", UtcSeconds(2026, 12, 26, 0, 0), 0, 106},
                      WeekdayCase{"Sunday", UtcSeconds(2026, 12, 27, 23, 59), 0, 107},
                      // Local Tuesday already, UTC still Monday.
                      WeekdayCase{"LocalAhead", UtcSeconds(2026, 12, 21, 23, 30), 2 * 3600, 101},
                      // Local Sunday still, UTC already Monday.
                      WeekdayCase{"LocalBehind", UtcSeconds(2026, 12, 21, 1, 0), -5 * 3600, 101}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own registry, which has no product key until CreateProductKey is called.
class StampTest : public ::testing::Test {
protected:
    TestMachineRoot root_;
};

// result tells whether a stamp could be read; same_day is 0 whenever it could not.
struct StampCase {
    const char* name;
    std::optional<std::uint32_t> stored;  // none: the value is absent
    int result;
    int same_day;
};

class LastInquiryTest : public StampTest, public ::testing::WithParamInterface<StampCase> {};

// Now: 00:01 local time on 2026-12-22, in a zone one hour ahead of UTC.
constexpr std::int64_t kOffset = 3600;
const std::int64_t kNow = UtcSeconds(2026, 12, 21, 23, 1);

TEST_P(LastInquiryTest, ComparesTheLocalDate) {
    CreateProductKey();
    // For the absent case the key exists and only the value is missing. Both stamps get the same
    // number because both functions have to answer alike.
    if (GetParam().stored) {
        ASSERT_EQ(WriteProductDword(kLastInquiryValue, *GetParam().stored), 1);
        ASSERT_EQ(WriteProductDword(kLastAutomaticUpdateValue, *GetParam().stored), 1);
    }
    const FixedClock clock(kNow, kOffset);
    // Neither 0 nor 1, so the check fails if the call leaves it unset.
    int same_day = -1;
    EXPECT_EQ(LastInquiry(same_day, clock), GetParam().result);
    EXPECT_EQ(same_day, GetParam().same_day);
    same_day = -1;
    EXPECT_EQ(LastAutomaticUpdate(same_day, clock), GetParam().result);
    EXPECT_EQ(same_day, GetParam().same_day);
}

// Both near stamps fall on the same UTC date, 21 December. In local time, 120 seconds back is
// 23:59 of the 21st and 30 seconds back is 00:00:30 of the 22nd, so only the local date tells them
// apart. A stored 0 is a valid stamp from 1970, not a missing one.
INSTANTIATE_TEST_SUITE_P(
    Stamps, LastInquiryTest,
    ::testing::Values(StampCase{"Absent", std::nullopt, 0, 0}, StampCase{"Zero", 0u, 1, 0},
                      // 23:59 local yesterday against 00:01 local today.
                      StampCase{"YesterdayLate", static_cast<std::uint32_t>(kNow - 120), 1, 0},
                      StampCase{"TodayEarly", static_cast<std::uint32_t>(kNow - 30), 1, 1},
                      StampCase{"Tomorrow", static_cast<std::uint32_t>(kNow + 86400), 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// CreateProductKey is left out on purpose: reads and the write report 0, and same_day is still set
// to 0.
TEST_F(StampTest, WithoutTheProductKeyTheStampsFailAndNothingIsWritten) {
    const FixedClock clock(kNow, 0);
    int same_day = -1;
    EXPECT_EQ(LastInquiry(same_day, clock), 0);
    EXPECT_EQ(same_day, 0);
    EXPECT_EQ(LastAutomaticUpdate(same_day, clock), 0);
    EXPECT_EQ(WriteLastCatalogUpdateTime(clock), 0);
}

TEST_F(StampTest, WritesTheCatalogStampAsTheLow32BitsOfNow) {
    CreateProductKey();
    // 2^32 + 77 does not fit a DWORD; the stored value wraps to 77 and is not held at the maximum.
    const std::int64_t after_2106 = (std::int64_t{1} << 32) + 77;
    EXPECT_EQ(WriteLastCatalogUpdateTime(FixedClock(after_2106, 0)), 1);
    std::uint32_t stored = 0;
    ASSERT_EQ(ReadProductDword(kLastCatalogUpdateValue, stored), 1);
    EXPECT_EQ(stored, 77u);
}

struct BandCase {
    std::uint32_t code;
    LiveOptionBand band;
};

class LiveOptionBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(LiveOptionBandTest, ClassifiesUnsigned) {
    EXPECT_EQ(LiveOptionBandOf(GetParam().code), GetParam().band);
}

// Both edges of each band are listed. Only 101 to 107 name a single day; the rest below 200 mean
// every day. Read as signed, 0xFFFFFFFF would be -1 and land in the lowest band instead of the
// highest.
INSTANTIATE_TEST_SUITE_P(
    Bands, LiveOptionBandTest,
    ::testing::Values(BandCase{0, LiveOptionBand::kEveryDay}, BandCase{100, LiveOptionBand::kEveryDay},
                      BandCase{101, LiveOptionBand::kOneDay}, BandCase{107, LiveOptionBand::kOneDay},
                      BandCase{108, LiveOptionBand::kEveryDay}, BandCase{199, LiveOptionBand::kEveryDay},
                      BandCase{200, LiveOptionBand::kDownloadThenNotify},
                      BandCase{299, LiveOptionBand::kDownloadThenNotify},
                      BandCase{300, LiveOptionBand::kNotifyOnly}, BandCase{399, LiveOptionBand::kNotifyOnly},
                      BandCase{400, LiveOptionBand::kNever}, BandCase{0xFFFFFFFFu, LiveOptionBand::kNever}));

}  // namespace
