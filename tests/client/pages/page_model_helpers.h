#pragma once
// What the page tests share: a temporary machine with the product key, documents written into its
// product folder, and an update list, dialogs and main window that record what the pages ask of them.

#include <string>
#include <vector>

#include "client/pages/update_page_services.h"
#include "tests/engine/common/test_machine_root.h"

namespace page_test {

// A temporary machine whose product key exists.
class PageMachine {
public:
    PageMachine();
    // Writes `text` as the product folder's document `name`.
    void WriteDocument(const char* name, const std::string& text) const;

private:
    TestMachineRoot root_;
};

// An update list that keeps the ID and NAME of each record and lets a test tick rows.
class RecordedRows : public client::UpdateRows {
public:
    struct Row {
        std::u16string id;
        std::u16string name;
        int kind = 0;
        bool ticked = false;
    };

    void BeginFill() override;
    void AddRecord(const QXElement& record) override;
    void EndFill() override;
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::u16string RowId(int row) const override { return rows.at(row).id; }
    bool RowTicked(int row) const override { return rows.at(row).ticked; }

    // Ticks the row whose ID is `id`.
    void Tick(const std::u16string& id);
    // The rows sorted by name, as a click on the name label leaves them.
    void SortByName();

    std::vector<Row> rows;
    int fills = 0;
};

// Dialogs that end as the test says and note what they were opened with.
class ScriptedDialogs : public client::ProgressDialogs {
public:
    client::DownloadDialogEnd RunDownload(int total_count) override;
    client::InstallDialogEnd RunInstall() override;

    client::DownloadDialogEnd download{1, 0, 0};
    client::InstallDialogEnd install{1, 0, 0};
    std::vector<int> download_counts;
    int installs = 0;
    // Runs inside RunInstall, to look at the engine's list while the dialog would run.
    std::function<void()> while_installing;
};

class RecordedHost : public client::PageHost {
public:
    void SetRestartPending(int resume) override {
        restart_pending = 1;
        resume_after_restart = resume;
    }
    void AfterInstallation() override { after_installation.push_back(restart_pending); }

    int restart_pending = 0;
    int resume_after_restart = 0;
    // The restart-pending flag at each after-installation call.
    std::vector<int> after_installation;
};

}  // namespace page_test
