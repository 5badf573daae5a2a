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

// Index + 1 into kReferences of each byte that is replaced, else 0.
constexpr std::array<unsigned char, 256> kReferenceOf = [] {
    std::array<unsigned char, 256> table{};
    for (size_t i = 0; i < kReferences.size(); ++i) {
        table[static_cast<unsigned char>(kReferences[i].first)] = static_cast<unsigned char>(i + 1);
    }
    return table;
}();

}  // namespace

void AppendEscapedXmlText(std::string& out, std::string_view text) {
    size_t run = 0;  // start of the bytes not yet appended
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char reference = kReferenceOf[static_cast<unsigned char>(text[at])];
        if (reference != 0) {
            out.append(text.data() + run, at - run);
            out += kReferences[reference - 1].second;
            run = at + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
}

std::string EscapeXmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedXmlText(escaped, text);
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
