#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "agent/end_session.h"

// The agent's clock: the current time and its local calendar form.
class AgentClock {
public:
    virtual ~AgentClock() = default;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t Now() const = 0;
    // `seconds` (since 1970, UTC) as local calendar time.
    virtual std::tm LocalTime(std::int64_t seconds) const = 0;
};

// The system clock and time zone.
class SystemAgentClock final : public AgentClock {
public:
    std::int64_t Now() const override;
    std::tm LocalTime(std::int64_t seconds) const override;
};

// The next value of a random generator seeded by the caller (0 to at least 32767).
using RandomSource = std::function<int()>;

// The C run-time generator seeded with the low 32 bits of `seed`.
RandomSource SeededRandomSource(std::int64_t seed);

inline constexpr int kStartWaitRounds = 301;

// The start wait: 301 rounds of a flag test and a sleep. 1 when ended by the flag, 0 when waited out.
int StartWait(RoundWaiter& waiter);

// Minutes of the random wait: the generator's next value modulo 30, drawn until it is at least 5.
int DrawStartDelayMinutes(const RandomSource& random);

// The random wait before the inquiry: 60 * minutes + 1 rounds. 1 when ended by the flag, 0 when waited out.
int RandomStartDelay(RoundWaiter& waiter, const RandomSource& random);
// Same, with the generator seeded from the current time and one-second rounds on EndSessionFlag().
int RandomStartDelay();

// The "Live Option" code of the current UTC day of the week: 101 Monday to 107 Sunday.
std::uint32_t IsUpdateDayCode(const AgentClock& clock);
std::uint32_t IsUpdateDayCode();

// 1 when "Last Inquiry" was read, 0 when the key or the value cannot be read. `same_day` is 1 when the
// stored time is not 0 and lies on today's local date.
int LastInquiry(int& same_day, const AgentClock& clock);
int LastInquiry(int& same_day);
// The same for "Last Automatic Update".
int LastAutomaticUpdate(int& same_day, const AgentClock& clock);
int LastAutomaticUpdate(int& same_day);

// "Last Catalog update" = now. 1 when written, else 0.
int WriteLastCatalogUpdateTime(const AgentClock& clock);
int WriteLastCatalogUpdateTime();

// What a "Live Option" code asks the agent to do (the comparisons are unsigned).
enum class LiveOptionBand {
    kEveryDay,            // 0 to 100 and 108 to 199: automatic, every day
    kOneDay,              // 101 to 107: automatic, on that day of the week
    kDownloadThenNotify,  // 200 to 299
    kNotifyOnly,          // 300 to 399
    kNever,               // 400 and above
};
LiveOptionBand LiveOptionBandOf(std::uint32_t live_option);
