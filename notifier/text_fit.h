#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The notification area's fields, in UTF-16 units without the terminator.
inline constexpr std::size_t kTrayTipUnits = 127;
inline constexpr std::size_t kTrayTitleUnits = 63;
inline constexpr std::size_t kTrayTextUnits = 255;

// `text` cut to at most `units` UTF-16 units at a character boundary: a surrogate pair that does not fit
// is left out whole.
std::u16string FitToUnits(std::u16string_view text, std::size_t units);
