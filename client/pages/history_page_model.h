#pragma once
// The history page's rows: the installations recorded in "UpdateHistory.xml", oldest first.

#include <string>
#include <string_view>
#include <vector>

namespace client {

struct HistoryRow {
    std::u16string name;
    std::u16string version;
    std::u16string date;          // the bulletin date's first word
    std::u16string install_date;  // the installation date's first word (its date part)
};

// Empty when the document is absent or cannot be read.
std::vector<HistoryRow> ReadHistoryRows();

// The text up to the first blank after any leading blanks.
std::string FirstWord(std::string_view text);

}  // namespace client
