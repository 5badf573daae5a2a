/*
 * Reads a kind and a number from the notifier's arguments. They are joined into one line and split
 * again, so a single argument "NEWUPDATE 10" reads the same as two. The first recognised keyword
 * ends the search.
 */
#include "notifier/notifier_command_line.h"

#include <climits>
#include <cstddef>
#include <string_view>

#include "engine/common/notify_kind.h"

namespace {

int KindOfKeyword(std::string_view piece) {
    // Tries the kinds as consecutive integers, so one numbered outside these two bounds would not
    // be found.
    for (int kind = kNotifyEulaCheck; kind <= kNotifyDownloadComplete; ++kind) {
        if (piece == KindKeyword(kind)) {
            return kind;
        }
    }
    return 0;
}

// The decimal number at the start of `piece` (an optional sign, then digits), clamped to int; 0 when it
// starts with no digit.
int LeadingNumber(std::string_view piece) {
    std::size_t at = 0;
    bool negative = false;
    if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) {
        negative = piece[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < piece.size() && piece[at] >= '0' && piece[at] <= '9'; ++at) {
        value = value * 10 + (piece[at] - '0');
        // Capping at 2147483648 after each digit keeps long numbers from overflowing, yet lets
        // "-2147483648" through exactly. Without a minus sign the cap becomes INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

NotifierRequest ParseNotifierCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += arguments[i];
        line += ' ';
    }
    // The pieces are views, so line must stay unchanged while they are read.
    const std::vector<std::string_view> pieces = SplitAtBlanks(line);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int kind = KindOfKeyword(pieces[i]);
        if (kind == 0) {
            continue;
        }
        NotifierRequest request;
        request.kind = kind;
        // "RESET 1" gives 1; a keyword at the end of the line leaves the number at 0.
        if ((kind == kNotifyNewUpdate || kind == kNotifyReset) && i + 1 < pieces.size()) {
            request.number = LeadingNumber(pieces[i + 1]);
        }
        return request;
    }
    return {};
}
