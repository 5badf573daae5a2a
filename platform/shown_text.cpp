#include "platform/shown_text.h"

namespace platform {

namespace {

std::string Shown(std::string_view text, bool keep_lines) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool line_end = byte == '\n' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (keep_lines && (byte == '\t' || line_end)) {
            shown += text[i];
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: CSI and the other 8-bit controls.
            shown += '?';
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace

std::string ShownText(std::string_view text) {
    return Shown(text, false);
}

std::string ShownLines(std::string_view text) {
    return Shown(text, true);
}

}  // namespace platform
