/*
 * Converts Unix, calendar and MS-DOS times to 100-nanosecond ticks since 1601, and ticks back to a
 * timespec. The DOS form is unpacked into the calendar form, which checks the fields and lets the
 * C library produce Unix seconds.
 */
#include "engine/archive/file_time.h"

namespace {

// 134,774 days of 86,400 seconds lie between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11'644'473'600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

}  // namespace

FileTime UnixTimeToFileTime(std::int64_t seconds) {
    return static_cast<FileTime>((seconds + kUnixEpochInFileTimeSeconds) * kTicksPerSecond);
}

FileTime CalendarToFileTime(int year, int month, int day, int hour, int minute, int second, bool utc) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        hour < 0 || minute < 0 || second < 0) {
        return 0;
    }
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value leaves it to mktime to work out whether daylight saving applies.
    fields.tm_isdst = -1;
    const time_t seconds = utc ? ::timegm(&fields) : ::mktime(&fields);
    if (seconds == static_cast<time_t>(-1)) {
        return 0;
    }
    return UnixTimeToFileTime(seconds);
}

FileTime DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time, bool utc) {
    // Date 0x5A21 gives 45 + 1980 = 2025, month 1, day 1; a zero date has month 0 and so ends as
    // 0.
    return CalendarToFileTime((date >> 9) + 1980, (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                              (time >> 5) & 0x3F, (time & 0x1F) * 2, utc);
}

timespec FileTimeToTimespec(FileTime time) {
    const auto ticks = static_cast<std::int64_t>(time);
    timespec result{};
    result.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochInFileTimeSeconds);
    result.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
    return result;
}
