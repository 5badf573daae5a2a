#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "memory_segment.h"

// The line-oriented memory debugger over the F000 segment. Commands:
//   s ADDRESS RANGE LIST   search; prints "F000:XXXX" for every match
//   d [ADDRESS [RANGE]]    dump (128 bytes by default): address, 16 bytes in hex, the characters from
//                          column 61
//   q                      quit
// ADDRESS is "F000:OFFSET" or "OFFSET" (hex), RANGE "lLENGTH" or an end offset, LIST quoted texts and hex
// bytes. Anything else answers "^ Error".
class Debugger {
public:
    Debugger(const Segment& segment, std::string line_end)
        : segment_(segment), line_end_(std::move(line_end)) {}

    // The answer to one command line (its CR already removed).
    std::string Execute(std::string_view command);
    bool QuitRequested() const { return quit_; }

private:
    std::string Search(std::string_view arguments);
    std::string Dump(std::string_view arguments);
    std::string Error() const { return "^ Error" + line_end_; }

    const Segment& segment_;
    std::string line_end_;
    uint32_t next_dump_ = 0;
    bool quit_ = false;
};
