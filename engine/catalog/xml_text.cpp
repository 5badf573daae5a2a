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

void AppendEscapedXmlText(std::string& out, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t special = text.find_first_of("&\"<>'", at);
        out.append(text.substr(at, special - at));
        if (special == std::string_view::npos) {
            return;
        }
        for (const auto& [character, reference] : kReferences) {
            if (text[special] == character) {
                out += reference;
                break;
            }
        }
        at = special + 1;
    }
}

std::string EscapeXmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedXmlText(escaped, text);
    return escaped;
}

std::string EscapeXmlText(const char* text) {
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
