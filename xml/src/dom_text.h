#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Copy of a text a constructor cannot refuse; a null text stops the program like DuplicateString.
inline std::string RequiredText(const char* text) {
    if (text == nullptr) {
        std::fputs("QXXML: assertion failed: NULL != src\n", stderr);
        std::abort();
    }
    return std::string(text);
}
