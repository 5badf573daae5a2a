/*
 * Formats the agent's log messages into a string of the exact length, then hands it to the
 * stamped-line writer.
 */
#include "agent/agent_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/common/debug_log.h"

void DebugLogW(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // Formatting walks the arguments twice and a va_list is spent after one walk, so the measuring
    // pass gets its own copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string message;
    if (length > 0) {
        // One extra char holds the terminating null that vsnprintf writes: "abc" needs 4, then is
        // cut back to 3.
        message.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(message.data(), message.size(), format, args);
        message.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    WriteStampedLine(message);
}

std::string_view BannerSeparator() {
    static const std::string line = [] {
        std::string text;
        for (int i = 0; i < 41; ++i) {
            text += "=+";
        }
        return text + "=";
    }();
    return line;
}
