#pragma once

#include <string>
#include <vector>

// What a notifier's command line asks for: the kind of its keyword (0 when it has none) and the number
// that follows "NEWUPDATE" or "RESET" (0 when missing or not a number).
struct NotifierRequest {
    int kind = 0;
    int number = 0;
};

// Reads the arguments after the program's own path (argv[0], skipped whole even when it holds blanks)
// as one line split at blanks: the first piece that is exactly one of the keywords (case included)
// decides the kind.
NotifierRequest ParseNotifierCommandLine(const std::vector<std::string>& arguments);
