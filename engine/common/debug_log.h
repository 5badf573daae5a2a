#pragma once

#include <functional>
#include <string_view>

// The engine's debug output, written through platform::LogSink.
//
// DebugLog writes one line "[HH:MM:SS.mmm] message" followed by CR LF, stamped with the local time and
// built and written under one process-wide lock. DebugTrace writes its text as it stands: no stamp, no
// line end, no lock.
//
// Messages are never cut: a message longer than 2047 bytes, or a line longer than 2048 bytes, is
// written whole. An empty line is written with DebugLog("%s", "") or WriteStampedLine("").
//
// When no record would be taken (platform::LogSink::TakesRecords), nothing is formatted or stamped.

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes `message` as one stamped DebugLog line (same lock, same form). For loggers that format their
// message another way, such as the agent's UTF-16 logger after converting to UTF-8.
void WriteStampedLine(std::string_view message);

// The clock behind the stamp.
struct LogClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
using LogClock = std::function<LogClockTime()>;

// The local time of day, to the millisecond.
LogClockTime LocalLogClockTime();

// Replaces the stamp clock while it lives; the previous clock comes back at its end.
class ScopedLogClock {
public:
    explicit ScopedLogClock(LogClock clock);
    ScopedLogClock(const ScopedLogClock&) = delete;
    ScopedLogClock& operator=(const ScopedLogClock&) = delete;
    ~ScopedLogClock();

private:
    LogClock previous_;
};
