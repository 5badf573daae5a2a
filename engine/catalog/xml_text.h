#pragma once

#include <string>
#include <string_view>

// The engine's escaping of free texts stored as element text: '&', '"', '<', '>' and '\'' become "&amp;",
// "&quot;", "&lt;", "&gt;" and "&apos;". The whole text is escaped, whatever its length.
std::string EscapeXmlText(std::string_view text);
// The empty text for a null pointer.
std::string EscapeXmlText(const char* text);
// Appends the escaped text to out.
void AppendEscapedXmlText(std::string& out, std::string_view text);

// One pass back: each of the five references becomes its character; everything else, including an
// ampersand that starts none of them, stays as it stands.
std::string UnescapeXmlText(std::string_view text);
