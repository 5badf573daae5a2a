#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A text a constructor cannot refuse; a null text stops the program like DuplicateString.
inline const char* RequiredName(const char* text) {
    if (text == nullptr) {
        std::fputs("QXXML: assertion failed: NULL != src\n", stderr);
        std::abort();
    }
    return text;
}

// Copy of such a text.
inline std::string RequiredText(const char* text) {
    return std::string(RequiredName(text));
}
