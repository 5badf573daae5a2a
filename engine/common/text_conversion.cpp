/*
 * Converts between UTF-8 and UTF-16 with a hand-written decoder and encoder, so the result does
 * not depend on the locale. DecodeUtf8 and EncodeUtf8 walk the input one character at a time and
 * write through AppendUtf16 and AppendUtf8. Malformed input is replaced, not reported, so the
 * public functions, thin wrappers over these two, have no failure result.
 */
#include "engine/common/text_conversion.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t code_point) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<char16_t>(code_point));
        return;
    }
    // Above 0xFFFF the remaining 20 bits are split over two surrogates: U+1F600 leaves 0xF600,
    // whose top ten bits 0x3D give 0xD83D and low ten bits 0x200 give 0xDE00.
    code_point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which EncodeUtf8 ensures. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// Decodes UTF-8; each maximal malformed subpart becomes one U+FFFD.
std::u16string DecodeUtf8(std::string_view text) {
    std::u16string out;
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so this is enough room.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int length = 0;
        // Range allowed for the second byte. Lead E0 or F0 raises `low` to refuse overlong forms,
        // ED lowers `high` to refuse encoded surrogates, and F4 lowers it to refuse values above
        // U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code_point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0F;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence; one is replaced and decoding
            // resumes at the next.
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        int taken = 1;
        for (; taken < length; ++taken) {
            if (i + taken >= text.size()) {
                break;
            }
            const auto next = static_cast<unsigned char>(text[i + taken]);
            if (next < low || next > high) {
                break;
            }
            code_point = (code_point << 6) | (next & 0x3F);
            // The narrowed range applies to the second byte alone; later ones may be 80 to BF.
            low = 0x80;
            high = 0xBF;
        }
        AppendUtf16(out, taken == length ? code_point : kReplacement);
        // The byte that broke a sequence is not consumed, since it may start the next character:
        // E2 82 41 gives U+FFFD and then "A".
        i += static_cast<std::size_t>(taken);
    }
    return out;
}

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out,
                       0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Skips the low surrogate just used, which would otherwise be replaced as unpaired.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view text) {
    // The round trip repairs the text: valid UTF-8 comes back unchanged, malformed parts as
    // U+FFFD.
    return EncodeUtf8(DecodeUtf8(text));
}

std::u16string AnsiToWide(std::string_view text) {
    return DecodeUtf8(text);
}

std::string WideToAnsi(std::u16string_view text) {
    return EncodeUtf8(text);
}

std::u16string Utf8ToWide(std::string_view text) {
    return AnsiToWide(Utf8ToAnsi(text));
}
