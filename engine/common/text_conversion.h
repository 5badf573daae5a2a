#pragma once

#include <string>
#include <string_view>

// Conversions between UTF-8, the ANSI code page and UTF-16. The ANSI code page is UTF-8 here, so the
// narrow forms differ only in how they treat malformed input: every malformed UTF-8 sequence and every
// unpaired UTF-16 surrogate becomes U+FFFD. Embedded NULs are converted like any other character.

// UTF-8 to the ANSI code page through UTF-16. The Windows form's size result is Utf8ToAnsi(t).size() + 1.
std::string Utf8ToAnsi(std::string_view text);

// ANSI text to UTF-16.
std::u16string AnsiToWide(std::string_view text);

// UTF-16 to the ANSI code page; empty for an empty text.
std::string WideToAnsi(std::u16string_view text);

// UTF-8 to UTF-16 by way of the ANSI code page.
std::u16string Utf8ToWide(std::string_view text);
