/*
 * Exercises the install queue, in which the commands of selected items are kept as registry values
 * until they have run. A session turns items into serialized command strings, stores them under
 * numbered names, takes the commands out one at a time, and records an item in the history when it
 * is done. The tests look at the stages through the queue values, the runs reported by a test
 * program, the history, the downloaded catalog and the pending journal. These outlive a session,
 * so a second session in a test stands for a later start.
 */
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/common/restart.h"
#include "engine/install/install_report.h"
#include "engine/install/serialized_command.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/machine_root.h"
#include "platform/system_power.h"
#include "tests/engine/install/queue_test_helpers.h"

namespace {

using Strings = std::vector<std::string>;

// --- Command strings ---

TEST(SerializedCommandTest, BuildsKeywordAndFiveFieldsWithNullForEmpty) {
    struct Case {
        UpdateCommand command;
        std::optional<std::string> expected;
    };
    // The prefix takes 18 characters and the four "|(null)" fields 4 * 7 = 28, which leaves 511 -
    // 18 - 28 = 465 for the argument. One more character makes 512.
    const std::string long_arg(511 - std::string("GENERAL_EXECUTION|").size() - 4 * 7, 'x');
    const std::vector<Case> cases = {
        {{"GENERAL_EXECUTION", {"setup.exe", "", "", "", ""}},
         "GENERAL_EXECUTION|setup.exe|(null)|(null)|(null)|(null)"},
        {{"UNINSTALL_ADDREMOVEPROGRAM", {"Vendor App", "Uninstall", "OK", "", ""}},
         "UNINSTALL_ADDREMOVEPROGRAM|Vendor App|Uninstall|OK|(null)|(null)"},
        {{"RESET", {"", "", "", "", ""}}, "RESET|(null)|(null)|(null)|(null)|(null)"},
        // A '|' would shift every later field.
        {{"GENERAL_EXECUTION", {"setup.exe", "/a|/b", "", "", ""}}, std::nullopt},
        {{"GENERAL|EXECUTION", {"setup.exe", "", "", "", ""}}, std::nullopt},
        // 511 characters fit, 512 do not.
        {{"GENERAL_EXECUTION", {long_arg, "", "", "", ""}},
         "GENERAL_EXECUTION|" + long_arg + "|(null)|(null)|(null)|(null)"},
        {{"GENERAL_EXECUTION", {long_arg + "y", "", "", "", ""}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildSerializedCommand(c.command), c.expected)
            << c.command.command << " " << c.command.args[0];
    }
}

TEST(SerializedCommandTest, ValueDataStopsAt1024Bytes) {
    // Each string: 99 characters and a NUL, 200 bytes; five fit, six do not.
    UpdateCommand command{"GENERAL_EXECUTION", {std::string(99 - 18 - 4 * 7, 'p'), "", "", "", ""}};
    // 53 characters of 'p', the prefix of 18 and the 28 of the empty fields make 99. The test's
    // arithmetic rests on this length, so it is asserted first. Five strings come to 1000 bytes,
    // six to 1200.
    ASSERT_EQ(BuildSerializedCommand(command)->size(), 99u);
    std::vector<std::string> strings;
    EXPECT_TRUE(BuildQueueValueData(std::vector<UpdateCommand>(5, command), 5, strings));
    EXPECT_EQ(strings.size(), 5u);
    EXPECT_FALSE(BuildQueueValueData(std::vector<UpdateCommand>(6, command), 6, strings));
}

// --- Grouping of independent and dependent items ---

struct GroupingCase {
    const char* name;
    // The order matters: the first item decides whether the run is one independent item or a
    // series of dependent ones.
    std::vector<std::pair<std::string, bool>> items;  // ID, independent
    // Value names, made of a three-digit number, an underscore and the item's ID.
    Strings queued;
    Strings installed;
};

// `installed` serves for both program runs and history, because each item passes its own ID as the
// argument that the program reports.
class GroupingTest : public InstallQueueTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(GroupingTest, QueuesOneRunAndInstallsIt) {
    for (const auto& [id, independent] : GetParam().items) {
        AddItem(id, independent, {Run("setup", id)});
        AddProgram(id, "setup");
    }
    auto session = MakeSession();
    ASSERT_EQ(session->QueueSelectedItems(), 1);
    // Read before the run, which empties the queue.
    Strings queued = QueueNames();
    EXPECT_EQ(queued, GetParam().queued);
    EXPECT_EQ(session->RunInstallQueue(), 1);
    EXPECT_EQ(ProgramRuns(), GetParam().installed);
    EXPECT_EQ(HistoryIds(), GetParam().installed);
    EXPECT_TRUE(QueueNames().empty());
}

// A run is either the dependent items up to the next independent one or a single independent item.
// What follows waits for a later run: C in the first case, A in the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupingTest,
    ::testing::Values(
        GroupingCase{"DependentRunStopsBeforeIndependent",
                     {{"A", false}, {"B", false}, {"C", true}},
                     {"000_A", "001_B"},
                     {"A", "B"}},
        GroupingCase{"IndependentAlone", {{"C", true}, {"A", false}}, {"000_C"}, {"C"}},
        GroupingCase{"DependentsToTheEnd", {{"A", false}, {"B", false}}, {"000_A", "001_B"}, {"A", "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallQueueTest, NothingSelectedQueuesNothing) {
    // Two ways to contribute nothing: A is deselected and B has no commands. The return value 0
    // tells the caller that there is nothing to run.
    AddItem("A", false, {Run("setup")}).selected = 0;
    AddItem("B", false, {});
    auto session = MakeSession();
    EXPECT_EQ(session->QueueSelectedItems(), 0);
    EXPECT_TRUE(QueueNames().empty());
}

TEST_F(InstallQueueTest, ItemWithPipeIsNotQueuedAndOthersAre) {
    AddItem("A", false, {Run("setup", "/x|y")});
    AddItem("B", false, {Run("setup", "B")});
    AddProgram("B", "setup");
    auto session = MakeSession();
    EXPECT_EQ(session->QueueSelectedItems(), 1);
    // The refused item still uses up its number: B is 001 although no 000 value exists.
    EXPECT_EQ(QueueNames(), Strings{"001_B"});
    EXPECT_EQ(session->RunInstallQueue(), 1);
    EXPECT_EQ(HistoryIds(), Strings{"B"});
}

TEST_F(InstallQueueTest, StoredFormKeepsEmptyArgumentsAsNull) {
    AddItem("A", true, {Run("setup.exe"), Reset()});
    auto session = MakeSession();
    ASSERT_EQ(session->QueueSelectedItems(), 1);
    EXPECT_EQ(QueueStrings("000_A"), (Strings{"GENERAL_EXECUTION|setup.exe|(null)|(null)|(null)|(null)",
                                              "RESET|(null)|(null)|(null)|(null)|(null)"}));
}

TEST_F(InstallQueueTest, LeftoverValueKeepsItsNameAndNewItemTakesNextNumber) {
    AddItem("A", true, {Run("setup", "first")});
    auto first = MakeSession();
    ASSERT_EQ(first->SetSerializedItems(*list_.Head(), list_.Head()->commands, 1), 1);
    // Restarts the session's walk, so the same item is queued a second time from the beginning.
    // The name 000_A is taken by then, and the item moves on to 001_A.
    first->ResetItemWalk();
    ASSERT_EQ(first->SetSerializedItems(*list_.Head(), list_.Head()->commands, 1), 1);
    EXPECT_EQ(QueueNames(), (Strings{"000_A", "001_A"}));
    // The leftover value still has its single string; the second call did not append to it.
    EXPECT_EQ(QueueStrings("000_A").size(), 1u);
}

TEST_F(InstallQueueTest, OrderSurvivesPopWriteBackAndReopen) {
    // The IDs are out of alphabetical order on purpose, so the order checked below can come only
    // from the numbers.
    for (const char* id : {"C", "A", "B"}) {
        AddItem(id, false, {Run("one"), Run("two")});
    }
    auto session = MakeSession();
    ASSERT_EQ(session->QueueSelectedItems(), 1);
    {
        CRegistry key;
        ASSERT_EQ(key.Open(kSerializedKeyPath), 1);
        SerializedFields fields;
        // Takes "one" and writes the value back with "two" left. Rewriting the first two values
        // must not move them behind 002_B.
        ASSERT_EQ(key.PopMultiSzEntry("000_C", fields), 1);
        ASSERT_EQ(key.PopMultiSzEntry("001_A", fields), 1);
    }
    EXPECT_EQ(QueueNames(), (Strings{"000_C", "001_A", "002_B"}));
    EXPECT_EQ(QueueStrings("000_C"), Strings{"GENERAL_EXECUTION|two|(null)|(null)|(null)|(null)"});
}

// --- RESET ---

TEST_F(InstallQueueTest, ResetAsLastCommandCompletesTheItem) {
    AddItem("A", true, {Run("setup", "A"), Reset()});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    auto session = MakeSession();
    // The worker does both steps, queueing and running, so this test does not call
    // QueueSelectedItems itself.
    session->InstallWorkerThread(nullptr);
    EXPECT_EQ(progress_.RebootRequired(), 1);
    // A restart is needed, but no command follows the RESET, so there is nothing to resume and the
    // item is completed before the restart.
    EXPECT_EQ(progress_.ResumeAfterReboot(), 0);
    EXPECT_EQ(ProgramRuns(), Strings{"A"});
    EXPECT_EQ(HistoryIds(), Strings{"A"});
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
    EXPECT_FALSE(std::filesystem::exists(ArchiveFolder("A")));
    // Only the presence of the time stamp is checked, not its value.
    uint32_t stamp = 0;
    EXPECT_EQ(ReadProductDword(kLastUpdateValue, stamp), 1);
}

// The restart a RESET asks for: the system's reboot on a production machine, only a record under a test
// root. The injected runner stands in for the reboot command.
TEST_F(InstallQueueTest, RestartAfterAResetRebootsOnlyAMachineOutsideATestRoot) {
    AddItem("A", true, {Run("setup", "A"), Reset()});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    MakeSession()->InstallWorkerThread(nullptr);
    ASSERT_EQ(progress_.RebootRequired(), 1);

    std::vector<std::vector<std::string>> reboots;
    // Must be in place before the root is switched to production below, since from then on
    // RestartMachine goes through this runner. It stays installed to the end of the test.
    platform::ScopedRebootRunner runner([&reboots](const std::vector<std::string>& argv) {
        reboots.push_back(argv);
        return true;
    });
    EXPECT_EQ(RestartMachine(), platform::RestartAction::kRecorded);
    EXPECT_TRUE(reboots.empty());
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(platform::CurrentMachineRoot()), 1);

    const platform::MachineRoot test_root = platform::CurrentMachineRoot();
    platform::SetCurrentMachineRoot(platform::MachineRoot::Production());
    const platform::RestartAction production = RestartMachine();
    // Restored straight after the call and before the checks, so that a failing ASSERT cannot
    // leave later code working on the production root.
    platform::SetCurrentMachineRoot(test_root);
    EXPECT_EQ(production, platform::RestartAction::kRebootStarted);
    ASSERT_EQ(reboots.size(), 1u);
    EXPECT_EQ(reboots[0], platform::SystemPower::RebootCommand());
    // Still 1, from the first call: the production restart left no record under the test root.
    EXPECT_EQ(platform::SystemPower::RecordedRestartRequests(test_root), 1);
}

TEST_F(InstallQueueTest, ResetWithRestKeepsTheRestAndCompletesOnceAfterTheRestart) {
    AddItem("A", true, {Run("setup", "before"), Reset(), Run("setup", "after")});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    {
        auto session = MakeSession();
        session->InstallWorkerThread(nullptr);
    }
    EXPECT_EQ(progress_.RebootRequired(), 1);
    EXPECT_EQ(progress_.ResumeAfterReboot(), 1);
    // The commands up to and including RESET have been taken out, so the next start goes on with
    // "after" and does not ask for the same restart again.
    EXPECT_EQ(QueueStrings("000_A"), Strings{"GENERAL_EXECUTION|setup|after|(null)|(null)|(null)"});
    // The catalog entry is gone although the item is unfinished. The queue value and the pending
    // journal now carry what the next start needs.
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
    EXPECT_TRUE(HistoryIds().empty());

    // After the restart: a new process whose item list no longer holds the item.
    list_.DeleteAll();
    // With an empty list, the history entry has to come from the pending file, which must be
    // removed once it has been used.
    auto after = MakeSession();
    after->InstallWorkerThread(nullptr);
    // The report file is appended to across sessions, so this list covers both starts. "before"
    // appears once, which shows that the first part was not repeated.
    EXPECT_EQ(ProgramRuns(), (Strings{"before", "after"}));
    EXPECT_EQ(HistoryIds(), Strings{"A"});
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(std::filesystem::exists(ProductPath(kPendingHistoryFile)));
    EXPECT_EQ(progress_.RebootRequired(), 0);
}

// A value an earlier run left (its item no longer listed) runs first and ends the run; the items queued
// now stay queued and the next run installs them.
TEST_F(InstallQueueTest, LeftoverOfAnUnlistedItemEndsTheRunAndTheNewGroupWaitsInTheQueue) {
    AddItem("A", true, {Run("setup", "before"), Reset(), Run("setup", "after")});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    MakeSession()->InstallWorkerThread(nullptr);
    // The precondition of the rest: a value left by a run that stopped at a RESET, waiting with
    // "after".
    ASSERT_EQ(QueueNames(), Strings{"000_A"});

    list_.DeleteAll();
    AddItem("B", false, {Run("setup", "B")});
    AddItem("C", false, {Run("setup", "C")});
    AddProgram("B", "setup");
    AddProgram("C", "setup");
    WriteDownloadedCatalog();
    auto after = MakeSession();
    ASSERT_EQ(after->QueueSelectedItems(), 1);
    EXPECT_EQ(after->RunInstallQueue(), 1);
    EXPECT_EQ(ProgramRuns(), (Strings{"before", "after"}));
    // The leftover 000_A was queued beside these values. A number is therefore not unique across
    // items; number and ID together make the name.
    EXPECT_EQ(QueueNames(), (Strings{"000_B", "001_C"}));

    auto next = MakeSession();
    // B and C are still selected and already queued. Queueing them again must not double their
    // commands, so each appears once in the runs below.
    ASSERT_EQ(next->QueueSelectedItems(), 1);
    EXPECT_EQ(next->RunInstallQueue(), 1);
    EXPECT_EQ(ProgramRuns(), (Strings{"before", "after", "B", "C"}));
    EXPECT_EQ(HistoryIds(), (Strings{"A", "B", "C"}));
    EXPECT_TRUE(QueueNames().empty());
}

TEST_F(InstallQueueTest, SecondRunWithoutResetClearsTheRestartResult) {
    // Both items are independent, so each takes a run of its own: A with its restart first, then
    // B.
    AddItem("A", true, {Run("setup", "A"), Reset()});
    AddItem("B", true, {Run("setup", "B")});
    AddProgram("A", "setup");
    AddProgram("B", "setup");
    auto session = MakeSession();
    session->InstallWorkerThread(nullptr);
    EXPECT_EQ(progress_.RebootRequired(), 1);
    // Prepares the same session for another run. Without a RESET in it, the restart result of the
    // first run must not remain.
    session->InitInstallSession();
    session->InstallWorkerThread(nullptr);
    EXPECT_EQ(progress_.RebootRequired(), 0);
    EXPECT_EQ(HistoryIds(), (Strings{"A", "B"}));
}

// --- Failures ---

// Writes past `bytes` fail with EFBIG while it lives, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit {
public:
    // Saves the old signal action and limit before changing them. With the default action, SIGXFSZ
    // would end the test process before write could return the error.
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_action_);
        ::getrlimit(RLIMIT_FSIZE, &previous_limit_);
        // Only the soft limit goes down. The hard limit stays, because an unprivileged process
        // could not raise it again in the destructor.
        const struct rlimit limit = {bytes, previous_limit_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the signal action second, so the process is not exposed to a
    // fatal SIGXFSZ while the low limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
        ::sigaction(SIGXFSZ, &previous_action_, nullptr);
    }
    // A copy would restore the saved state a second time, possibly in the middle of another
    // object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction previous_action_ {};
    struct rlimit previous_limit_ {};
};

TEST_F(InstallQueueTest, AnItemWhoseHistoryCannotBeSavedStaysQueuedUntilALaterRunRecordsItOnce) {
    // A history larger than the disk lets grow: only its rewrite fails.
    constexpr int kEarlier = 1000;
    std::string history = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UpdateHistoryView>\r\n";
    for (int i = 0; i < kEarlier; ++i) {
        history += "<History><ID>OLD-" + std::to_string(i) + "</ID><NAME>Old</NAME><DESC>" +
                   std::string(1000, 'd') +
                   "</DESC><INSTALLDATE>2009-03-07 09:05:03</INSTALLDATE></History>\r\n";
    }
    history += "</UpdateHistoryView>\r\n";
    WriteWholeFile(ProductPath(kUpdateHistoryFile), history);
    AddItem("A", true, {Run("setup", "A")});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();

    {
        // The history is over a megabyte, so half of it still leaves ample room for the small
        // files of the queue and the journal. The block lifts the limit before the later run.
        const FileSizeLimit full_disk(history.size() / 2);
        auto session = MakeSession();
        session->InstallWorkerThread(nullptr);
    }
    EXPECT_EQ(ProgramRuns(), Strings{"A"});
    // The failed save must leave the earlier history whole, neither cut short nor with A in it.
    EXPECT_EQ(HistoryIds().size(), static_cast<std::size_t>(kEarlier));
    EXPECT_EQ(QueueNames(), Strings{"000_A"});
    // The journal keeps the time of the installation. Together with the emptied but still present
    // queue value, it lets a later run finish the record without starting the program again.
    const std::optional<PendingItem> journalled = FindPendingItem("A");
    ASSERT_TRUE(journalled);
    EXPECT_FALSE(journalled->recorded_at.empty());
    EXPECT_TRUE(ReadDownloadedCatalogItem("A"));

    auto later = MakeSession();
    later->InstallWorkerThread(nullptr);
    // Still one run: the later session only catches up on the history entry.
    EXPECT_EQ(ProgramRuns(), Strings{"A"});
    std::vector<HistoryEntry> entries;
    ASSERT_EQ(ReadUpdateHistory(entries), 1);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kEarlier + 1));
    EXPECT_EQ(entries.back().id, "A");
    // The entry carries the time of the real installation, not that of the later run that managed
    // to save it.
    EXPECT_EQ(entries.back().installdate, journalled->recorded_at);
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(FindPendingItem("A"));
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
}

TEST_F(InstallQueueTest, UnreadableValueStopsAfter260RoundsWithSetupError) {
    {
        CRegistry key;
        ASSERT_EQ(key.CreateSerializedKey(), 1);
    }
    auto store = OpenStore();
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, key), 0);
    // More than the 1024 bytes a queue value may have, so it cannot be read. It is written through
    // the store directly, because normal queueing refuses such data.
    const std::vector<uint8_t> oversized(1030, 'a');
    ASSERT_EQ(store->SetValue(key, "000_A", platform::REG_MULTI_SZ, oversized), 0);
    auto session = MakeSession();
    // The run must come to an end although the value stays unreadable. It returns 0 and shows its
    // message once, not once per attempt.
    EXPECT_EQ(session->RunInstallQueue(), 0);
    EXPECT_EQ(messages_, Strings{"Setup Error!"});
}

TEST_F(InstallQueueTest, AnIdTooLongForTheQueueIsNotQueuedAndTheOthersInstall) {
    // With the prefix "000_" the name would have 1024 characters, too many to be read back later,
    // so the item is refused when it is queued.
    const std::string long_id(1020, 'K');
    AddItem(long_id, false, {Run("setup", "long")});
    AddItem("B", false, {Run("setup", "B")});
    AddProgram("B", "setup");
    WriteDownloadedCatalog();
    std::vector<std::string> not_queued;
    InstallEnvironment environment;
    environment.item_list = &list_;
    environment.machine = &machine_;
    // Holds a reference to `not_queued`, which is declared before the session and so outlives it.
    environment.on_not_queued = [&](const std::string& id, const std::string&) { not_queued.push_back(id); };
    InstallSession session(std::move(environment));
    session.InstallWorkerThread(nullptr);
    EXPECT_EQ(not_queued, Strings{long_id});
    EXPECT_EQ(ProgramRuns(), Strings{"B"});
    EXPECT_EQ(HistoryIds(), Strings{"B"});
    EXPECT_TRUE(QueueNames().empty());
}

TEST_F(InstallQueueTest, AValueWhoseNameCannotBeReadBackIsSetAsideAndTheValuesAfterItRun) {
    {
        CRegistry key;
        ASSERT_EQ(key.CreateSerializedKey(), 1);
    }
    // Used to plant a value that queueing would refuse, and after the run to look at the key where
    // it should have been moved.
    auto store = OpenStore();
    platform::RegistryStore::KeyId queue = 0;
    ASSERT_EQ(store->OpenKey(platform::RegistryStore::kLocalMachine, kSerializedKeyPath, queue), 0);
    // The value an ID of 1,020 characters made: 1,024 units, more than the enumeration reads back.
    const std::string planted = "000_" + std::string(1020, 'K');
    const std::vector<uint8_t> data =
        platform::EncodeRegistryString(u"GENERAL_EXECUTION|setup|planted|(null)|(null)|(null)");
    ASSERT_EQ(store->SetValue(queue, planted, platform::REG_MULTI_SZ, data), 0);
    AddItem("A", false, {Run("setup", "A")});
    AddItem("B", false, {Run("setup", "B")});
    AddProgram("A", "setup");
    AddProgram("B", "setup");
    WriteDownloadedCatalog();

    auto session = MakeSession();
    session->InstallWorkerThread(nullptr);
    // The planted value has number 000 as well and must not block the items queued with it.
    EXPECT_EQ(ProgramRuns(), (Strings{"A", "B"}));
    EXPECT_EQ(HistoryIds(), (Strings{"A", "B"}));
    EXPECT_TRUE(QueueNames().empty());
    platform::RegistryStore::KeyId aside = 0;
    ASSERT_EQ(store->OpenKey(platform::RegistryStore::kLocalMachine, kSetAsideKeyPath, aside), 0);
    platform::RegistryValue kept;
    ASSERT_EQ(store->QueryValue(aside, planted, kept), 0);
    // Set aside means moved, not dropped: the same name and the same bytes are found under the
    // other key, while the queue is empty.
    EXPECT_EQ(kept.data, data);
}

TEST_F(InstallQueueTest, ProgramThatCannotStartIsNotRecordedButLaterCommandsRun) {
    struct Case {
        const char* why;
        bool present;
        bool signed_program;
    };
    for (const Case& c : {Case{"missing", false, false}, Case{"unsigned", true, false}}) {
        SCOPED_TRACE(c.why);
        // The loop shares one fixture, so the item list, the run report and the history are
        // cleared; otherwise the second case would see the traces of the first.
        list_.DeleteAll();
        std::filesystem::remove(report_);
        std::filesystem::remove(ProductPath(kUpdateHistoryFile));
        AddItem("A", true, {Run("broken", "broken"), Run("setup", "next")});
        AddProgram("A", "setup");
        if (c.present) {
            // Only the program file is copied, with no signature beside it, so it is present but
            // must not be started.
            std::filesystem::copy_file(PATCHWELL_ARGV_REPORTER, ArchiveFolder("A") / "broken");
        }
        auto session = MakeSession();
        session->InstallWorkerThread(nullptr);
        // The failed first command does not end the item: the next one runs and the queue empties.
        // The history and the journal stay without the item, so it is not taken for installed.
        EXPECT_EQ(ProgramRuns(), Strings{"next"});
        EXPECT_TRUE(HistoryIds().empty());
        EXPECT_TRUE(QueueNames().empty());
        EXPECT_FALSE(FindPendingItem("A"));
    }
}

TEST_F(InstallQueueTest, DriverWhoseInfIsMissingIsNotRecorded) {
    // The INF file is not in the archive folder, so the driver command fails. The value is removed
    // all the same and the item is not tried again from the queue.
    UpdateCommand driver{"INSTALL_DEVICEMANAGER", {"PCI\\VEN_1234", "missing.inf", "", "", ""}};
    AddItem("A", true, {driver});
    auto session = MakeSession();
    session->InstallWorkerThread(nullptr);
    EXPECT_TRUE(HistoryIds().empty());
    EXPECT_TRUE(QueueNames().empty());
}

TEST_F(InstallQueueTest, UninstallThatFindsNothingStaysBenign) {
    // Unlike a driver or program that fails, an uninstall with nothing to remove counts as done,
    // since the wanted state already holds, and the item is recorded.
    UpdateCommand uninstall{"UNINSTALL_ADDREMOVEPROGRAM", {"Nothing Here", "", "", "", ""}};
    AddItem("A", true, {uninstall});
    auto session = MakeSession();
    session->InstallWorkerThread(nullptr);
    EXPECT_EQ(HistoryIds(), Strings{"A"});
}

TEST_F(InstallQueueTest, EmptyValueAtThePopCompletesItsItemWithoutRunningAnything) {
    AddItem("A", true, {Run("setup", "A")});
    AddProgram("A", "setup");
    WriteDownloadedCatalog();
    auto session = MakeSession();
    ASSERT_EQ(session->QueueSelectedItems(), 1);
    {
        // The state a kill during the last command leaves: the command taken, the value empty.
        CRegistry key;
        ASSERT_EQ(key.Open(kSerializedKeyPath), 1);
        SerializedFields fields;
        // Takes the only command, so the value remains without strings. The run has to treat it as
        // finished work and not as an error.
        ASSERT_EQ(key.PopMultiSzEntry("000_A", fields), 1);
    }
    // With the list empty, the item can be completed only from what is stored on disk and in the
    // queue.
    list_.DeleteAll();
    EXPECT_EQ(session->RunInstallQueue(), 1);
    EXPECT_TRUE(ProgramRuns().empty());
    EXPECT_EQ(HistoryIds(), Strings{"A"});
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_FALSE(ReadDownloadedCatalogItem("A"));
}

TEST_F(InstallQueueTest, DeletesOnlyTheFirstCatalogItemOfAnId) {
    AddItem("A", false, {Run("one")});
    AddItem("A", false, {Run("two")});
    AddItem("B", false, {Run("three")});
    WriteDownloadedCatalog();
    // The comparison calls all items equal, so it imposes no order by ID on the loaded catalog.
    MXSortedPtrList before{[](const UpdateItem&, const UpdateItem&) { return 0; }};
    ASSERT_EQ(LoadDownloadedItems(before), 3);
    EXPECT_EQ(DeleteItem_DownloadCatalogXML("A"), 1);
    MXSortedPtrList after{[](const UpdateItem&, const UpdateItem&) { return 0; }};
    ASSERT_EQ(LoadDownloadedItems(after), 2);
    // The two entries of A differ just in their argument; "two" in front shows that the first was
    // the one deleted.
    EXPECT_EQ(after.Head()->commands.at(0).args[0], "two");
    // An ID without an entry gives 0, which lets a caller tell it from a deletion.
    EXPECT_EQ(DeleteItem_DownloadCatalogXML("Z"), 0);
}

}  // namespace
