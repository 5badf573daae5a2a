/*
 * Cuts a Windows command line into its arguments, treating the program name apart because
 * backslashes and doubled quotes have no special meaning there. AppendArguments does the rest for
 * both public functions: it takes one argument at a time off the front of the text until nothing
 * but blanks is left.
 */
#include "engine/install/command_line.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
}

void AppendArguments(std::string_view text, std::vector<std::string>& argv) {
    SkipBlanks(text);
    while (!text.empty()) {
        std::string argument;
        bool quoted = false;
        std::size_t backslashes = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            // Backslashes are only counted until the next character shows whether they belong to a
            // quote. Three before a quote give 3 / 2 = 1 backslash and, 3 being odd, a literal
            // quote.
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.push_back('"');
                } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    argument.push_back('"');
                    // Skips the second quote of the pair; quoting stays open.
                    ++i;
                } else {
                    quoted = !quoted;
                }
                backslashes = 0;
                continue;
            }
            argument.append(backslashes, '\\');
            backslashes = 0;
            if (IsBlank(c) && !quoted) {
                break;
            }
            argument.push_back(c);
        }
        argument.append(backslashes, '\\');
        argv.push_back(std::move(argument));
        // The scan stops on the blank, not after it. Each turn starts on a non-blank, so at least
        // one character is consumed and the loop ends.
        text.remove_prefix(i);
        SkipBlanks(text);
    }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
    std::vector<std::string> argv;
    std::string_view rest = command_line;
    SkipBlanks(rest);
    if (rest.empty()) {
        return argv;
    }
    if (rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        argv.emplace_back(
            rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        // Text right behind the closing quote starts the next argument: "a b"c gives a b and then
        // c. Without a closing quote the program name takes all that is left.
        rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    } else {
        std::size_t end = 0;
        while (end < rest.size() && !IsBlank(rest[end])) {
            ++end;
        }
        argv.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    AppendArguments(rest, argv);
    return argv;
}

std::vector<std::string> SplitCommandArguments(std::string_view arguments) {
    std::vector<std::string> argv;
    AppendArguments(arguments, argv);
    return argv;
}
