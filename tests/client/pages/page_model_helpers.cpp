#include "tests/client/pages/page_model_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/settings/registry.h"
#include "platform/registry_store.h"

namespace page_test {

PageMachine::PageMachine() {
    long status = -1;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    EXPECT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    EXPECT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
    std::filesystem::create_directories(ProductPath(""));
}

void PageMachine::WriteDocument(const char* name, const std::string& text) const {
    std::ofstream(ProductPath(name), std::ios::binary) << text;
}

void RecordedRows::BeginFill() {
    rows.clear();
    ++fills;
}

void RecordedRows::AddRecord(const QXElement& record) {
    rows.push_back({Utf8ToWide(client::RecordText(record, "ID")),
                    Utf8ToWide(client::RecordText(record, "NAME")),
                    std::atoi(client::RecordText(record, "KIND").c_str())});
}

void RecordedRows::EndFill() {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.kind < b.kind; });
}

void RecordedRows::Tick(const std::u16string& id) {
    for (Row& row : rows) {
        if (row.id == id) {
            row.ticked = true;
            return;
        }
    }
    ADD_FAILURE() << "no row " << WideToAnsi(id);
}

void RecordedRows::SortByName() {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
}

client::DownloadDialogEnd ScriptedDialogs::RunDownload(int total_count) {
    download_counts.push_back(total_count);
    return download;
}

client::InstallDialogEnd ScriptedDialogs::RunInstall() {
    ++installs;
    if (while_installing) {
        while_installing();
    }
    return install;
}

}  // namespace page_test
