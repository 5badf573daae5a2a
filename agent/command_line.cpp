/*
 * Turns the option text into settings by cutting it at each '-' and matching a letter and colon at
 * the start of each piece. "-T:50 -U:x" gives an empty piece, "T:50 " and "U:x"; unknown pieces
 * are dropped without an error. When an accepted option is repeated, the last one wins.
 */
#include "agent/command_line.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "engine/common/text_conversion.h"

namespace {

bool HasPrefix(std::string_view piece, char letter) {
    // `letter` has to be upper case, as only the piece is folded. The cast matters because toupper
    // is undefined for negative char values.
    return piece.size() >= 2 && std::toupper(static_cast<unsigned char>(piece[0])) == letter &&
           piece[1] == ':';
}

// Leading blanks, an optional '+', then decimal digits up to the first other character; 0 without
// digits. Values beyond INT_MAX saturate.
int ReadWaitValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    // A '-' never reaches here: it separates the options.
    if (at < text.size() && text[at] == '+') {
        ++at;
    }
    // The value is at most INT_MAX before each step, so ten times that plus a digit still fits 64
    // bits.
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

}  // namespace

AgentCommandLine ParseAgentCommandLine(std::string_view text) {
    AgentCommandLine options;
    while (!text.empty()) {
        const std::size_t dash = text.find('-');
        const std::string_view piece = text.substr(0, dash);
        text = dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);
        if (piece.empty()) {
            continue;
        }
        if (HasPrefix(piece, 'T')) {
            options.wait = ReadWaitValue(piece.substr(2));
            // Tells "T:0" apart from no "T:" option, since both leave the wait at 0.
            options.wait_option = 1;
        } else if (HasPrefix(piece, 'M') || HasPrefix(piece, 'L')) {
            // Accepted and ignored.
        } else if (HasPrefix(piece, 'U')) {
            const std::string_view url = piece.substr(2);
            // The limit counts UTF-16 units, although the URL is stored as the bytes given. A
            // refused URL leaves an earlier accepted one in place.
            if (Utf8ToWide(url).size() <= kMaxServiceUrlUnits) {
                options.url.assign(url);
            }
        }
    }
    return options;
}

std::string JoinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}
