#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/item_list.h"
#include "engine/install/install_progress.h"
#include "engine/install/install_report.h"
#include "engine/install/program_launch.h"
#include "engine/settings/registry.h"
#include "platform/process_spawn.h"

class CSendMessageThread;
class CWebServiceClient;
struct MachineInfo;

namespace platform {
class Automation;
}

// One popped command as the runner is about to execute it.
struct QueuedCommandEvent {
    std::string value_name;
    std::string item_id;
    SerializedFields fields;  // keyword upper-cased
};

// Whose queue runner a session is. The agent's form walks the downloaded items (not the selected ones),
// groups only automatic items, writes the agent's log lines, records history only for listed items,
// keeps no pending record of its own and deletes a value whose first command cannot be taken out.
enum class RunnerForm { kClient, kAgent };

// What one step of the runner leads to.
enum class QueueStep {
    kNextCommand,  // the queue goes on: the next step reads the value at QueueIndex()
    kRunEnds,      // the group is done (or a restart must come first): the run's finish
    kStopped,      // the key or the value at QueueIndex() cannot be read, or an item's History entry
                   // cannot be saved: nothing more runs
};

// The points of a queue step after which a kill leaves work for the next run.
enum class QueuePoint {
    kCommandPrepared,  // a program command was checked and is about to be taken out and started
    kCommandTaken,     // a command was taken out of its value and is about to run
    kHistoryRecorded,  // a completed item's History entry was written
    kReported,         // a completed item was reported
    kValueDeleted,     // a completed item's queue value was deleted
};

// What an install session works with. None of it is owned.
struct InstallEnvironment {
    RunnerForm form = RunnerForm::kClient;
    MXSortedPtrList* item_list = nullptr;
    CWebServiceClient* web_service_client = nullptr;
    MachineInfo* machine = nullptr;
    InstallProgress* progress = nullptr;
    // Shows a message box with an OK button; without one the text is only logged.
    std::function<void(std::string_view text)> show_message;
    // Told of every command before it runs.
    std::function<void(const QueuedCommandEvent& event)> on_command;
    // Told when an item is completed: installed, or not (one of its programs could not be started).
    std::function<void(const std::string& item_id, bool installed)> on_item_completed;
    // Told when an item cannot be queued, with the reason in words for the user.
    std::function<void(const std::string& item_id, const std::string& reason)> on_not_queued;
    // Told when an item whose commands all ran cannot be completed yet (its History entry cannot be
    // saved), with the reason in words for the user; it stays queued for a later run.
    std::function<void(const std::string& item_id, const std::string& reason)> on_not_recorded;
    // The desktop the click thread presses buttons on; none: a desktop without windows.
    std::shared_ptr<platform::Automation> desktop;
    // Reports a completed item in the session's place; empty: the session reports it to the service
    // unless the process runs in test mode.
    std::function<void(const std::string& item_id)> report_completed;
    // Deletes the package of `item_id` (Downloads\<ID>.zip, .cab and Archives\<ID>).
    std::function<void(std::string_view item_id)> delete_package_files;
    // Told when a step passes one of the points above.
    std::function<void(QueuePoint point, const std::string& item_id)> at_point;
};

// The install queue of one client: the queue writer, the runner of the "Serialized" values and the
// executor of one command. Used from one thread at a time (the install worker's).
class InstallSession {
public:
    // A runner that has not moved on after this many rounds gives up with "Setup Error!".
    static constexpr int kMaxRounds = 260;
    // The agent's runner deletes a value whose first command cannot be taken out this many times.
    static constexpr int kMaxPopFailures = 3;
    // The queue writer resumes its walk at most this many times.
    static constexpr int kMaxWalkResumes = 31;

    explicit InstallSession(InstallEnvironment environment);
    ~InstallSession();
    InstallSession(const InstallSession&) = delete;
    InstallSession& operator=(const InstallSession&) = delete;

    // Queue index 0, a new (not started) click thread, the OS type cache unknown.
    void InitInstallSession();
    // The install dialog's start: the item walk and the running number of value names begin again.
    void ResetItemWalk();

    // Queues the next run of selected items: 1 when the queue holds values afterwards.
    int QueueSelectedItems();
    // Writes the item's queue value "%03d_%s" in one transaction: 1, or 0 when the item has no ID or no
    // commands, its ID is longer than UpdateItem::kMaxIdBytes, the key cannot be created, a command is
    // refused (a field holds '|', a string exceeds 511 characters, the value 1,024 bytes) or the write fails.
    int SetSerializedItems(UpdateItem& item, const std::vector<UpdateCommand>& commands, int count);
    // The number of values in the "Serialized" key; 0 when it cannot be opened.
    int CountQueuedValues() const;
    // The next item of the walk (the agent's: the next downloaded one), marked visited; null at the end
    // of the list.
    UpdateItem* NextQueueCandidate();
    // The first selected (agent: downloaded) item after `item`, marked visited; null when none or `item`
    // is not listed.
    UpdateItem* GetNextSelectedItem(const UpdateItem* item);

    // The item walk begins again at the head; the running number of value names goes on.
    void ClearItemWalk() { walk_started_ = false; }

    // Runs the queue: 1 when the run ended normally, 0 on an error or when the queue ran empty.
    int RunInstallQueue();
    // The start of a run: the click thread started, the restart flags cleared.
    void BeginInstallRun();
    // Takes one command out of the value at QueueIndex() and runs it; finishes the item when its last
    // command ran.
    QueueStep RunQueueStep();
    // Executes one popped command: 1 or 0 as the keyword's action reports.
    int ExecuteSerializedCommand(const SerializedFields& fields, std::u16string_view item_id);

    // The worker: clears the results, queues, runs, stamps "Last Update" and sets the results, then
    // calls `finished`. Returns 0.
    int InstallWorkerThread(const std::function<void()>& finished);

    bool ResetSeen() const { return reset_seen_; }
    bool ResetWithRest() const { return reset_with_rest_; }
    uint32_t QueueIndex() const { return queue_index_; }

private:
    enum class CommandOutcome { kDone, kNotStarted };
    enum class RoundEnd { kNextRound, kRunEnded };

    // `prepared` (program commands only): the program as it was checked before its command was taken;
    // null: prepared here.
    CommandOutcome Execute(const SerializedFields& fields, std::u16string_view item_id, int& result,
                           PreparedProgram* prepared = nullptr);
    // Completes the item of `value_name`: history, report, packages, catalog entry, value, each step
    // journalled in the pending record so that a run cut short anywhere completes it once. False, with
    // the item left queued and journalled for a later run, when its History entry cannot be saved.
    bool CompleteItem(CRegistry& key, const std::string& value_name, const std::string& item_id);
    // The end test after a completed item: true when the run ends here.
    bool RunEndsAfter(const std::string& item_id);
    void MarkNotInstalled(const std::string& item_id);
    // The texts the item's History entry takes: the item list, else DownloadedCatalog.xml, else the
    // pending record.
    std::optional<UpdateItem> HistoryItem(const std::string& item_id);
    void PostItemStatus(const std::string& value_name);
    bool IsIdQueued(const std::string& item_id) const;
    bool IsAgentForm() const { return environment_.form == RunnerForm::kAgent; }
    // The walk's mark of an item to install: selected (client) or downloaded (agent).
    bool IsMarked(const UpdateItem& item) const;
    // True when `next` is installed in the same run as the item before it.
    bool GroupsWithPrevious(const UpdateItem* next) const;
    // The agent's way out for a value whose command cannot be taken out.
    QueueStep HandlePopFailure(CRegistry& key, const std::string& value_name);
    // The client keeps the item's History texts aside when its commands span a restart.
    void StashAtRestart(const std::string& item_id);
    // A pending record left by a completion cut short after its value went is dropped before the item is
    // queued again.
    void DropStalePendingItem(const std::string& item_id);
    // An install date for the item's History entry that no earlier entry of the item holds.
    static std::string FreshInstallDate(const std::string& item_id);
    void Reach(QueuePoint point, const std::string& item_id);

    InstallEnvironment environment_;
    ReportContext report_;
    std::unique_ptr<CSendMessageThread> click_thread_;
    uint32_t queue_index_ = 0;
    MXSortedPtrList::iterator walk_;
    bool walk_started_ = false;
    int running_number_ = 0;
    bool reset_seen_ = false;
    bool reset_with_rest_ = false;
    std::set<std::string> not_installed_;
    std::string failed_value_;
    int failed_pops_ = 0;
};

// An item is independent when its INDEPENDENTINSTALL starts with '1'.
bool IsIndependentItem(const UpdateItem& item);
