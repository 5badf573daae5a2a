#pragma once

#include <string>
#include <string_view>

// The agent's options: pieces separated by '-', each starting with "T:", "U:", "M:" or "L:" (any case).
struct AgentCommandLine {
    // "T:": milliseconds; 0 without the option or without digits.
    int wait = 0;
    // 1 when a "T:" option was given.
    int wait_option = 0;
    // "U:": the rest of its piece, blanks included.
    std::string url;
};

// The longest "U:" value kept, in UTF-16 units; a longer one is refused (the option is ignored).
inline constexpr std::size_t kMaxServiceUrlUnits = 259;

AgentCommandLine ParseAgentCommandLine(std::string_view text);

// The command-line text of a program's arguments (without the program name): the arguments joined by
// single blanks.
std::string JoinArguments(int argc, const char* const* argv);
