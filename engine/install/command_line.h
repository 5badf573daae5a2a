#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splitting of a Windows command line into argv, by the rules Windows programs apply to their own
// command line:
//   - the program name (first token) ends at the next blank, or, when it starts with '"', at the next
//     '"' (no escapes in it);
//   - later arguments are separated by blanks and tabs outside double quotes; 2n backslashes before a
//     '"' give n backslashes and the quote opens or closes quoting, 2n+1 give n backslashes and a literal
//     '"'; other backslashes are literal; "" inside quotes is a literal '"'; "" alone is an empty argument.
// The text is UTF-8; only ASCII characters have a meaning.

// The whole command line, program name first; blanks before the program name are skipped.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// Arguments only (the program name rule does not apply), such as the options handed to a program.
std::vector<std::string> SplitCommandArguments(std::string_view arguments);
