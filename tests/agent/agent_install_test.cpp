#include "agent/agent_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent/agent_catalog.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/download/package_name.h"
#include "engine/install/install_report.h"
#include "engine/settings/registry.h"
#include "platform/log_sink.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;
using agent::AgentInstaller;
using agent::InstallNext;

namespace {

// The default program does not exist, so executing it yields 0. The pass tests still expect such
// commands to be recorded and their items finished, so no real program is needed.
UpdateCommand Command(const std::string& keyword, const std::string& arg1 = "missing.exe") {
    UpdateCommand command;
    command.command = keyword;
    command.args[0] = arg1;
    return command;
}

UpdateCommand Reset() {
    return Command("RESET", "now");
}

class AgentInstallTest : public testing::Test {
protected:
    // The store is opened directly so that tests can plant raw values the installer would not
    // write itself. The product key and both package folders must exist before an installer is
    // made.
    void SetUp() override {
        long status = 0;
        store_ = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
        // A fatal check, because the next lines dereference the store.
        ASSERT_NE(store_, nullptr);
        platform::RegistryStore::KeyId key = 0;
        ASSERT_EQ(store_->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
        fs::create_directories(DownloadsFolder());
        fs::create_directories(ArchivesFolder());
    }

    // The list owns the item; the returned reference is good until items_.DeleteAll(). Every item
    // gets the same kind and autoinstall value, and the expected value names count on the list
    // keeping the order of adding.
    UpdateItem& AddItem(const std::string& id, std::vector<UpdateCommand> commands, bool independent = false,
                        bool downloaded = true) {
        auto item = std::make_unique<UpdateItem>();
        item->id = id;
        item->name = "Name of " + id;
        item->kind = "5";
        item->autoinstall = "1";
        item->independentinstall = independent ? "1" : "0";
        item->downloaded = downloaded ? 1 : 0;
        item->commands = std::move(commands);
        // Taken before the move below, after which the local pointer is null.
        UpdateItem& added = *item;
        items_.Append(std::move(item));
        return added;
    }

    // The environment points at the fixture's list and machine, and both callbacks capture the
    // fixture, so the installer must not outlive the test. BeginInstallation is called here, which
    // means every test gets an installer ready to queue and step.
    std::unique_ptr<AgentInstaller> MakeInstaller(bool real_mode = false) {
        agent::AgentInstallEnvironment environment;
        environment.items = &items_;
        environment.machine = &machine_;
        environment.real_mode = real_mode;
        environment.send_report = [this](const std::string& id) { reported_.push_back(id); };
        // Field 0 of the event is the command keyword, so an entry in ran_ reads like "X0:RESET".
        environment.on_command = [this](const QueuedCommandEvent& event) {
            ran_.push_back(event.item_id + ":" + WideToAnsi(event.fields[0]));
        };
        auto installer = std::make_unique<AgentInstaller>(std::move(environment));
        installer->BeginInstallation();
        return installer;
    }

    // Queues every listed item in list order.
    void QueueAll(AgentInstaller& installer) {
        for (UpdateItem& item : items_) {
            // A failed ASSERT leaves only this helper; the calling test carries on with a partly
            // filled queue.
            ASSERT_EQ(installer.SetSerializedItems(item, item.commands, item.CommandCount()), 1);
        }
    }

    // Steps until the pass leaves state 2, as the installation pass does.
    InstallNext RunPass(AgentInstaller& installer) {
        // The bound turns a pass that never ends into a test failure instead of a hang.
        for (int step = 0; step < 100; ++step) {
            // Counting comes first because stepping on an empty queue returns kChainEnds, which
            // would hide a normal finish.
            if (agent::CountSerializedValues() == 0) {
                return InstallNext::kFinishPass;
            }
            const InstallNext next = installer.InstallNextSerializedCommand();
            if (next != InstallNext::kNextCommand) {
                return next;
            }
        }
        ADD_FAILURE() << "the pass did not end";
        return InstallNext::kChainEnds;
    }

    // Value names are a three-digit position, an underscore and the item id, such as "000_X0". The
    // key is reopened for each index, and a key that cannot be opened gives an empty list.
    std::vector<std::string> QueueNames() {
        std::vector<std::string> names;
        CRegistry key;
        std::string name;
        for (uint32_t index = 0; key.Open(kSerializedKeyPath) == 1 && key.EnumValueName(index, name) == 1;
             ++index) {
            names.push_back(name);
        }
        return names;
    }

    // Declared first so that it is built before the store and destroyed after it.
    TestMachineRoot root_;
    std::unique_ptr<platform::RegistryStore> store_;
    MXSortedPtrList items_{agent::CompareAutoInstallKind};
    MachineInfo machine_;
    std::vector<std::string> ran_;
    std::vector<std::string> reported_;
};

// One queue layout with its expected outcome: ran holds the recorded commands in order, left the
// value names that remain. Item i of the layout gets the id "X" plus i.
struct RestartCase {
    const char* name;
    std::vector<std::vector<UpdateCommand>> items;
    std::vector<std::string> ran;
    std::vector<std::string> left;
    bool restart_after_run;
    int queue_position;
};

TEST_F(AgentInstallTest, RestartSequences) {
    const UpdateCommand a = Command("GENERAL_EXECUTION", "a.exe");
    const UpdateCommand b = Command("GENERAL_EXECUTION", "b.exe");
    // The lower-case keyword is deliberate: the third case expects it to be recorded as
    // GENERAL_EXECUTION.
    const UpdateCommand c = Command("general_execution", "c.exe");
    // In the first case X0 holds a, RESET, b: a and RESET are taken, b stays under 000_X0, and the
    // restart-after-run flag is set. With RESET last nothing stays and that flag is false. In the
    // third case X1 still runs although X0 has b waiting, and the queue position ends at 1.
    const std::vector<RestartCase> cases = {
        {"commands after the restart wait",
         {{a, Reset(), b}},
         {"X0:GENERAL_EXECUTION", "X0:RESET"},
         {"000_X0"},
         true,
         0},
        {"restart last", {{a, Reset()}}, {"X0:GENERAL_EXECUTION", "X0:RESET"}, {}, false, 0},
        {"the group goes on after the restart",
         {{a, Reset(), b}, {c}},
         {"X0:GENERAL_EXECUTION", "X0:RESET", "X1:GENERAL_EXECUTION"},
         {"000_X0"},
         true,
         1},
    };
    for (const RestartCase& test : cases) {
        SCOPED_TRACE(test.name);
        // All cases share one fixture, so the list, the record and the registry queue are emptied
        // before each.
        items_.DeleteAll();
        ran_.clear();
        // QueueNames returns a finished list, so deleting values cannot disturb the enumeration.
        for (const std::string& name : QueueNames()) {
            CRegistry key;
            key.Open(kSerializedKeyPath);
            key.DeleteValue(name);
        }
        for (std::size_t i = 0; i < test.items.size(); ++i) {
            AddItem("X" + std::to_string(i), test.items[i]);
        }
        auto installer = MakeInstaller();
        QueueAll(*installer);
        EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
        EXPECT_EQ(ran_, test.ran);
        EXPECT_EQ(QueueNames(), test.left);
        // Set in all three cases; only the next flag tells whether commands were left behind the
        // restart.
        EXPECT_TRUE(installer->RestartFlag());
        EXPECT_EQ(installer->RestartAfterRunFlag(), test.restart_after_run);
        EXPECT_EQ(installer->QueuePosition(), test.queue_position);
    }
}

// The first pass stops at RESET with b.exe still queued. The second installer queues nothing
// itself, so the one command it runs can only come from the registry.
TEST_F(AgentInstallTest, TheNextRunStartsWithTheCommandsLeftAfterARestart) {
    AddItem("X", {Command("GENERAL_EXECUTION", "a.exe"), Reset(), Command("GENERAL_EXECUTION", "b.exe")});
    {
        auto installer = MakeInstaller();
        QueueAll(*installer);
        ASSERT_EQ(RunPass(*installer), InstallNext::kFinishPass);
    }
    ran_.clear();
    auto next_run = MakeInstaller();
    EXPECT_EQ(RunPass(*next_run), InstallNext::kFinishPass);
    EXPECT_EQ(ran_, std::vector<std::string>{"X:GENERAL_EXECUTION"});
    EXPECT_TRUE(QueueNames().empty());
    // The restart request belongs to the installer that met it and does not carry over to the next
    // run.
    EXPECT_FALSE(next_run->RestartFlag());
}

// P, Q and R are queued as 000, 001 and 002. The first two run as one group; R is independent, so
// the pass finishes before it and its value stays for a later run.
TEST_F(AgentInstallTest, AGroupRunsUntilAnIndependentOrManualItem) {
    AddItem("P", {Command("GENERAL_EXECUTION")});
    AddItem("Q", {Command("GENERAL_EXECUTION")});
    AddItem("R", {Command("GENERAL_EXECUTION")}, /*independent=*/true);
    auto installer = MakeInstaller();
    QueueAll(*installer);
    EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
    EXPECT_EQ(ran_, (std::vector<std::string>{"P:GENERAL_EXECUTION", "Q:GENERAL_EXECUTION"}));
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"002_R"});
    // The capture starts before the count so that the line logged by the count itself is caught.
    const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
    EXPECT_EQ(agent::CountSerializedValues(), 1);
    EXPECT_NE(capture.Text().find("] QueryKey : Values(1) MaxValueData("), std::string::npos);
}

TEST_F(AgentInstallTest, FinishingAnItemRemovesItsTraces) {
    // At 62 characters, this id would expose any place that cuts ids short in value names, file
    // names, the catalog or the history.
    const std::string long_id = "item-with-an-identifier-much-longer-than-thirty-one-characters";
    for (const bool real_mode : {false, true}) {
        SCOPED_TRACE(real_mode ? "real mode" : "test mode");
        items_.DeleteAll();
        reported_.clear();
        // Without this, the second mode would find the first mode's entry as well and the history
        // size would be 2.
        fs::remove(ProductPath(kUpdateHistoryFile));
        UpdateItem& item = AddItem(long_id, {Command("GENERAL_EXECUTION")});
        AddItem("unlisted-later", {}, false, false);
        for (const char* extension : {".zip", ".cab"}) {
            std::ofstream(DownloadsFolder() / (long_id + extension)) << "package";
        }
        fs::create_directories(ArchivesFolder() / long_id);
        std::ofstream(ArchivesFolder() / long_id / "setup.exe") << "program";
        // A package of another id, which must survive: cleaning up goes by item, not by folder.
        std::ofstream(DownloadsFolder() / "other.zip") << "other";
        ::DownloadedCatalogxml(items_);

        auto installer = MakeInstaller(real_mode);
        ASSERT_EQ(installer->SetSerializedItems(item, item.commands, item.CommandCount()), 1);
        EXPECT_EQ(QueueNames(), std::vector<std::string>{"000_" + long_id});
        // Opened after queueing, so the deletion lines checked below come from the pass.
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
        const fs::path archive = ArchivesFolder() / long_id;
        EXPECT_NE(
            capture.Text().find("[DeleteArchiveFile] DeleteFile (" + (archive / "setup.exe").string() + ")"),
            std::string::npos);
        EXPECT_NE(capture.Text().find("[DeleteArchiveFile] RemoveDirectory (" + archive.string() + ")"),
                  std::string::npos);

        EXPECT_TRUE(QueueNames().empty());
        EXPECT_FALSE(fs::exists(DownloadsFolder() / (long_id + ".zip")));
        EXPECT_FALSE(fs::exists(DownloadsFolder() / (long_id + ".cab")));
        EXPECT_FALSE(fs::exists(ArchivesFolder() / long_id));
        EXPECT_TRUE(fs::exists(DownloadsFolder() / "other.zip"));
        EXPECT_FALSE(ReadDownloadedCatalogItem(long_id).has_value());
        // The report callback fires in real mode only, while the clean-up and the history entry
        // are the same in both modes.
        EXPECT_EQ(reported_, real_mode ? std::vector<std::string>{long_id} : std::vector<std::string>{});
        std::vector<HistoryEntry> history;
        ASSERT_EQ(ReadUpdateHistory(history), 1);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].id, long_id);
        EXPECT_NE(FindUpdateItemById(&items_, long_id), nullptr);  // the item stays listed
    }
}

// The stranger is queued first and takes position 000, but it is not in items_. Its command still
// runs and its value is removed, yet no history is written and the pass ends with 001_listed
// untouched.
TEST_F(AgentInstallTest, AnUnlistedValueIsFinishedWithoutHistoryAndEndsTheRun) {
    AddItem("listed", {Command("GENERAL_EXECUTION")});
    UpdateItem stranger;
    stranger.id = "stranger";
    auto installer = MakeInstaller();
    ASSERT_EQ(installer->SetSerializedItems(stranger, {Command("GENERAL_EXECUTION")}, 1), 1);
    QueueAll(*installer);
    EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
    EXPECT_EQ(ran_, std::vector<std::string>{"stranger:GENERAL_EXECUTION"});
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"001_listed"});
    std::vector<HistoryEntry> history;
    EXPECT_EQ(ReadUpdateHistory(history), 0);
}

// A value whose commands were all taken by a run cut short before the item was complete: the item is
// completed, not dropped to be installed again later.
TEST_F(AgentInstallTest, AValueWithEveryCommandTakenCompletesItsItem) {
    AddItem("cut", {Command("GENERAL_EXECUTION")});
    auto installer = MakeInstaller();
    platform::RegistryStore::KeyId key = 0;
    {
        // The key must exist before the store can open it below.
        CRegistry serialized;
        ASSERT_EQ(serialized.CreateSerializedKey(), 1);
    }
    ASSERT_EQ(store_->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, key), 0);
    // Empty data stands for a value with no commands left.
    ASSERT_EQ(store_->SetValue(key, "000_cut", platform::REG_MULTI_SZ, {}), 0);
    EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
    EXPECT_TRUE(ran_.empty());
    EXPECT_TRUE(QueueNames().empty());
    std::vector<HistoryEntry> history;
    ReadUpdateHistory(history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].id, "cut");
}

// A bad value at the head of the queue must not block the ones behind it: it is dropped without a
// recorded command, then "good" runs in the same pass.
TEST_F(AgentInstallTest, AValueThatCannotBePoppedIsDeletedAfterBoundedRetries) {
    AddItem("good", {Command("GENERAL_EXECUTION")});
    auto installer = MakeInstaller();
    platform::RegistryStore::KeyId key = 0;
    {
        CRegistry serialized;
        ASSERT_EQ(serialized.CreateSerializedKey(), 1);
    }
    ASSERT_EQ(store_->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, key), 0);
    // Larger than the multi-string limit by 64 bytes, which makes the value impossible to pop.
    const std::vector<uint8_t> oversized(kMultiSzLimitBytes + 64, 'a');
    ASSERT_EQ(store_->SetValue(key, "000_broken", platform::REG_MULTI_SZ, oversized), 0);
    QueueAll(*installer);
    EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
    EXPECT_EQ(ran_, std::vector<std::string>{"good:GENERAL_EXECUTION"});
    EXPECT_TRUE(QueueNames().empty());
}

TEST_F(AgentInstallTest, AValueWhoseNameCannotBeReadBackIsSetAsideAndTheValuesAfterItRun) {
    AddItem("first", {Command("GENERAL_EXECUTION")});
    AddItem("second", {Command("GENERAL_EXECUTION")});
    auto installer = MakeInstaller();
    platform::RegistryStore::KeyId key = 0;
    {
        CRegistry serialized;
        ASSERT_EQ(serialized.CreateSerializedKey(), 1);
    }
    ASSERT_EQ(store_->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, key), 0);
    const std::string planted = "000_" + std::string(1020, 'K');
    ASSERT_EQ(store_->SetValue(key, planted, platform::REG_MULTI_SZ,
                               platform::EncodeRegistryString(u"GENERAL_EXECUTION|planted.exe")),
              0);
    QueueAll(*installer);
    EXPECT_EQ(RunPass(*installer), InstallNext::kFinishPass);
    EXPECT_EQ(ran_, (std::vector<std::string>{"first:GENERAL_EXECUTION", "second:GENERAL_EXECUTION"}));
    EXPECT_TRUE(QueueNames().empty());
    platform::RegistryStore::KeyId aside = 0;
    ASSERT_EQ(store_->OpenKey(platform::RegistryStore::kLocalMachine, kSetAsideKeyPath, aside), 0);
    platform::RegistryValue kept;
    EXPECT_EQ(store_->QueryValue(aside, planted, kept), 0);
}

// Calls the step directly, without the count check RunPass makes, to see the result for an empty
// queue.
TEST_F(AgentInstallTest, AMissingValueEndsTheChain) {
    auto installer = MakeInstaller();
    EXPECT_EQ(installer->InstallNextSerializedCommand(), InstallNext::kChainEnds);
    EXPECT_EQ(agent::CountSerializedValues(), 0);
}

// Items a and c are downloaded and b is not, so the walk goes from a to c and then ends.
TEST_F(AgentInstallTest, TheWalkTakesDownloadedItemsOnly) {
    AddItem("a", {}, false, true);
    AddItem("b", {}, false, false);
    AddItem("c", {}, false, true);
    auto installer = MakeInstaller();
    UpdateItem* first = installer->NextQueueCandidate();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, "a");
    // Looking ahead from an item does not advance the walk: the next candidate is still c.
    UpdateItem* next = installer->GetNextSelectedItem(first);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, "c");
    UpdateItem* second = installer->NextQueueCandidate();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, "c");
    EXPECT_EQ(installer->NextQueueCandidate(), nullptr);
    // Asked again after its end, the walk stays ended instead of wrapping round to a.
    EXPECT_EQ(installer->NextQueueCandidate(), nullptr);
    // Clearing is what makes the walk start over from the first item.
    installer->ClearWalk();
    EXPECT_EQ(installer->NextQueueCandidate(), first);
}

// The fields vector needs at least as many strings as SerializedFields has slots, because the copy
// loop indexes it without a check. An empty lines list leaves the log unchecked.
struct CommandLogCase {
    std::vector<std::string> fields;
    int result;
    std::vector<std::string> lines;
};

TEST_F(AgentInstallTest, ExecuteSerializedCommandLogsTheAgentLines) {
    // An empty argument is logged as null, and a GENERAL_EXECUTION without a program is invalid.
    // RESET is the one case that succeeds. The device id is given in lower case and expected in
    // upper case in the log.
    const std::vector<CommandLogCase> cases = {
        {{"GENERAL_EXECUTION", "", "", "", "", ""},
         0,
         {"[ExecuteSerializedCommand] CMD(GENERAL_EXECUTION) ARG1(null) ARG2(null) ARG3(null) ARG4(null) "
          "ARG5(null)",
          "Invalid serialized command"}},
        {{"FORMAT_DISK", "c", "", "", "", ""}, 0, {"[ExecuteSerializedCommand] Unknown command ..."}},
        {{"RESET", "now", "", "", "", ""}, 1, {}},
        {{"GENERAL_EXECUTION", "missing.exe", "-q", "", "", ""},
         0,
         {"CMD_GENERAL_EXECUTION : Fail.  EXE_NAME(missing.exe) OPTION(-q)"}},
        {{"UNINSTALL_ADDREMOVEPROGRAM", "Nothing Installed", "", "", "", ""},
         0,
         {"UninstallProgram Fail.  PROG_NAME(Nothing Installed). ERR(Not found displayname)"}},
        {{"UNINSTALL_DEVICEMANAGER", "pci\\ven_1234", "", "", "", ""},
         0,
         {"UninstallDevice Fail.  HW_ID(PCI\\VEN_1234)"}},
    };
    auto installer = MakeInstaller();
    for (const CommandLogCase& test : cases) {
        SCOPED_TRACE(test.fields[0]);
        SerializedFields fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            fields[i] = AnsiToWide(test.fields[i]);
        }
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(installer->ExecuteSerializedCommand(fields, u"item"), test.result);
        for (const std::string& line : test.lines) {
            // The bracket before and the line break after pin the whole message, so a longer line
            // with the same beginning does not match.
            EXPECT_NE(capture.Text().find("] " + line + "\r\n"), std::string::npos) << capture.Text();
        }
    }
}

}  // namespace
