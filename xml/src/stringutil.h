#pragma once

// Byte-string helpers shared by the DOM, the tree builder and the scanner.

#include <cstddef>
#include <cstdint>
#include <cstring>

// New heap copy (new[]) of a NUL-terminated text; the caller frees it with delete[]. Aborts on a null text.
char* DuplicateString(const char* src);
// Trims in place: trailing white space (IsSpaceChar) becomes NUL, then leading blank, LF, CR, TAB and VT
// are removed by moving the rest to the front once. Aborts on a null text.
void TrimString(char* src);
// 1 for the bytes TrimString removes at the front of a text: blank, LF, CR, TAB and VT; else 0.
inline int IsLeadingTrimChar(int c) {
    constexpr unsigned long long kBytes =
        1ULL << ' ' | 1ULL << '\n' | 1ULL << '\r' | 1ULL << '\t' | 1ULL << '\v';
    return c >= 0 && c < 64 && ((kBytes >> c) & 1U) != 0 ? 1 : 0;
}
// 1 for the bytes 9 to 13 and 32, else 0; bytes from 128 on are never white space.
inline int IsSpaceChar(int c) {
    const signed char byte = static_cast<signed char>(c);
    return (byte >= 9 && byte <= 13) || byte == 32 ? 1 : 0;
}
// 1 for ASCII digits and letters, else 0.
int IsAlnumChar(int c);
// Whether the first length bytes of a and b are the same; short runs, such as names, are compared inline.
inline bool SameBytes(const char* a, const char* b, size_t length) {
    if (length >= 8) {
        if (length > 16) {
            return std::memcmp(a, b, length) == 0;
        }
        std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + length - 8, 8);
        std::memcpy(&b1, b + length - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (length >= 4) {
        std::uint32_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + length - 4, 4);
        std::memcpy(&b1, b + length - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
