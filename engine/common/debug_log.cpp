/*
 * Formats printf-style messages and hands them to the platform sink, either as stamped lines or as
 * raw text. Stamped lines are built and written under one mutex, which also guards the replaceable
 * clock; raw text bypasses both. The mutex is not recursive, so a stamp clock must not itself
 * write a stamped line.
 */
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

std::string FormatV(const char* format, va_list args) {
    if (format == nullptr) {
        return {};
    }
    // Measuring uses up the argument list it is given, so it works on a copy and `args` stays
    // fresh for the real formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return {};
    }
    // The extra byte holds the NUL that vsnprintf writes; the resize below cuts it off again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Builds and writes the line; the caller holds LogMutex().
void WriteLineLocked(std::string_view message) {
    const LogClockTime now = StampClock() ? StampClock()() : LocalLogClockTime();
    char stamp[128];
    std::snprintf(stamp, sizeof stamp, "%.2d:%.02d:%.02d.%.03d", now.hour, now.minute, now.second,
                  now.millisecond);
    std::string line;
    line.reserve(message.size() + 20);
    line.append("[").append(stamp).append("] ").append(message).append("\r\n");
    platform::LogSink::Write(line);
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
    std::lock_guard lock(LogMutex());
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    WriteLineLocked(message);
}

void DebugTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    if (!text.empty()) {
        platform::LogSink::Write(text);
    }
}

void WriteStampedLine(std::string_view message) {
    std::lock_guard lock(LogMutex());
    WriteLineLocked(message);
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
