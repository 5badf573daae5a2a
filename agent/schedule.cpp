/*
 * Works out when the agent acts: how long it waits before an inquiry, which weekday code applies
 * now, and whether a stored time stamp falls on today's date. The waits run in rounds on a
 * RoundWaiter, and each round tests the end-session flag before it sleeps. Stamps go through the
 * registry as 32-bit seconds since 1970. Functions that take an AgentClock, waiter or random
 * source hold the logic, and the overloads without them supply the system ones.
 */
#include "agent/schedule.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"

namespace {

// Keeps the low 32 bits: 4294967301 (2^32 + 5) becomes 5.
std::uint32_t TimeStamp(std::int64_t seconds) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

// The shared algorithm of LastInquiry and LastAutomaticUpdate.
int ReadStampSameDay(const char* value_name, int& same_day, const AgentClock& clock) {
    // Cleared first, so both failure returns below leave a defined value.
    same_day = 0;
    CRegistry registry;
    if (registry.Open(kProductKeyPath) == 0) {
        return 0;
    }
    std::uint32_t stamp = 0;
    if (registry.ReadDword(value_name, stamp) == 0) {
        return 0;
    }
    // A stamp of 0 still counts as read: the result is 1 with same_day 0.
    if (stamp != 0) {
        const std::tm stored = clock.LocalTime(static_cast<std::int64_t>(stamp));
        const std::tm today = clock.LocalTime(clock.Now());
        // Calendar fields are compared, not elapsed time: 23:59 yesterday and 00:01 today are two
        // minutes apart but differ in tm_mday.
        if (stored.tm_year == today.tm_year && stored.tm_mon == today.tm_mon &&
            stored.tm_mday == today.tm_mday) {
            same_day = 1;
        }
    }
    return 1;
}

const AgentClock& SystemClock() {
    static const SystemAgentClock clock;
    return clock;
}

}  // namespace

std::int64_t SystemAgentClock::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::tm SystemAgentClock::LocalTime(std::int64_t seconds) const {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

RandomSource SeededRandomSource(std::int64_t seed) {
    // The C generator is process-wide; draws are taken under one lock.
    static std::mutex mutex;
    {
        std::lock_guard lock(mutex);
        std::srand(TimeStamp(seed));
    }
    // The mutex is static, so the lambda uses it without a capture and it outlives this call.
    return [] {
        std::lock_guard lock(mutex);
        return std::rand();
    };
}

int StartWait(RoundWaiter& waiter) {
    for (int round = 0; round < kStartWaitRounds; ++round) {
        if (waiter.EndSessionSet()) {
            return 1;
        }
        waiter.SleepRound();
    }
    return 0;
}

int DrawStartDelayMinutes(const RandomSource& random) {
    for (;;) {
        // Values 0 to 4 are drawn again, which leaves 5 to 29: 64 gives 4 and is rejected, 65
        // gives 5 and is returned.
        const int minutes = random() % 30;
        if (minutes >= 5) {
            return minutes;
        }
    }
}

int RandomStartDelay(RoundWaiter& waiter, const RandomSource& random) {
    // 5 minutes give 301 rounds and 29 minutes give 1741.
    const int rounds = 60 * DrawStartDelayMinutes(random) + 1;
    for (int round = 0; round < rounds; ++round) {
        if (waiter.EndSessionSet()) {
            return 1;
        }
        waiter.SleepRound();
    }
    return 0;
}

int RandomStartDelay() {
    EndSessionWaiter waiter(EndSessionFlag());
    return RandomStartDelay(waiter, SeededRandomSource(SystemClock().Now()));
}

// The weekday is taken in UTC, unlike the local dates of ReadStampSameDay. Wednesday has tm_wday 3
// and gives 101 + 3 - 1 = 103; Sunday is 0 and needs its own case.
std::uint32_t IsUpdateDayCode(const AgentClock& clock) {
    const std::time_t now = static_cast<std::time_t>(clock.Now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm_wday: 0 Sunday .. 6 Saturday.
    return utc.tm_wday == 0 ? kLiveOptionSunday
                            : kLiveOptionMonday + static_cast<std::uint32_t>(utc.tm_wday) - 1;
}

std::uint32_t IsUpdateDayCode() {
    return IsUpdateDayCode(SystemClock());
}

int LastInquiry(int& same_day, const AgentClock& clock) {
    return ReadStampSameDay(kLastInquiryValue, same_day, clock);
}

int LastInquiry(int& same_day) {
    return LastInquiry(same_day, SystemClock());
}

int LastAutomaticUpdate(int& same_day, const AgentClock& clock) {
    return ReadStampSameDay(kLastAutomaticUpdateValue, same_day, clock);
}

int LastAutomaticUpdate(int& same_day) {
    return LastAutomaticUpdate(same_day, SystemClock());
}

int WriteLastCatalogUpdateTime(const AgentClock& clock) {
    return WriteProductDword(kLastCatalogUpdateValue, TimeStamp(clock.Now()));
}

int WriteLastCatalogUpdateTime() {
    return WriteLastCatalogUpdateTime(SystemClock());
}

// Thresholds are tested from the highest down, so the order matters: 250 fails the first two tests
// and stops at the third. 150 passes none of them and falls through to kEveryDay.
LiveOptionBand LiveOptionBandOf(std::uint32_t live_option) {
    if (live_option >= kLiveOptionNever) {
        return LiveOptionBand::kNever;
    }
    if (live_option >= kLiveOptionNotifyOnly) {
        return LiveOptionBand::kNotifyOnly;
    }
    if (live_option >= kLiveOptionDownloadThenNotify) {
        return LiveOptionBand::kDownloadThenNotify;
    }
    if (live_option >= kLiveOptionMonday && live_option <= kLiveOptionSunday) {
        return LiveOptionBand::kOneDay;
    }
    return LiveOptionBand::kEveryDay;
}
