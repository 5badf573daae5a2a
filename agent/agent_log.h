#pragma once

#include <string_view>

// The agent's logger: a printf-style message written as one stamped line, with the same sink, form and
// lock as DebugLog.
void DebugLogW(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The separator line of the start and stop banners: "=+" 41 times and one "=".
std::string_view BannerSeparator();
