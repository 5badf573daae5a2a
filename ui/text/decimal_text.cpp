/*
 * Reads a leading integer in one pass over the text: blanks, then at most one sign, then digits,
 * clamping while it accumulates.
 */
#include "ui/text/decimal_text.h"

#include <cstddef>
#include <limits>

namespace {

bool IsCSpace(char16_t unit) {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

}  // namespace

std::int64_t LeadingDecimalInteger(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsCSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;  // accumulated towards the sign, so the most negative value fits
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        const int digit = text[at] - u'0';
        if (negative) {
            // Tested before multiplying, so the arithmetic cannot overflow: from
            // -922337203685477580 a digit 8 gives exactly the minimum and a 9 saturates. A
            // saturated value stays there through further digits.
            value = value < (kMin + digit) / 10 ? kMin : value * 10 - digit;
        } else {
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
    }
    return value;
}
