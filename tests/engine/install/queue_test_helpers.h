#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/item_list.h"
#include "engine/install/install_progress.h"
#include "engine/install/install_session.h"
#include "engine/inventory/machine_info.h"
#include "tests/engine/install/install_test_helpers.h"
#include "tests/engine/install/signing_helpers.h"

// A machine with the product key, a trusted signer, test mode on and an item list in arrival order.
class InstallQueueTest : public MachineRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Appends a selected item with these commands.
    UpdateItem& AddItem(const std::string& id, bool independent, std::vector<UpdateCommand> commands);
    // A signed copy of the reporting program as Archives/<id>/<file>.
    void AddProgram(const std::string& id, const std::string& file);
    // A DownloadedCatalog.xml Item for each listed item.
    void WriteDownloadedCatalog();

    std::unique_ptr<InstallSession> MakeSession(
        std::function<void(QueuePoint point, const std::string& item_id)> at_point = nullptr);
    // Value names of the queue in enumeration order, and the strings of each.
    std::vector<std::string> QueueNames();
    std::vector<std::string> QueueStrings(const std::string& name);
    // The first argument of every run of the reporting program.
    std::vector<std::string> ProgramRuns();
    std::vector<std::string> HistoryIds();

    static UpdateCommand Run(const std::string& program, const std::string& options = "");
    static UpdateCommand Reset();

    MXSortedPtrList list_{[](const UpdateItem&, const UpdateItem&) { return 0; }};
    MachineInfo machine_;
    InstallProgress progress_;
    std::vector<std::string> messages_;
    std::filesystem::path report_;
    std::unique_ptr<TestSigner> signer_;
};
