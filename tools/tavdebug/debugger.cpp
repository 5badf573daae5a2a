/*
 * Parses and answers single debugger commands over a 64 KB memory segment held elsewhere. Execute
 * picks the command by its first letter and passes the rest of the line to Search or Dump, which
 * take it apart word by word with the small parsers above them. Those parsers return nullopt for
 * malformed input, which becomes the error answer. Between commands the object keeps only the
 * place where the next dump continues and the request to quit.
 */
#include "debugger.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kDefaultDumpLength = 0x80;
constexpr size_t kBytesPerLine = 16;

// A comma separates words just as a blank does, so "44,69" and "44 69" read alike.
void SkipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == ',')) {
        text.remove_prefix(1);
    }
}

// Takes the next word and shortens the caller's view by it: "f000:0 lffff" gives "f000:0" and
// leaves " lffff". An empty result means that nothing was left. The word points into the caller's
// text, which must stay alive while the word is used.
std::string_view TakeWord(std::string_view& text) {
    SkipBlanks(text);
    size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',') {
        ++end;
    }
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

std::optional<uint32_t> ParseHex(std::string_view text, uint32_t limit) {
    // Eight hex digits are the most that fit 32 bits.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Comparing `end` with the end of the text refuses trailing characters: from_chars alone would
    // read "12G4" as 0x12.
    if (error != std::errc() || end != text.data() + text.size() || value > limit) {
        return std::nullopt;
    }
    return value;
}

// "F000:1234" or "1234": the offset in the F000 segment.
std::optional<uint32_t> ParseAddress(std::string_view word) {
    const size_t colon = word.find(':');
    if (colon != std::string_view::npos) {
        auto segment = ParseHex(word.substr(0, colon), 0xFFFF);
        if (!segment || *segment != kBiosSegment) {
            return std::nullopt;
        }
        word.remove_prefix(colon + 1);
    }
    return ParseHex(word, 0xFFFF);
}

// "lLENGTH" or an end offset (inclusive): the number of bytes from `start`.
std::optional<uint32_t> ParseRange(std::string_view word, uint32_t start) {
    if (!word.empty() && (word.front() == 'l' || word.front() == 'L')) {
        auto length = ParseHex(word.substr(1), 0x10000);
        // The range has to end within the segment; a longer one is refused, not cut short.
        if (!length || start + *length > kSegmentSize) {
            return std::nullopt;
        }
        return *length;
    }
    auto end = ParseAddress(word);
    if (!end || *end < start) {
        return std::nullopt;
    }
    // Both ends count, so 1234 to 1237 is 4 bytes.
    return *end - start + 1;
}

// Quoted texts and hex bytes.
std::optional<std::vector<uint8_t>> ParseList(std::string_view text) {
    std::vector<uint8_t> bytes;
    for (SkipBlanks(text); !text.empty(); SkipBlanks(text)) {
        const char quote = text.front();
        // Quoted text is handled before TakeWord, which would split it at blanks and commas. It
        // ends at the same kind of quote it began with, so "it's" between double quotes works.
        if (quote == '"' || quote == '\'') {
            const size_t close = text.find(quote, 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            for (char c : text.substr(1, close - 1)) {
                bytes.push_back(static_cast<uint8_t>(c));
            }
            text.remove_prefix(close + 1);
            continue;
        }
        auto value = ParseHex(TakeWord(text), 0xFF);
        if (!value) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(*value));
    }
    // An empty pattern would match at every offset, so it counts as malformed.
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

std::string AddressText(uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(kBiosSegment), offset);
    return text;
}

}  // namespace

// The letter may be in either case and needs no blank after it. A blank line, `q` and a search
// without a match all give an empty answer, so a caller has to ask QuitRequested to notice the
// end.
std::string Debugger::Execute(std::string_view command) {
    SkipBlanks(command);
    if (command.empty()) {
        return {};
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(command.front())));
    command.remove_prefix(1);
    switch (letter) {
        case 'q':
            quit_ = true;
            return {};
        case 's':
            return Search(command);
        case 'd':
            return Dump(command);
        default:
            return Error();
    }
}

std::string Debugger::Search(std::string_view arguments) {
    auto start = ParseAddress(TakeWord(arguments));
    if (!start) {
        return Error();
    }
    // The order matters: each TakeWord moves `arguments` forward, so the address and the range
    // must be taken before the remainder is read as the list.
    auto length = ParseRange(TakeWord(arguments), *start);
    auto pattern = ParseList(arguments);
    if (!length || !pattern) {
        return Error();
    }
    std::string answer;
    const size_t end = *start + *length;
    // A match must lie wholly inside the range. The offset advances by one, so overlapping matches
    // count: 41 41 is found twice in 41 41 41.
    for (size_t offset = *start; offset + pattern->size() <= end; ++offset) {
        if (std::equal(pattern->begin(), pattern->end(), segment_.begin() + static_cast<ptrdiff_t>(offset))) {
            answer += AddressText(static_cast<uint32_t>(offset)) + line_end_;
        }
    }
    return answer;
}

std::string Debugger::Dump(std::string_view arguments) {
    // Without an address the dump goes on where the previous one stopped, at first from offset 0.
    uint32_t from = next_dump_;
    uint32_t length = kDefaultDumpLength;
    if (std::string_view word = TakeWord(arguments); !word.empty()) {
        auto address = ParseAddress(word);
        if (!address) {
            return Error();
        }
        from = *address;
        if (std::string_view range = TakeWord(arguments); !range.empty()) {
            auto parsed = ParseRange(range, from);
            if (!parsed) {
                return Error();
            }
            length = *parsed;
        }
    }
    // Reached by a plain `d` after a dump that ran to the end of the segment.
    if (from >= kSegmentSize) {
        return Error();
    }
    const uint32_t last = std::min<uint32_t>(from + length, kSegmentSize) - 1;
    next_dump_ = last + 1;

    std::string answer;
    for (uint32_t line_start = from & ~0xFu; line_start <= last; line_start += kBytesPerLine) {
        std::string line = AddressText(line_start) + "  ";
        std::string characters;
        for (uint32_t i = 0; i < kBytesPerLine; ++i) {
            const uint32_t offset = line_start + i;
            const bool shown = offset >= from && offset <= last;
            if (shown) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(segment_[offset]));
                line += hex;
                const uint8_t byte = segment_[offset];
                characters += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
            } else {
                // Places outside the range are filled with blanks to keep the columns fixed: 9
                // characters of address, 2 blanks, 16 times 3 for the bytes and 2 blanks put the
                // text at column 61.
                line += "  ";
                characters += ' ';
            }
            const bool next_shown = offset + 1 >= from && offset + 1 <= last;
            // The dash joins the eighth and ninth byte only when both are shown.
            line += (i == 7 && shown && next_shown) ? '-' : ' ';
        }
        line += "  " + characters;
        answer += line + line_end_;
    }
    return answer;
}
