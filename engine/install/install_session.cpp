#include "engine/install/install_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "engine/common/debug_log.h"
#include "engine/common/send_message_thread.h"
#include "engine/common/test_mode.h"
#include "engine/common/text_conversion.h"
#include "engine/common/win32_error.h"
#include "engine/download/package_files.h"
#include "engine/install/serialized_command.h"
#include "engine/install/setup_actions.h"
#include "platform/automation.h"
#include "platform/registry_store.h"

namespace {

namespace win32_error = platform::win32_error;
using platform::RegistryStore;

// Stands for an absent argument; when both window texts hold it, Execute posts no click request.
constexpr std::u16string_view kNullArgumentW = u"(null)";

// Number 7 and the ID "A12" give "007_A12". The buffer is large enough for the longest int with
// its sign, the '_' and the terminator.
std::string ValueName(int number, std::string_view id) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d_", number);
    return prefix + std::string(id);
}

// The item ID of a queue value: its name without the number and the '_'.
std::string ItemIdOf(const std::string& value_name) {
    // The prefix is taken to be four characters, so "007_A12" gives "A12"; a name of four
    // characters or fewer has an empty ID.
    return value_name.size() > 4 ? value_name.substr(4) : std::string();
}

// A field for the agent's command lines: "null" when empty.
std::string LogText(const std::u16string& field) {
    return field.empty() ? std::string("null") : WideToAnsi(field);
}

void LogCommand(const SerializedFields& fields) {
    DebugLog("[ExecuteSerializedCommand] CMD(%s) ARG1(%s) ARG2(%s) ARG3(%s) ARG4(%s) ARG5(%s)",
             LogText(fields[0]).c_str(), LogText(fields[1]).c_str(), LogText(fields[2]).c_str(),
             LogText(fields[3]).c_str(), LogText(fields[4]).c_str(), LogText(fields[5]).c_str());
}

void LogUninstallProgram(const SerializedFields& fields, int result, int found) {
    if (result == 1) {
        DebugLog("UninstallProgram Success. PROG_NAME(%s) WIN_TITLE(%s) WIN_MSG(%s)",
                 LogText(fields[1]).c_str(), LogText(fields[2]).c_str(), LogText(fields[3]).c_str());
    } else if (found == 0) {
        DebugLog("UninstallProgram Fail.  PROG_NAME(%s). ERR(Not found displayname)",
                 LogText(fields[1]).c_str());
    } else {
        // The name was found, yet Execute counted no success, for example because the program is
        // still installed after its uninstaller was called.
        DebugLog("UninstallProgram Fail.  PROG_NAME(%s)", LogText(fields[1]).c_str());
    }
}

// The hardware id as the device match compares it: upper-cased.
void LogUninstallDevice(const SerializedFields& fields, int result) {
    const std::string hardware_id = WideToAnsi(UpperCaseKeyword(fields[1]));
    if (result == 1) {
        DebugLog("UninstallDevice Success. HW_ID(%s) WIN_TITLE(%s) WIN_MSG(%s)", hardware_id.c_str(),
                 LogText(fields[2]).c_str(), LogText(fields[3]).c_str());
    } else {
        DebugLog("UninstallDevice Fail.  HW_ID(%s)", hardware_id.c_str());
    }
}

void LogGeneralExecution(const SerializedFields& fields, int result) {
    if (result == 1) {
        DebugLog("CMD_GENERAL_EXECUTION : Success. EXE_NAME(%s) OPTION(%s) WIN_TITLE(%s) WIN_MSG(%s)",
                 LogText(fields[1]).c_str(), LogText(fields[2]).c_str(), LogText(fields[3]).c_str(),
                 LogText(fields[4]).c_str());
    } else {
        DebugLog("CMD_GENERAL_EXECUTION : Fail.  EXE_NAME(%s) OPTION(%s)", LogText(fields[1]).c_str(),
                 LogText(fields[2]).c_str());
    }
}

// True when UpdateHistory.xml holds an entry of the item with this install date.
bool HistoryHolds(const std::string& item_id, const std::string& install_date) {
    // The read's result is not checked: when no entries come back the answer is false, and
    // CompleteItem goes on to write the entry.
    std::vector<HistoryEntry> entries;
    ReadUpdateHistory(entries);
    return std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry& entry) {
        return entry.id == item_id && entry.installdate == install_date;
    });
}

// Moves the queue value at `index`, whose name cannot be read back, with its data to kSetAsideKeyPath in
// one transaction. Left in the queue it would stop every run at it.
bool SetAsideQueueValue(uint32_t index) {
    long status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = OpenMachineStore(status);
    RegistryStore::KeyId queue = 0;
    if (store) {
        status = store->OpenKey(RegistryStore::kLocalMachine, kSerializedKeyPath, queue);
    }
    std::size_t name_bytes = 0;
    if (status == win32_error::kSuccess) {
        status = store->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
            platform::RegistryValue value;
            if (const long found = store->EnumValue(queue, index, value); found != win32_error::kSuccess) {
                return found;
            }
            RegistryStore::KeyId aside = 0;
            if (const long created = store->CreateKey(RegistryStore::kLocalMachine, kSetAsideKeyPath, aside);
                created != win32_error::kSuccess) {
                return created;
            }
            if (const long set = store->SetValue(aside, value.name, value.type, value.data);
                set != win32_error::kSuccess) {
                return set;
            }
            name_bytes = value.name.size();
            return store->DeleteValue(queue, value.name);
        });
    }
    if (status != win32_error::kSuccess) {
        DebugLog("[RunInstallQueue] the queue value at %u cannot be read back nor set aside (%ld)", index,
                 status);
        return false;
    }
    DebugLog(
        "[RunInstallQueue] the queue value at %u cannot be read back (its name has %zu bytes): set aside "
        "under %s",
        index, name_bytes, kSetAsideKeyPath);
    return true;
}

void DeletePackagesOf(std::string_view item_id) {
    DeletePackageFiles(std::string(item_id), ".zip");
    DeletePackageFiles(std::string(item_id), ".cab");
}

}  // namespace

// Only the first character counts, and an empty text means not independent. Such an item forms a
// run of its own: both the queueing and the running stop at its border.
bool IsIndependentItem(const UpdateItem& item) {
    return !item.independentinstall.empty() && item.independentinstall.front() == '1';
}

InstallSession::InstallSession(InstallEnvironment environment) : environment_(std::move(environment)) {
    if (!environment_.delete_package_files) {
        // CompleteItem calls this function without testing it, so it must be set from here on.
        environment_.delete_package_files = DeletePackagesOf;
    }
    if (!environment_.desktop) {
        // Has to be in place before InitInstallSession, which hands the desktop to the click
        // thread object it creates.
        environment_.desktop = std::make_shared<platform::NullAutomation>();
    }
    report_.web_service_client = environment_.web_service_client;
    report_.machine = environment_.machine;
    InitInstallSession();
    ResetItemWalk();
}

InstallSession::~InstallSession() {
    if (click_thread_) {
        click_thread_->Stop(1000);
    }
}

void InstallSession::InitInstallSession() {
    queue_index_ = 0;
    // The session can be initialised again, so a click thread from before is stopped before its
    // object is replaced.
    if (click_thread_) {
        click_thread_->Stop(1000);
    }
    click_thread_ = std::make_unique<CSendMessageThread>(environment_.desktop);
    // Back to the unset value, so the next report gathers the OS type again.
    report_.os_type_cache = kOsTypeNotSupported;
}

void InstallSession::ResetItemWalk() {
    // The iterator is not touched here; the next NextQueueCandidate call places it at the start of
    // the list as it is then.
    walk_started_ = false;
    running_number_ = 0;
}

// Hands out one item per call and keeps its place in walk_, so a later QueueSelectedItems call
// resumes behind the last item given. Outside the agent's form unselected items are returned as
// well, and the caller has to test them.
UpdateItem* InstallSession::NextQueueCandidate() {
    if (environment_.item_list == nullptr) {
        return nullptr;
    }
    if (!walk_started_) {
        walk_ = environment_.item_list->begin();
        walk_started_ = true;
    }
    // The agent's walk passes over the items that were not downloaded.
    while (walk_ != environment_.item_list->end() && IsAgentForm() && !IsMarked(*walk_)) {
        ++walk_;
    }
    if (walk_ == environment_.item_list->end()) {
        return nullptr;
    }
    UpdateItem& item = *walk_;
    ++walk_;
    // PostItemStatus takes names from visited items only.
    item.visited = 1;
    return &item;
}

bool InstallSession::IsMarked(const UpdateItem& item) const {
    return (IsAgentForm() ? item.downloaded : item.selected) == 1;
}

// Tells whether the next item belongs to the same run as the one before it. No next item, or an
// independent one, ends the run. In the agent's form the next item must also have an autoinstall
// text starting with '1', so an empty text or "0" ends the run there but not in the other form.
bool InstallSession::GroupsWithPrevious(const UpdateItem* next) const {
    if (next == nullptr || IsIndependentItem(*next)) {
        return false;
    }
    return !IsAgentForm() || (!next->autoinstall.empty() && next->autoinstall.front() == '1');
}

// Finds the starting point by address, not by ID: `item` must be an element of the list itself,
// and a copy of one gives null.
UpdateItem* InstallSession::GetNextSelectedItem(const UpdateItem* item) {
    if (environment_.item_list == nullptr || item == nullptr) {
        return nullptr;
    }
    auto it = environment_.item_list->begin();
    while (it != environment_.item_list->end() && &*it != item) {
        ++it;
    }
    if (it == environment_.item_list->end()) {
        return nullptr;
    }
    for (++it; it != environment_.item_list->end(); ++it) {
        if (IsMarked(*it)) {
            // The item found counts as visited even when the caller only wants to know whether the
            // run ends.
            it->visited = 1;
            return &*it;
        }
    }
    return nullptr;
}

// Zero stands for an empty queue and also for a key that cannot be opened; callers treat both as
// nothing to run.
int InstallSession::CountQueuedValues() const {
    CRegistry key;
    if (key.Open(kSerializedKeyPath) == 0) {
        return 0;
    }
    key.QueryValueCount();
    return static_cast<int>(key.ValueCount());
}

int InstallSession::SetSerializedItems(UpdateItem& item, const std::vector<UpdateCommand>& commands,
                                       int count) {
    const auto used = static_cast<std::size_t>(static_cast<uint16_t>(count));
    if (item.id.empty() || used == 0) {
        return 0;
    }
    const auto not_queued = [&](const std::string& reason) {
        if (environment_.on_not_queued) {
            environment_.on_not_queued(item.id, reason);
        }
        return 0;
    };
    if (item.id.size() > UpdateItem::kMaxIdBytes) {
        DebugLog("[SetSerializedItems] an ID of %zu bytes not queued: its value name could not be read back",
                 item.id.size());
        return not_queued("its ID is longer than " + std::to_string(UpdateItem::kMaxIdBytes) + " bytes");
    }
    const auto store_failure = [&](long status) {
        return not_queued("the install queue cannot be written: " +
                          FormatWin32Error(static_cast<uint32_t>(status)));
    };
    {
        CRegistry key;
        if (key.CreateSerializedKey() == 0) {
            return store_failure(key.LastStatus());
        }
    }
    std::vector<std::string> strings;
    const std::optional<std::vector<uint8_t>> data = BuildQueueValueData(commands, used, strings);
    if (!data) {
        ++running_number_;
        DebugLog("[SetSerializedItems] ID(%s) not queued: a command does not fit the queue or holds '|'",
                 item.id.c_str());
        return not_queued("a command does not fit the install queue or holds '|'");
    }
    if (data->empty()) {
        ++running_number_;
        return 1;
    }

    DropStalePendingItem(item.id);

    long status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = OpenMachineStore(status);
    if (!store) {
        return store_failure(status);
    }
    RegistryStore::KeyId key = 0;
    if (status = store->OpenKey(RegistryStore::kLocalMachine, kSerializedKeyPath, key);
        status != win32_error::kSuccess) {
        return store_failure(status);
    }
    std::string name;
    status = store->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        // A value left by an earlier session keeps its name: the new one takes the next free number.
        for (;;) {
            name = ValueName(running_number_++, item.id);
            platform::RegistryValue existing;
            const long found = store->QueryValue(key, name, existing);
            if (found == win32_error::kFileNotFound) {
                return store->SetValue(key, name, platform::REG_MULTI_SZ, *data);
            }
            if (found != win32_error::kSuccess) {
                return found;
            }
        }
    });
    if (status != win32_error::kSuccess) {
        DebugLog("[SetSerializedItems] ID(%s) write failed (%ld)", item.id.c_str(), status);
        return store_failure(status);
    }
    for (const std::string& text : strings) {
        DebugLog("[SetSerializedItems] ID(%s) Value(%s)", name.c_str(), text.c_str());
    }
    return 1;
}

bool InstallSession::IsIdQueued(const std::string& item_id) const {
    CRegistry key;
    if (key.Open(kSerializedKeyPath) == 0) {
        return false;
    }
    std::string name;
    for (uint32_t index = 0;; ++index) {
        if (key.EnumValueName(index, name) == 1) {
            if (ItemIdOf(name) == item_id) {
                return true;
            }
        } else if (key.LastStatus() != win32_error::kMoreData) {
            // A name too long to read holds no ID that can be queued: the values after it count.
            return false;
        }
    }
}

void InstallSession::DropStalePendingItem(const std::string& item_id) {
    // A pending record lives only as long as the item's queue value.
    if (FindPendingItem(item_id) && !IsIdQueued(item_id)) {
        DebugLog("[SetSerializedItems] ID(%s): stale pending record dropped", item_id.c_str());
        RemovePendingItem(item_id);
    }
}

// Queues the items of one run and stops behind an independent item or in front of the next one.
// The result is 1 when the queue holds a value at the end, including one left by an earlier run,
// so such leftovers are run even if nothing new was added.
int InstallSession::QueueSelectedItems() {
    // The limit counts the candidates looked at, including the unselected ones passed over below.
    for (int resume = 0; resume < kMaxWalkResumes; ++resume) {
        UpdateItem* item = NextQueueCandidate();
        if (item == nullptr) {
            break;
        }
        if (item->selected == 0) {
            continue;
        }
        // Set whatever SetSerializedItems returns, and also for an item that was in the queue
        // already.
        item->queued = 1;
        // An item still queued by an earlier run (cut short by a kill or a restart) is not queued twice.
        if (IsIdQueued(item->id)) {
            DebugLog("[QueueSelectedItems] ID(%s) is already queued", item->id.c_str());
        } else {
            SetSerializedItems(*item, item->commands, item->CommandCount());
        }
        if (IsIndependentItem(*item)) {
            if (CountQueuedValues() >= 1) {
                return 1;
            }
            // The queue is still empty, for example because this item has no command, so the walk
            // goes on to the next item instead of ending with nothing to run.
            continue;
        }
        const UpdateItem* next = GetNextSelectedItem(item);
        // An independent item has to start its own run, so the group is closed here; walk_ has not
        // passed that item yet, and the next call will reach it.
        if (next == nullptr || IsIndependentItem(*next)) {
            // Only items without a command: nothing to run.
            return CountQueuedValues() >= 1 ? 1 : 0;
        }
    }
    return CountQueuedValues() >= 1 ? 1 : 0;
}

void InstallSession::PostItemStatus(const std::string& value_name) {
    if (environment_.progress == nullptr) {
        return;
    }
    const std::size_t underscore = value_name.rfind('_');
    const std::string id = underscore == std::string::npos ? value_name : value_name.substr(underscore + 1);
    // Posted again unchanged when no visited item of the list has the ID.
    std::string text = environment_.progress->StatusText();
    if (environment_.item_list != nullptr) {
        for (const UpdateItem& item : *environment_.item_list) {
            // The loop does not stop at a match, so of several visited items with this ID the last
            // one gives the name.
            if (item.visited == 1 && item.id == id) {
                text = item.name;
            }
        }
    }
    environment_.progress->PostStatus(std::move(text));
}

// Runs one command. fields[0] is compared exactly, so the caller upper-cases the keyword first,
// and an empty fields[1] makes the command invalid. `result` is 1 on success, while the returned
// outcome says whether the command could be started at all. The two differ: an uninstallation that
// fails gives result 0 with kDone.
InstallSession::CommandOutcome InstallSession::Execute(const SerializedFields& fields,
                                                       std::u16string_view item_id, int& result,
                                                       PreparedProgram* prepared) {
    result = 0;
    const std::u16string& keyword = fields[0];
    const bool log = IsAgentForm();
    if (log) {
        LogCommand(fields);
    }
    if (fields[1].empty()) {
        if (log) {
            DebugLog("%s", "Invalid serialized command");
        }
        return CommandOutcome::kDone;
    }
    const bool uninstall =
        keyword == AnsiToWide(kUninstallProgramKeyword) || keyword == AnsiToWide(kUninstallDeviceKeyword);
    const bool install =
        keyword == AnsiToWide(kInstallDeviceKeyword) || keyword == AnsiToWide(kGeneralExecutionKeyword);
    if (!uninstall && !install) {
        // A reset runs nothing here. RunQueueStep deals with it before it would call Execute, so
        // this answer is for callers of ExecuteSerializedCommand.
        if (log && keyword == AnsiToWide(kResetKeyword)) {
            result = 1;
        } else if (log) {
            DebugLog("%s", "[ExecuteSerializedCommand] Unknown command ...");
        }
        return CommandOutcome::kDone;
    }
    // The uninstall commands have the window title and text one place earlier, in fields 2 and 3
    // instead of 3 and 4.
    const std::u16string& title = uninstall ? fields[2] : fields[3];
    const std::u16string& caption = uninstall ? fields[3] : fields[4];
    bool click_posted = false;
    // Both texts are needed. A pair of "(null)" texts is skipped, but a single one beside a real
    // text still makes a request.
    if (!title.empty() && !caption.empty() && !(title == kNullArgumentW && caption == kNullArgumentW)) {
        auto request = std::make_unique<ClickRequest>();
        // Posted before the command is run, so that the click thread can look for the window while
        // the command is under way.
        if (BuildClickRequest(*request, title, caption) == 1 && click_thread_) {
            click_posted = click_thread_->PostQueuedMessage(kKeyClickRequest, std::move(request)) == 1;
        }
    }

    CommandOutcome outcome = CommandOutcome::kDone;
    if (keyword == AnsiToWide(kUninstallProgramKeyword)) {
        int found = 0;
        int left = 0;
        UninstallByDisplayName(fields[1], found);
        IsInstalledByDisplayName(fields[1], left);
        // Judged by the state afterwards, not by the uninstaller's own result: the name must have
        // been found and must be gone. Found 1 with left 1 gives 0.
        result = found == 1 && left == 0 ? 1 : 0;
        if (log) {
            LogUninstallProgram(fields, result, found);
        }
    } else if (keyword == AnsiToWide(kUninstallDeviceKeyword)) {
        result = RemoveDeviceByHardwareId(fields[1]);
        if (log) {
            LogUninstallDevice(fields, result);
        }
    } else if (keyword == AnsiToWide(kInstallDeviceKeyword)) {
        const std::optional<std::filesystem::path> inf =
            ResolvePackageFile(WideToAnsi(item_id), WideToAnsi(fields[2]));
        std::error_code error;
        if (!inf || !std::filesystem::is_regular_file(*inf, error)) {
            // A missing INF file counts as not started, whereas a driver installation that was
            // tried and failed stays kDone with result 0.
            outcome = CommandOutcome::kNotStarted;
        } else {
            result = InstallDeviceDriver(item_id, fields[2], fields[1]);
        }
    } else {
        if (prepared != nullptr) {
            // Three cases: preparation failed, so nothing can run; the program was started held
            // and is now let run to its end; or it could not be held and is spawned here from the
            // same preparation.
            result = !prepared->spawn          ? 0
                     : prepared->held.IsHeld() ? prepared->held.RunToEnd()
                                               : SpawnPrepared(*prepared->spawn);
        } else {
            // Without a usable preparation the program is looked up in the item's archives now.
            // This happens for direct calls and when the command taken differs from the one
            // checked.
            result = LaunchFromArchives(item_id, fields[1], fields[2]);
        }
        if (result == 0) {
            outcome = CommandOutcome::kNotStarted;
        }
        if (log) {
            LogGeneralExecution(fields, result);
        }
    }

    // Withdraws a request that was really posted, so that one whose window did not appear cannot
    // act on a window of a later command.
    if (click_posted) {
        click_thread_->PostQueuedMessage(kKeyCancelClick, nullptr);
    }
    return outcome;
}

// Runs a command outside the queue: nothing is popped, recorded or completed, and the not-started
// outcome is dropped.
int InstallSession::ExecuteSerializedCommand(const SerializedFields& fields, std::u16string_view item_id) {
    int result = 0;
    Execute(fields, item_id, result);
    return result;
}

// Looks in the item list, then the downloaded catalog, then the pending record. The last one
// matters after a restart, when the list may lack the item and StashAtRestart has already removed
// its catalog entry.
std::optional<UpdateItem> InstallSession::HistoryItem(const std::string& item_id) {
    if (const UpdateItem* listed = FindUpdateItemById(environment_.item_list, item_id)) {
        return *listed;
    }
    if (std::optional<UpdateItem> recorded = ReadDownloadedCatalogItem(item_id)) {
        return recorded;
    }
    if (std::optional<PendingItem> pending = FindPendingItem(item_id)) {
        return pending->item;
    }
    return std::nullopt;
}

void InstallSession::MarkNotInstalled(const std::string& item_id) {
    DebugLog("[RunInstallQueue] ItemID(%s): a program could not be started", item_id.c_str());
    not_installed_.insert(item_id);
    // Kept on disk too, so that a later run that completes the item knows it.
    PendingItem pending;
    // An earlier record is taken over whole, so its install date and its other marks survive the
    // new one.
    if (std::optional<PendingItem> earlier = FindPendingItem(item_id)) {
        pending = std::move(*earlier);
    } else if (std::optional<UpdateItem> item = HistoryItem(item_id)) {
        pending.item = std::move(*item);
    } else {
        // With no texts to be found the bare ID is enough to keep the mark.
        pending.item.id = item_id;
    }
    pending.not_installed = true;
    StashPendingItem(pending);
}

bool InstallSession::CompleteItem(CRegistry& key, const std::string& value_name, const std::string& item_id) {
    const std::optional<PendingItem> pending = FindPendingItem(item_id);
    const bool not_installed = not_installed_.count(item_id) != 0 || (pending && pending->not_installed);
    std::optional<UpdateItem> history_item;
    if (!IsAgentForm()) {
        history_item = HistoryItem(item_id);
    } else if (const UpdateItem* listed = FindUpdateItemById(environment_.item_list, item_id)) {
        // The agent records only the items of its list, or one a cut-short completion took from it.
        history_item = *listed;
    } else if (pending && !pending->recorded_at.empty()) {
        history_item = pending->item;
    }

    if (not_installed) {
        DebugLog("[RunInstallQueue] ItemID(%s) not installed: no report, no history", item_id.c_str());
    } else {
        PendingItem journal = pending.value_or(PendingItem{});
        if (journal.item.id.empty()) {
            journal.item = history_item.value_or(UpdateItem{});
            journal.item.id = item_id;
        }
        // The install date is fixed before the entry is written, so a rerun can tell it was. Until the
        // entry is on disk the item stays queued, and a later run writes it.
        if (history_item && journal.recorded_at.empty()) {
            journal.recorded_at = FreshInstallDate(item_id);
            if (StashPendingItem(journal) != 1) {
                DebugLog("[RunInstallQueue] ItemID(%s): its completion cannot be journalled; it stays queued",
                         item_id.c_str());
                return false;
            }
        }
        if (history_item && !HistoryHolds(item_id, journal.recorded_at) &&
            MakeUpdateHistoryXML(&*history_item, journal.recorded_at) == HistoryWrite::kNotSaved) {
            const int error = errno;
            DebugLog("[RunInstallQueue] ItemID(%s): its History entry cannot be saved; it stays queued",
                     item_id.c_str());
            if (environment_.on_not_recorded) {
                std::string reason = std::string(kUpdateHistoryFile) + " cannot be saved";
                if (error != 0) {
                    reason += ": " + std::string(std::strerror(error));
                }
                environment_.on_not_recorded(item_id, reason + "; it stays queued for the next run");
            }
            return false;
        }
        Reach(QueuePoint::kHistoryRecorded, item_id);
        if (!journal.reported) {
            if (environment_.report_completed) {
                environment_.report_completed(item_id);
            } else if (!ProcessTestMode().IsTestMode()) {
                ReportInstallationResult(report_, AnsiToWide(item_id));
            }
            journal.reported = true;
            StashPendingItem(journal);
        }
        Reach(QueuePoint::kReported, item_id);
    }
    environment_.delete_package_files(item_id);
    if (!pending || !pending->catalog_entry_removed) {
        DeleteItem_DownloadCatalogXML(item_id);
    }
    key.DeleteValue(value_name);
    Reach(QueuePoint::kValueDeleted, item_id);
    RemovePendingItem(item_id);
    not_installed_.erase(item_id);
    if (environment_.on_item_completed) {
        environment_.on_item_completed(item_id, !not_installed);
    }
    return true;
}

std::string InstallSession::FreshInstallDate(const std::string& item_id) {
    // An earlier install of the item in the same second would hide this one's entry: wait for the next.
    static constexpr int kAttempts = 30;
    std::string date;
    // 30 tries with 100 ms between them span about three seconds, enough for the clock to reach a
    // new second. After the last try the date is returned as it is.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        date = FormatInstallDate(local);
        if (!HistoryHolds(item_id, date)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return date;
}

void InstallSession::Reach(QueuePoint point, const std::string& item_id) {
    if (environment_.at_point) {
        environment_.at_point(point, item_id);
    }
}

bool InstallSession::RunEndsAfter(const std::string& item_id) {
    UpdateItem* item = FindUpdateItemById(environment_.item_list, item_id);
    // An item that is not in the list ends the run too, as without its place no next item can be
    // found.
    if (item == nullptr || IsIndependentItem(*item)) {
        return true;
    }
    return !GroupsWithPrevious(GetNextSelectedItem(item));
}

void InstallSession::BeginInstallRun() {
    if (click_thread_) {
        click_thread_->Start();
    }
    if (environment_.progress != nullptr) {
        environment_.progress->MarkRunnerStarted();
    }
    // These marks describe a single run; InstallWorkerThread reads them after it.
    reset_seen_ = false;
    reset_with_rest_ = false;
}

// Gives 1 only when a step reports the end of the run. An empty queue, before the first step or
// after one that asked for the next command, a stopped step and too many rounds all give 0.
int InstallSession::RunInstallQueue() {
    BeginInstallRun();
    if (CountQueuedValues() == 0) {
        return 0;
    }
    for (int round = 1;; ++round) {
        // A step can ask for the next command without having taken one, as after a failed pop, so
        // the queue need not shrink and the loop needs this limit.
        if (round > kMaxRounds) {
            DebugLog("[RunInstallQueue] stopped after %d rounds", kMaxRounds);
            if (environment_.show_message) {
                environment_.show_message("Setup Error!");
            }
            return 0;
        }
        const QueueStep step = RunQueueStep();
        if (step == QueueStep::kStopped) {
            return 0;
        }
        if (step == QueueStep::kRunEnds) {
            return 1;
        }
        if (CountQueuedValues() == 0) {
            return 0;
        }
    }
}

QueueStep InstallSession::HandlePopFailure(CRegistry& key, const std::string& value_name) {
    // Only a value whose data is bad is given up; a store that cannot be read or written now ends the
    // run, and the next one tries again.
    const long status = key.LastStatus();
    if (status != win32_error::kMoreData && status != win32_error::kInvalidData) {
        DebugLog("[InstallNextSerializedCommand] Value(%s) cannot be taken from (%ld)", value_name.c_str(),
                 status);
        return QueueStep::kStopped;
    }
    // Counts failures in a row for one value: another name starts again at 1, and a successful pop
    // sets the count to 0.
    failed_pops_ = value_name == failed_value_ ? failed_pops_ + 1 : 1;
    failed_value_ = value_name;
    if (failed_pops_ < kMaxPopFailures) {
        return QueueStep::kNextCommand;
    }
    // Its commands cannot run: left in place, the value would stop every later run here.
    DebugLog("[InstallNextSerializedCommand] Value(%s) cannot be read: deleted", value_name.c_str());
    key.DeleteValue(value_name);
    failed_value_.clear();
    failed_pops_ = 0;
    return QueueStep::kNextCommand;
}

QueueStep InstallSession::RunQueueStep() {
    static constexpr char kBanner[] = "--------------------------------------------------------------";
    if (!RecoverInterruptedLaunch()) {
        // The next run settles it first; taking a command now could lose it or run it twice.
        return QueueStep::kStopped;
    }
    CRegistry key;
    if (key.Open(kSerializedKeyPath) == 0) {
        return QueueStep::kStopped;
    }
    std::string value_name;
    if (key.EnumValueName(queue_index_, value_name) == 0) {
        // The values after one whose name cannot be read back still run.
        if (key.LastStatus() == win32_error::kMoreData) {
            key.Close();
            return SetAsideQueueValue(queue_index_) ? QueueStep::kNextCommand : QueueStep::kStopped;
        }
        return QueueStep::kStopped;
    }
    PostItemStatus(value_name);
    if (IsAgentForm()) {
        DebugLog("%s", "");
        DebugLog("%s", kBanner);
    }
    DebugLog("\tInstallation : ItemID(%s)", value_name.c_str());
    if (IsAgentForm()) {
        DebugLog("%s", kBanner);
    }
    const std::string item_id = ItemIdOf(value_name);

    // A program is checked and started held before its command is taken out; the taking records the
    // launch, so a kill anywhere up to the program's start leaves the command for the next run.
    SerializedFields peeked;
    PreparedProgram prepared;
    const bool program = key.PeekMultiSzEntry(value_name, peeked) == 1 &&
                         UpperCaseKeyword(peeked[0]) == AnsiToWide(kGeneralExecutionKeyword) &&
                         !peeked[1].empty();
    if (program) {
        peeked[0] = UpperCaseKeyword(peeked[0]);
        prepared.spawn = PrepareFromArchives(AnsiToWide(item_id), peeked[1], peeked[2]);
        if (prepared.spawn) {
            prepared.held.Hold(*prepared.spawn);
        }
        Reach(QueuePoint::kCommandPrepared, item_id);
    }

    // The command is shown before it is taken out, so nothing but the start follows the pop.
    bool shown = false;
    if (prepared.spawn && environment_.on_command) {
        environment_.on_command(QueuedCommandEvent{value_name, item_id, peeked});
        shown = true;
    }

    CRegistry::PopJournal journal;
    if (prepared.held.IsHeld()) {
        // Only the checked command starts held; another one taken in its place runs unrecorded.
        journal = [&value_name, &peeked](platform::RegistryStore& store, std::u16string_view taken) {
            SerializedFields taken_fields;
            SplitSerializedCommand(taken, taken_fields);
            taken_fields[0] = UpperCaseKeyword(taken_fields[0]);
            return taken_fields == peeked ? RecordLaunch(store, value_name, taken) : win32_error::kSuccess;
        };
    }
    SerializedFields fields;
    if (key.PopMultiSzEntry(value_name, fields, journal) == 0) {
        // A value whose commands have all been taken: its last command ran, and a run cut short left
        // the item's completion unfinished.
        if (key.LastStatus() == win32_error::kNoMoreItems) {
            if (!CompleteItem(key, value_name, item_id)) {
                return QueueStep::kStopped;
            }
            return RunEndsAfter(item_id) ? QueueStep::kRunEnds : QueueStep::kNextCommand;
        }
        return IsAgentForm() ? HandlePopFailure(key, value_name) : QueueStep::kNextCommand;
    }
    // The record goes once the program has run, or when the step ends without running it.
    LaunchRecordScope launch_record(static_cast<bool>(journal));
    Reach(QueuePoint::kCommandTaken, item_id);
    failed_pops_ = 0;
    fields[0] = UpperCaseKeyword(fields[0]);
    std::u16string rest;
    // The commands left in the value; read after a program ran, so nothing comes between the pop and
    // its start.
    const auto read_rest = [&] { return key.ReadString(value_name, rest, kMultiSzLimitBytes / 2 + 1) == 1; };
    if (environment_.on_command && !(shown && fields == peeked)) {
        environment_.on_command(QueuedCommandEvent{value_name, item_id, fields});
    }
    if (fields[0] == AnsiToWide(kResetKeyword)) {
        if (IsAgentForm()) {
            DebugLog("%s", "[ExecuteSerializedCommand] CMD(Reset)");
        }
        reset_seen_ = true;
        const bool rest_read = read_rest();
        if (rest_read && !rest.empty()) {
            if (!IsAgentForm()) {
                StashAtRestart(item_id);
            }
            reset_with_rest_ = true;
            if (UpdateItem* item = FindUpdateItemById(environment_.item_list, item_id)) {
                if (IsIndependentItem(*item) || !GroupsWithPrevious(GetNextSelectedItem(item))) {
                    return QueueStep::kRunEnds;
                }
                ++queue_index_;
            }
        } else if (rest_read) {
            if (!CompleteItem(key, value_name, item_id)) {
                return QueueStep::kStopped;
            }
            if (RunEndsAfter(item_id)) {
                return QueueStep::kRunEnds;
            }
        }
        return QueueStep::kNextCommand;
    }
    if (!fields[0].empty()) {
        int result = 0;
        // A value changed between the check and the taking runs what was taken, prepared afresh.
        const bool use_prepared = program && fields == peeked;
        if (Execute(fields, AnsiToWide(item_id), result, use_prepared ? &prepared : nullptr) ==
                CommandOutcome::kNotStarted &&
            !IsAgentForm()) {
            MarkNotInstalled(item_id);
        }
    }
    launch_record.Settle();

    if (read_rest() && rest.empty()) {
        if (!CompleteItem(key, value_name, item_id)) {
            return QueueStep::kStopped;
        }
        if (RunEndsAfter(item_id)) {
            return QueueStep::kRunEnds;
        }
    }
    return QueueStep::kNextCommand;
}

void InstallSession::StashAtRestart(const std::string& item_id) {
    const std::optional<PendingItem> earlier = FindPendingItem(item_id);
    PendingItem pending;
    if (earlier) {
        pending = *earlier;
    } else if (std::optional<UpdateItem> item = HistoryItem(item_id)) {
        pending.item = std::move(*item);
    } else {
        pending.item.id = item_id;
    }
    // The set is lost at the restart, so its mark is moved into the record here.
    pending.not_installed = pending.not_installed || not_installed_.count(item_id) != 0;
    // The texts were copied above first, because HistoryItem may read them from the very entry
    // removed here.
    if (!pending.catalog_entry_removed) {
        DeleteItem_DownloadCatalogXML(item_id);
        pending.catalog_entry_removed = true;
    }
    StashPendingItem(pending);
}

// Runs one pass from queueing to completion. The return value is 0 in every case; the outcome
// shows in the progress results and the trace, and `finished` is called whether or not anything
// was queued or run.
int InstallSession::InstallWorkerThread(const std::function<void()>& finished) {
    if (environment_.progress != nullptr) {
        environment_.progress->SetBlockPos(0);
        environment_.progress->SetResults(0, 0);
    }
    if (QueueSelectedItems() == 1) {
        DebugTrace("SETUP START");
        if (RunInstallQueue() == 1) {
            // Written only for a run that reached its end, so a stopped one leaves the earlier
            // time in place.
            WriteLastUpdateTime();
            if (environment_.progress != nullptr && reset_seen_) {
                // Gives (1, 1) when a reset left commands for after the restart, and (1, 0) when
                // each reset was the last command of its value.
                environment_.progress->SetResults(1, reset_with_rest_ ? 1 : 0);
            }
        } else {
            DebugTrace("SETUP ERROR");
        }
        // Matches the Start in BeginInstallRun and is reached after a failed run as well.
        if (click_thread_) {
            click_thread_->Stop(1000);
        }
    }
    if (finished) {
        finished();
    }
    return 0;
}
