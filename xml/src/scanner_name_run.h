#pragma once

// Length of the run of tag-name bytes (event classes EvNameChar and EvHyphen) at the start of a block.

#include <array>
#include <cstddef>

#include "scanner_classifier.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scanner_detail {

constexpr std::array<bool, 256> BuildTagNameBytes() {
    std::array<bool, 256> bytes{};
    for (size_t byte = 0; byte < bytes.size(); ++byte) {
        const EventClass event = ClassifyByte(static_cast<unsigned char>(byte));
        bytes[byte] = event == EventClass::EvNameChar || event == EventClass::EvHyphen;
    }
    return bytes;
}

inline constexpr std::array<bool, 256> kTagNameBytes = BuildTagNameBytes();

#if defined(__SSE2__)
// Bit i set when byte i of the 16 is a tag-name byte: "-", ".", "0" to ":", "_" and ASCII letters.
inline unsigned TagNameMask(__m128i bytes) {
    const auto inRange = [](__m128i value, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(value, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(value, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));  // upper case onto lower case
    const __m128i name =
        _mm_or_si128(_mm_or_si128(inRange(folded, 'a', 'z'), inRange(bytes, '0', ':')),
                     _mm_or_si128(inRange(bytes, '-', '.'), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'))));
    return static_cast<unsigned>(_mm_movemask_epi8(name));
}
#endif

}  // namespace scanner_detail

inline size_t TagNameRunLength(const char* data, size_t size) {
    size_t length = 0;
#if defined(__SSE2__)
    while (length + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + length));
        const unsigned outside = ~scanner_detail::TagNameMask(bytes) & 0xFFFFU;
        if (outside != 0) {
            return length + static_cast<size_t>(__builtin_ctz(outside));
        }
        length += 16;
    }
#endif
    while (length < size && scanner_detail::kTagNameBytes[static_cast<unsigned char>(data[length])]) {
        ++length;
    }
    return length;
}
