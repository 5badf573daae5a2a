#include "notifier/text_fit.h"

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

std::u16string FitToUnits(std::u16string_view text, std::size_t units) {
    if (text.size() <= units) {
        return std::u16string(text);
    }
    std::size_t end = units;
    // The unit just inside the cut opens a pair whose second half falls outside.
    if (end > 0 && IsHighSurrogate(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(0, end));
}
