#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/common/product_paths.h"
#include "engine/install/install_report.h"
#include "platform/shown_text.h"

int RunHistoryCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::cerr << "patchwell: history takes no arguments\n";
        return kExitUsage;
    }
    std::vector<HistoryEntry> entries;
    if (ReadUpdateHistory(entries) == 0) {
        std::error_code error;
        if (std::filesystem::exists(ProductPath(kUpdateHistoryFile), error)) {
            std::cerr << "patchwell: " << kUpdateHistoryFile << " cannot be read\n";
            return kExitFailed;
        }
        std::cout << "No installation recorded.\n";
        return kExitOk;
    }
    using Row = std::array<std::string, 5>;
    std::vector<Row> rows = {{"INSTALLED", "ID", "NAME", "VERSION", "KIND"}};
    for (const HistoryEntry& entry : entries) {
        rows.push_back({platform::ShownText(entry.installdate), platform::ShownText(entry.id),
                        platform::ShownText(entry.name), platform::ShownText(entry.version),
                        platform::ShownText(entry.kind)});
    }
    std::array<size_t, 5> widths{};
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        std::cout << line << "\n";
    }
    return kExitOk;
}
