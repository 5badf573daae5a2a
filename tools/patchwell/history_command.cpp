#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/common/product_paths.h"
#include "engine/install/install_report.h"
#include "platform/shown_text.h"
#include "text_table.h"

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
    PrintTextTable(rows, std::cout);
    return kExitOk;
}
