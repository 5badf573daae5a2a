#include "tests/engine/install/queue_test_helpers.h"

#include <stdlib.h>

#include <sstream>

#include "engine/common/product_paths.h"
#include "engine/common/test_mode.h"
#include "engine/common/text_conversion.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/install/code_signature_check.h"
#include "engine/install/install_report.h"
#include "engine/settings/registry.h"

void InstallQueueTest::SetUp() {
    MachineRootTest::SetUp();
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
    ProcessTestMode().SetTestFlag(true);
    report_ = root_ / "runs.txt";
    // Started programs inherit this variable and learn from it where to write, which is how
    // ProgramRuns() finds their output.
    ASSERT_EQ(setenv("PATCHWELL_REPORT_FILE", report_.c_str(), 1), 0);
    signer_ = std::make_unique<TestSigner>(TestSigner::Create("Queue Test CA"));
    std::filesystem::create_directories(ProductTrustStore());
    // The CA certificate has to be in the trust store of this test's root, or the programs signed
    // by AddProgram would not verify.
    signer_->TrustIn(ProductTrustStore());
    std::filesystem::create_directories(ProductPath("Downloads"));
}

void InstallQueueTest::TearDown() {
    unsetenv("PATCHWELL_REPORT_FILE");
    ProcessTestMode().Reset();
    MachineRootTest::TearDown();
}

// Fills in an item that is already selected and downloaded, so a test need give no more than its
// id, independence and commands. The reference is taken before the move, as item must not be used
// once the list has it. It becomes invalid when the list deletes its items.
UpdateItem& InstallQueueTest::AddItem(const std::string& id, bool independent,
                                      std::vector<UpdateCommand> commands) {
    auto item = std::make_unique<UpdateItem>();
    item->id = id;
    item->name = "Name of " + id;
    item->version = "1.0";
    item->kind = "5";
    item->msgkind = "1";
    item->autoinstall = "1";
    item->independentinstall = independent ? "1" : "0";
    item->selected = 1;
    item->downloaded = 1;
    item->commands = std::move(commands);
    UpdateItem& added = *item;
    list_.Append(std::move(item));
    return added;
}

void InstallQueueTest::AddProgram(const std::string& id, const std::string& file) {
    const std::filesystem::path path = ArchiveFolder(id) / file;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(PATCHWELL_ARGV_REPORTER, path,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // Signing comes after the copy because the signature covers the file's bytes; a later
    // overwrite would need a new one.
    signer_->Sign(path);
}

void InstallQueueTest::WriteDownloadedCatalog() {
    DownloadedCatalogxml(list_);
}

std::unique_ptr<InstallSession> InstallQueueTest::MakeSession(
    std::function<void(QueuePoint point, const std::string& item_id)> at_point) {
    InstallEnvironment environment;
    environment.at_point = std::move(at_point);
    environment.item_list = &list_;
    environment.machine = &machine_;
    environment.progress = &progress_;
    environment.show_message = [this](std::string_view text) { messages_.emplace_back(text); };
    return std::make_unique<InstallSession>(std::move(environment));
}

std::vector<std::string> InstallQueueTest::QueueNames() {
    std::vector<std::string> names;
    CRegistry key;
    // CRegistry reports failure as 0 and success as 1, the reverse of the RegistryStore calls,
    // where 0 is success. A missing key gives an empty list.
    if (key.Open(kSerializedKeyPath) == 0) {
        return names;
    }
    std::string name;
    for (uint32_t i = 0; key.EnumValueName(i, name) == 1; ++i) {
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> InstallQueueTest::QueueStrings(const std::string& name) {
    std::vector<std::string> strings;
    auto store = OpenStore();
    platform::RegistryStore::KeyId key = 0;
    if (!store || store->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, key) != 0) {
        return strings;
    }
    platform::RegistryValue value;
    if (store->QueryValue(key, name, value) != 0) {
        return strings;
    }
    const std::u16string units = platform::DecodeRegistryUnits(value.data);
    // Splits the value at its NUL units. "AB\0C\0" gives "AB" and "C"; two NULs in a row add an
    // empty string. When the last string has no NUL, end is npos, substr takes the rest and the
    // loop stops.
    std::size_t start = 0;
    while (start < units.size()) {
        const std::size_t end = units.find(u'\0', start);
        strings.push_back(WideToAnsi(units.substr(start, end - start)));
        if (end == std::u16string::npos) {
            break;
        }
        start = end + 1;
    }
    return strings;
}

std::vector<std::string> InstallQueueTest::ProgramRuns() {
    std::vector<std::string> runs;
    std::istringstream in(ReadWholeFile(report_));
    std::string line;
    // True between a "run" line and its first argument. The lines "run", "arg T1", "arg /q", "cwd
    // /x" yield "T1", and a run without arguments stays in the result as an empty string, so the
    // count of runs is still right.
    bool want_first = false;
    while (std::getline(in, line)) {
        if (line == "run") {
            runs.emplace_back();
            want_first = true;
        } else if (want_first && line.rfind("arg ", 0) == 0) {
            runs.back() = line.substr(4);
            want_first = false;
        } else if (line.rfind("cwd ", 0) == 0) {
            want_first = false;
        }
    }
    return runs;
}

std::vector<std::string> InstallQueueTest::HistoryIds() {
    std::vector<HistoryEntry> entries;
    ReadUpdateHistory(entries);
    std::vector<std::string> ids;
    for (const HistoryEntry& entry : entries) {
        ids.push_back(entry.id);
    }
    return ids;
}

// The program name is relative to the item's archive folder, where AddProgram puts the file of
// that name.
UpdateCommand InstallQueueTest::Run(const std::string& program, const std::string& options) {
    UpdateCommand command;
    command.command = "GENERAL_EXECUTION";
    command.args[0] = program;
    command.args[1] = options;
    return command;
}

UpdateCommand InstallQueueTest::Reset() {
    UpdateCommand command;
    command.command = "RESET";
    return command;
}
