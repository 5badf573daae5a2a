#pragma once

#include <time.h>

#include <cstdint>

// 100-nanosecond intervals since 1601-01-01 UTC, as archive descriptions carry them; 0 for no time.
using FileTime = std::uint64_t;

FileTime UnixTimeToFileTime(std::int64_t seconds);

// A calendar time (full year, month 1-12) read as local time, or as UTC; 0 when the fields name no time.
FileTime CalendarToFileTime(int year, int month, int day, int hour, int minute, int second, bool utc);

// An MS-DOS date and time: year = bits 9-15 + 1980, month 5-8, day 0-4; hour = bits 11-15, minute 5-10,
// second = 2 x bits 0-4.
FileTime DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time, bool utc);

timespec FileTimeToTimespec(FileTime time);
