/*
 * Copies and trims NUL-terminated text, aborting on null before reading it, and classifies bytes
 * without consulting the locale.
 */
#include "stringutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void RequireText(const char* src) {
    if (src == nullptr) {
        std::fprintf(stderr, "stringutil.cpp: assertion failed: NULL != src\n");
        std::abort();
    }
}

}  // namespace

char* DuplicateString(const char* src) {
    RequireText(src);
    const size_t length = std::strlen(src);
    // The () zero-fills the array, which supplies the NUL that memcpy leaves out.
    char* copy = new char[length + 1]();
    std::memcpy(copy, src, length);
    return copy;
}

void TrimString(char* src) {
    RequireText(src);
    size_t length = std::strlen(src);
    while (length > 0 && IsSpaceChar(static_cast<unsigned char>(src[length - 1]))) {
        src[--length] = '\0';
    }
    size_t lead = 0;
    while (lead < length && IsLeadingTrimChar(static_cast<unsigned char>(src[lead])) != 0) {
        ++lead;
    }
    if (lead > 0) {
        // The extra byte carries the NUL: for two blanks and "ab", lead is 2, length 4, and 3
        // bytes move.
        std::memmove(src, src + lead, length - lead + 1);
    }
}

int IsAlnumChar(int c) {
    // Bytes from 128 on turn negative here and fail all three ranges.
    const signed char byte = static_cast<signed char>(c);
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ? 1
                                                                                                        : 0;
}
