/*
 * Escapes and unescapes text through one shared table, so unescaping an escaped text gives back
 * the original. Both directions build a new string in a single pass from left to right and never
 * look again at what they have written.
 */
#include "engine/catalog/xml_text.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<char, std::string_view>, 5> kReferences = {{
    {'&', "&amp;"},
    {'"', "&quot;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'\'', "&apos;"},
}};

}  // namespace

std::string EscapeXmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        bool replaced = false;
        for (const auto& [character, reference] : kReferences) {
            if (c == character) {
                escaped += reference;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            escaped += c;
        }
    }
    return escaped;
}

std::string EscapeXmlText(const char* text) {
    // The null test must come first, because building a string_view from a null pointer is
    // undefined.
    return text == nullptr ? std::string() : EscapeXmlText(std::string_view(text));
}

std::string UnescapeXmlText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [character, reference] : kReferences) {
                if (text.substr(at).starts_with(reference)) {
                    plain += character;
                    // Stepping over the whole reference keeps the produced character out of
                    // further matching: "&amp;lt;" becomes "&lt;", not "<".
                    at += reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            plain += text[at];
            ++at;
        }
    }
    return plain;
}
