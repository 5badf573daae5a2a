#include "engine/common/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "platform/log_sink.h"

namespace {

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by LogMutex(); empty means the local clock.
LogClock& StampClock() {
    static LogClock clock;
    return clock;
}

// Appends the formatted text to `out`: one pass into the room left in `out` for a message that fits,
// a second only for a longer one.
void AppendFormatV(const char* format, va_list args, std::string& out) {
    if (format == nullptr) {
        return;
    }
    constexpr std::size_t kRoom = 256;
    const std::size_t start = out.size();
    out.resize(start + kRoom);
    va_list first;
    va_copy(first, args);
    const int length = std::vsnprintf(out.data() + start, kRoom, format, first);
    va_end(first);
    if (length <= 0) {
        out.resize(start);
        return;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size >= kRoom) {
        out.resize(start + size + 1);
        std::vsnprintf(out.data() + start, size + 1, format, args);
    }
    out.resize(start + size);
}

// Writes `value` as at least `digits` decimal digits.
void AppendDigits(int value, int digits, std::string& out) {
    char text[16];
    int count = 0;
    const bool negative = value < 0;
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        text[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count < digits) {
        text[count++] = '0';
    }
    if (negative) {
        out.push_back('-');
    }
    while (count > 0) {
        out.push_back(text[--count]);
    }
}

// The line's start "[HH:MM:SS.mmm] "; the caller holds LogMutex().
void AppendStampLocked(std::string& line) {
    const LogClockTime now = StampClock() ? StampClock()() : LocalLogClockTime();
    line.push_back('[');
    AppendDigits(now.hour, 2, line);
    line.push_back(':');
    AppendDigits(now.minute, 2, line);
    line.push_back(':');
    AppendDigits(now.second, 2, line);
    line.push_back('.');
    AppendDigits(now.millisecond, 3, line);
    line.append("] ");
}

}  // namespace

LogClockTime LocalLogClockTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Nanoseconds are truncated, not rounded, so 999999999 gives 999 and never 1000.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

void DebugLog(const char* format, ...) {
    if (!platform::LogSink::TakesRecords()) {
        return;
    }
    std::string line;
    std::lock_guard lock(LogMutex());
    AppendStampLocked(line);
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args, line);
    va_end(args);
    line.append("\r\n");
    platform::LogSink::Write(line);
}

void DebugTrace(const char* format, ...) {
    if (!platform::LogSink::TakesRecords()) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args, text);
    va_end(args);
    if (!text.empty()) {
        platform::LogSink::Write(text);
    }
}

void WriteStampedLine(std::string_view message) {
    if (!platform::LogSink::TakesRecords()) {
        return;
    }
    std::string line;
    line.reserve(message.size() + 20);
    std::lock_guard lock(LogMutex());
    AppendStampLocked(line);
    line.append(message).append("\r\n");
    platform::LogSink::Write(line);
}

ScopedLogClock::ScopedLogClock(LogClock clock) {
    std::lock_guard lock(LogMutex());
    // Nested scopes must end in reverse order of creation, since each one puts back the clock it
    // found.
    previous_ = std::exchange(StampClock(), std::move(clock));
}

ScopedLogClock::~ScopedLogClock() {
    std::lock_guard lock(LogMutex());
    StampClock() = std::move(previous_);
}
