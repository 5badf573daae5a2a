#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_catalog.h"
#include "agent/agent_download.h"
#include "agent/agent_install.h"
#include "agent/main_thread.h"
#include "agent/notifier_control.h"
#include "agent/schedule.h"
#include "engine/catalog/item_list.h"
#include "engine/catalog/machine_probe.h"
#include "engine/inventory/machine_info.h"
#include "engine/selfupdate/self_update.h"

// The passes of the chain, by their place in the pass table.
enum PassIndex : int {
    kPassStart = 0,
    kPassQueueDownloaded = 1,
    kPassInquiry = 2,
    kPassDownload = 3,
    kPassDecide = 4,
    kPassCreateSerializedItems = 5,
    kPassInstallation = 6,
    kPassFinish = 9,
    kPassFinal = 10,
    kPassCount = 11,
};

// The name of a pass in the table; "(none)" for the empty entries.
const char* PassName(int pass);

// One hand-over of the chain: the pass entered and the state it runs with.
struct PassVisit {
    int pass = 0;
    int state = 0;
    bool operator==(const PassVisit&) const = default;
};

// What the chain reaches outside this thread. Empty members use the agent's real steps.
struct PassChainSteps {
    const AgentClock* clock = nullptr;
    RandomSource random;
    // TavClientApp runs.
    std::function<bool()> client_running;
    // Starts the notifier program for RunTrayApplication.
    TrayStarter tray_starter;
    // The notifier program; empty: the installed one (InstalledNotifierPath).
    std::filesystem::path notifier_program;
    std::function<void()> exit_tray;
    // Fills the client-version list; 1 / 0.
    std::function<int(CWebServiceClient* client, SelfUpdateEntryList& entries)> query_client_versions;
    // The entry that holds the installed client's version; null when none.
    std::function<SelfUpdateEntry*(SelfUpdateEntryList& entries)> find_self_update;
    std::function<SelfUpdateOutcome(const SelfUpdateEntry& entry, SelfUpdateRun& run)> start_self_update;
    // The catalog inquiry into the item list; 1 / 0.
    std::function<int(agent::AgentServiceClient& client, MXSortedPtrList& items)> query_catalog;
    // Runs the download pass's steps; the context is filled by the chain.
    agent::DownloadPassSteps download_steps;
    // One step of the installation run; empty: the installer's InstallNextSerializedCommand.
    std::function<agent::InstallNext(agent::AgentInstaller& installer)> install_step;
    // Told of every queued command before it runs.
    std::function<void(const QueuedCommandEvent& event)> on_command;
    // Reports an installed item in real mode; empty: the service client.
    std::function<void(const std::string& item_id)> send_report;
};

// The agent's main thread with the pass chain: the start pass with its client self-update and the
// resumption of a queue left by a restart, queueing of earlier downloads, the inquiry, downloads, the
// decision between installing and notifying, queueing after downloads, the installation run, the
// finish and the final pass. Each pass returns where to go next; the chain runs them in a loop.
class CTAVPassChainThread : public CTAVMainThread {
public:
    CTAVPassChainThread(Context context, PassChainSteps steps);
    CTAVPassChainThread(Context context, PassChainSteps steps, std::string mode, int wait,
                        std::string service_url);
    ~CTAVPassChainThread() override;

    int RunPassChain() override;

    // Every hand-over of the last chain, in order.
    const std::vector<PassVisit>& Trace() const { return trace_; }
    const MXSortedPtrList& Items() const { return items_; }

private:
    // Where a pass goes: another pass (its table state), its own pass with a new state, or the end.
    struct Handover {
        enum class Kind { kGoTo, kGoOn, kEnd } kind = Kind::kEnd;
        int target = 0;
        int result = 0;
    };
    static Handover GoTo(int pass) { return {Handover::Kind::kGoTo, pass, 0}; }
    static Handover GoOn(int state) { return {Handover::Kind::kGoOn, state, 0}; }
    static Handover End(int result) { return {Handover::Kind::kEnd, 0, result}; }

    Handover RunPass(int pass, int state);
    Handover StartPass();
    Handover StartSelfUpdatePass(const SelfUpdateEntry& entry);
    Handover QueueDownloadedPass(int state);
    Handover InquiryPass();
    Handover DownloadPassStep();
    Handover DecidePass();
    Handover CreateSerializedItemsPass(int state);
    Handover InstallationPass(int state);
    Handover FinishPass(int state);
    Handover FinalPassStep();

    bool TestMode() const { return Mode() == "1"; }
    bool ClientRunning() const;
    // The client test repeated each time "Update Progress" rises, before the queue or document writes
    // that follow. True when the run may go on.
    bool ClientStillAbsent(const char* pass_tag);
    void Notify(int kind, int number);
    void ExitTray();
    int QueueItem(UpdateItem& item);
    // After a queued item: the next downloaded item continues the group when it is automatic and not
    // independent.
    bool NextContinuesGroup(const UpdateItem& item);
    bool QueuePositionPastEnd() const;
    std::uint32_t Now() const;
    void LoadDownloadedList(const char* pass_tag);

    PassChainSteps steps_;
    SystemAgentClock system_clock_;
    std::unique_ptr<agent::AgentServiceClient> service_;
    MXSortedPtrList items_{agent::CompareAutoInstallKind};
    SelfUpdateEntryList client_versions_;
    MachineInfo machine_;
    RealMachineProbe probe_;
    std::unique_ptr<agent::AgentInstaller> installer_;
    std::array<int, kPassCount> states_{};
    int round_counter_ = 0;
    int notification_level_ = agent::kNoticeLevelNone;
    std::vector<PassVisit> trace_;
};
