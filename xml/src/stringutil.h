#pragma once

// Byte-string helpers shared by the DOM, the tree builder and the scanner.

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
