#include "client/pages/history_page_model.h"

#include "engine/common/text_conversion.h"
#include "engine/install/install_report.h"

namespace client {

std::vector<HistoryRow> ReadHistoryRows() {
    std::vector<HistoryEntry> entries;
    std::vector<HistoryRow> rows;
    if (ReadUpdateHistory(entries) != 1) {
        return rows;
    }
    for (const HistoryEntry& entry : entries) {
        rows.push_back({Utf8ToWide(entry.name), Utf8ToWide(entry.version),
                        Utf8ToWide(FirstWord(entry.bulletinedate)),
                        Utf8ToWide(FirstWord(entry.installdate))});
    }
    return rows;
}

std::string FirstWord(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find(' ', start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace client
