#pragma once

#include <cstdint>
#include <string_view>

// A decimal integer at the start of a UTF-16 text, as the C library reads one: leading white space
// skipped, an optional sign, then the digits up to the first other character. No digits give 0; values
// beyond 64 bits saturate instead of wrapping.
std::int64_t LeadingDecimalInteger(std::u16string_view text);
