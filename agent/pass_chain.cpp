/*
 * Runs one unattended update as a chain of passes, each a small state machine that returns where
 * to go next. RunPassChain loops over these hand-overs: going on changes the state of the same
 * pass, going to switches the pass, ending returns the result. After the start checks the chain
 * installs a waiting queue, or queues items downloaded earlier, or inquires, downloads, decides
 * and queues; installation and finish follow a filled queue. The passes share the item list and
 * the installer, both renewed at the start of a chain. Hand-overs never lead back to an earlier
 * pass; repetition happens within a pass.
 */
#include "agent/pass_chain.h"

#include <filesystem>
#include <string_view>

#include "agent/agent_log.h"
#include "agent/process_list.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_locks.h"
#include "engine/common/product_paths.h"
#include "engine/download/package_name.h"
#include "engine/install/install_report.h"
#include "engine/selfupdate/self_update_list.h"
#include "engine/selfupdate/self_update_version.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/file_modes.h"
#include "platform/installed_program.h"
#include "platform/instance_lock.h"

namespace {

constexpr char kBanner[] = "--------------------------------------------------------------";
constexpr char kClientProgram[] = "TavClientApp";
// Counts the times the walk came back without a candidate, not the items. QueueDownloadedPass
// starts at 1 and gives up after 30 such returns; CreateSerializedItemsPass starts at 0 and gives
// up after 31.
constexpr int kQueueRounds = 30;
constexpr int kEulaNoticeNumber = 20;

// Empty text counts as not beginning with 1, so an item without the value may be grouped with
// others.
bool BeginsWithOne(const std::string& text) {
    return !text.empty() && text.front() == '1';
}

void WriteBanner(const char* title) {
    DebugLog("%s", "");
    DebugLog("%s", kBanner);
    DebugLog("%s", title);
    DebugLog("%s", kBanner);
}

}  // namespace

const char* PassName(int pass) {
    // Indexed by pass number, so the order of the names must follow the pass constants. Numbers 7
    // and 8 have no name and read like an out-of-range pass.
    static constexpr std::array<const char*, kPassCount> kNames = {
        "sfBP_Start",       "sfBP_1", "sfBP_2", "DownloadPass", "sfBP_4",   "CreateSerializedItemsPass",
        "InstallationPass", "(none)", "(none)", "FinishPass",   "FinalPass"};
    if (pass < 0 || pass >= kPassCount) {
        return "(none)";
    }
    return kNames[static_cast<std::size_t>(pass)];
}

CTAVPassChainThread::CTAVPassChainThread(Context context, PassChainSteps steps)
    : CTAVPassChainThread(std::move(context), std::move(steps), "0", 0, "") {}

CTAVPassChainThread::CTAVPassChainThread(Context context, PassChainSteps steps, std::string mode, int wait,
                                         std::string service_url)
    : CTAVMainThread(std::move(context), std::move(mode), wait, std::move(service_url)),
      steps_(std::move(steps)) {
    // Without a service URL the client gets a null pointer rather than empty text.
    service_ =
        std::make_unique<agent::AgentServiceClient>(ServiceUrl().empty() ? nullptr : ServiceUrl().c_str());
    // The clock is settled before the random source, because the seed is read from it.
    if (steps_.clock == nullptr) {
        steps_.clock = &system_clock_;
    }
    if (!steps_.random) {
        steps_.random = SeededRandomSource(steps_.clock->Now());
    }
    states_.fill(1);
}

CTAVPassChainThread::~CTAVPassChainThread() {
    // The thread reads the members below: it ends before they go.
    StopAndJoin();
}

int CTAVPassChainThread::RunPassChain() {
    trace_.clear();
    // Without this, a second chain on the same object would enter its passes in the states where
    // the first one left them.
    states_.fill(1);
    round_counter_ = 0;
    notification_level_ = agent::kNoticeLevelNone;
    items_.DeleteAll();
    // The environment carries plain pointers to members of this object, so the installer may be
    // used only while they live. It is built here, not in the constructor; the passes below rely
    // on it being there.
    agent::AgentInstallEnvironment environment;
    environment.items = &items_;
    environment.web_service_client = service_->service.get();
    environment.machine = &machine_;
    environment.real_mode = !TestMode();
    environment.on_command = steps_.on_command;
    environment.send_report = steps_.send_report;
    installer_ = std::make_unique<agent::AgentInstaller>(std::move(environment));

    // Each pass returns its hand-over; the loop runs the next one, so the stack never grows with the
    // number of hand-overs.
    int pass = kPassStart;
    for (;;) {
        const int state = states_[static_cast<std::size_t>(pass)];
        // Recorded before the pass runs, so the trace also holds the step that ends the chain.
        trace_.push_back({pass, state});
        DebugLog("[PassChain] %s(%d)", PassName(pass), state);
        const Handover next = RunPass(pass, state);
        switch (next.kind) {
            case Handover::Kind::kEnd:
                return next.result;
            case Handover::Kind::kGoOn:
                // Here the target is a state number. The pass stays the same and is called again
                // with the new state.
                states_[static_cast<std::size_t>(pass)] = next.target;
                break;
            case Handover::Kind::kGoTo:
                // Here the target is a pass number. The pass being left keeps its state.
                pass = next.target;
                break;
        }
    }
}

CTAVPassChainThread::Handover CTAVPassChainThread::RunPass(int pass, int state) {
    switch (pass) {
        case kPassStart:
            return StartPass();
        case kPassQueueDownloaded:
            return QueueDownloadedPass(state);
        case kPassInquiry:
            return InquiryPass();
        case kPassDownload:
            return DownloadPassStep();
        case kPassDecide:
            return DecidePass();
        case kPassCreateSerializedItems:
            return CreateSerializedItemsPass(state);
        case kPassInstallation:
            return InstallationPass(state);
        case kPassFinish:
            return FinishPass(state);
        case kPassFinal:
            return FinalPassStep();
        default:
            return End(0);
    }
}

bool CTAVPassChainThread::ClientRunning() const {
    if (steps_.client_running) {
        return steps_.client_running();
    }
    // Only the installed client counts, or whoever holds its lock (the harness does while it works on
    // the product folder): a program of the same name elsewhere is not the client.
    if (platform::IsInstanceLockHeld(ClientLockFile())) {
        return true;
    }
    int found = 0;
    // The call must return 1 and also report 1 in `found`; any other pair counts as not running.
    return IsInstalledProgramRunning(platform::InstalledProgram(kClientProgram), found) == 1 && found == 1;
}

bool CTAVPassChainThread::ClientStillAbsent(const char* pass_tag) {
    if (!ClientRunning()) {
        return true;
    }
    DebugLog("[%s] 메인프로그램이 실행중입니다. 프로그램을 종료합니다.", pass_tag);
    return false;
}

void CTAVPassChainThread::Notify(int kind, int number) {
    // The notice is logged before the start is tried, so the log shows it even when the notifier
    // cannot be started.
    DebugLog("[PassChain:notice] %s", NotifierCommandLine(kind, number).c_str());
    const std::string path =
        (steps_.notifier_program.empty() ? InstalledNotifierPath() : steps_.notifier_program).string();
    if (steps_.tray_starter) {
        RunTrayApplication(kind, path, number, steps_.tray_starter);
    } else {
        RunTrayApplication(kind, path, number);
    }
}

void CTAVPassChainThread::ExitTray() {
    if (steps_.exit_tray) {
        steps_.exit_tray();
    } else {
        ExitTrayProgram();
    }
}

std::uint32_t CTAVPassChainThread::Now() const {
    // Cut to 32 bits, the width of the product values it is written to.
    return static_cast<std::uint32_t>(steps_.clock->Now());
}

int CTAVPassChainThread::QueueItem(UpdateItem& item) {
    // The passes ignore this result and count the queue's values instead, which also covers an
    // item that queued nothing.
    return installer_->SetSerializedItems(item, item.commands, item.CommandCount());
}

bool CTAVPassChainThread::NextContinuesGroup(const UpdateItem& item) {
    const UpdateItem* next = installer_->GetNextSelectedItem(&item);
    // Tells whether the item after this one belongs in the same installation. With automatic items
    // A "0", B "0" and C "1", A is followed by B, but B is not followed by C: A and B are
    // installed together and C stays out.
    return next != nullptr && agent::IsAutomaticItem(*next) && !BeginsWithOne(next->independentinstall);
}

void CTAVPassChainThread::LoadDownloadedList(const char* pass_tag) {
    if (agent::MakeDownloadXmlList(*service_, items_) == 1) {
        DebugLog("[%s] Make UpdateItemList.. success..", pass_tag);
    } else {
        DebugLog("[%s] start..", pass_tag);
    }
}

CTAVPassChainThread::Handover CTAVPassChainThread::StartPass() {
    // Counted before the wait and used again after it, to decide whether a self-update may start.
    const int pending = agent::CountSerializedValues();
    if (pending == 0) {
        WriteUpdateProgress(kUpdateProgressIdle);
    }
    DebugLogW("Wait 5 minute..");
    // A result of 1 means the session ended during the wait, so nothing more than the final pass
    // is run.
    if (StartWait(Waiter()) == 1) {
        return GoTo(kPassFinal);
    }
    if (ClientRunning()) {
        DebugLog("%s", "[sfBP_Start] 메인프로그램이 실행중입니다. 프로그램을 종료합니다.");
        return GoTo(kPassFinal);
    }
    if (ReadEulaAccepted() == 0) {
        DebugLog("%s", "[sfBP_Start] EULA에 동의하지 않았습니다. 프로그램을 종료합니다.");
        Notify(kNotifyEulaCheck, kEulaNoticeNumber);
        return GoTo(kPassFinal);
    }
    const int listed = steps_.query_client_versions
                           ? steps_.query_client_versions(service_->service.get(), client_versions_)
                           : QueryClientVersionList(service_->service.get(), client_versions_,
                                                    machine_.os_type, machine_.os_version);
    // Without a version list the run goes no further, not even to commands already queued.
    if (listed != 1) {
        return GoTo(kPassFinal);
    }
    SelfUpdateEntry* entry = steps_.find_self_update ? steps_.find_self_update(client_versions_)
                                                     : FindSelfUpdateEntry(client_versions_);
    // Commands waiting at the start come before a self-update: with any of them pending the entry
    // is passed over and the queue is installed.
    if (entry != nullptr && pending == 0) {
        return StartSelfUpdatePass(*entry);
    }
    WriteUpdateProgress(kUpdateProgressInstalling);
    // The client may have started during the version query, hence the second look. If it did, the
    // final pass puts the progress back to idle, provided the queue is empty.
    if (!ClientStillAbsent("sfBP_Start")) {
        return GoTo(kPassFinal);
    }
    if (agent::CountSerializedValues() == 0) {
        return GoTo(kPassQueueDownloaded);
    }
    // This run has searched for nothing yet, so the item list is filled from the earlier download
    // before the installer works through the old queue.
    LoadDownloadedList("sfBP_Start");
    return GoTo(kPassInstallation);
}

CTAVPassChainThread::Handover CTAVPassChainThread::StartSelfUpdatePass(const SelfUpdateEntry& entry) {
    DebugLog("%s", "[sfBP_Start] Update(TAV2.0)를 실행합니다.");
    // Declared outside the start call because the failure branch below reads the working folder
    // from it.
    SelfUpdateRun run;
    SelfUpdateOutcome outcome;
    if (steps_.start_self_update) {
        outcome = steps_.start_self_update(entry, run);
    } else {
        // The download stops at the end of the session; its partial file stays for a later run.
        SelfUpdateOptions options;
        options.fetch.stop = [this] { return Waiter().EndSessionSet(); };
        outcome = StartSelfUpdate(entry, options, run);
    }
    switch (outcome) {
        case SelfUpdateOutcome::kUnpackFailed:
            DebugLog("%s", "[sfBP_Start] Update(TAV2.0)가 실패했습니다. 프로그램을 종료합니다.");
            break;
        case SelfUpdateOutcome::kStartFailed: {
            const std::string command = (run.setup.working_folder / entry.CMDLINE).string();
            DebugLogW("Fail to ExecuteCommand: path(%s) cmd(%s)", command.c_str(), entry.CMDLINE.c_str());
            break;
        }
        default:
            break;
    }
    // Each outcome leads here, success included: content is not searched in the same run as a
    // self-update.
    return GoTo(kPassFinal);
}

CTAVPassChainThread::Handover CTAVPassChainThread::QueueDownloadedPass(int state) {
    switch (state) {
        case 1:
            // From this setting upwards nothing is queued without the user, so items downloaded
            // earlier are left alone. DecidePass applies the opposite test after a download.
            if (ReadLiveOption() >= kLiveOptionDownloadThenNotify) {
                WriteUpdateProgress(kUpdateProgressIdle);
                return GoTo(kPassInquiry);
            }
            LoadDownloadedList("sfBP_1");
            round_counter_ = 1;
            return GoOn(2);
        case 2:
            if (round_counter_ > kQueueRounds) {
                // Items may have been queued before the rounds ran out; only an empty queue sends
                // the chain on to the inquiry.
                if (agent::CountSerializedValues() != 0) {
                    return GoTo(kPassInstallation);
                }
                WriteUpdateProgress(kUpdateProgressIdle);
                return GoTo(kPassInquiry);
            }
            return GoOn(3);
        case 3: {
            UpdateItem* item = installer_->NextQueueCandidate();
            if (item == nullptr) {
                ++round_counter_;
                return GoOn(2);
            }
            QueueItem(*item);
            // An item that begins with 1 is installed by itself. Another one keeps state 3 going
            // while its successor continues the group, so the whole group is in the queue before
            // installation starts.
            const bool grouped = !BeginsWithOne(item->independentinstall) && NextContinuesGroup(*item);
            if (grouped) {
                return GoOn(3);
            }
            // Only a filled queue is installed: an item that queued nothing must not keep every later
            // run from its inquiry.
            if (agent::CountSerializedValues() != 0) {
                return GoTo(kPassInstallation);
            }
            WriteUpdateProgress(kUpdateProgressIdle);
            return GoTo(kPassInquiry);
        }
        default:
            return End(0);
    }
}

CTAVPassChainThread::Handover CTAVPassChainThread::InquiryPass() {
    // Read before the wait: a change made during it does not affect this pass, though DecidePass
    // reads the setting again.
    const std::uint32_t live_option = ReadLiveOption();
    const int live = static_cast<int>(live_option);
    // Real mode waits a random time, test mode the plain start wait. Both return 1 when the
    // session ended.
    const int ended = TestMode() ? StartWait(Waiter()) : RandomStartDelay(Waiter(), steps_.random);
    if (ended == 1) {
        return GoTo(kPassFinal);
    }
    if (ClientRunning()) {
        DebugLog("%s", "[sfBP_2] 메인프로그램이 실행중입니다. 프로그램을 종료합니다.");
        return GoTo(kPassFinal);
    }
    const LiveOptionBand band = LiveOptionBandOf(live_option);
    if (band == LiveOptionBand::kNever) {
        DebugLog("[sfBP_2] LiveOption(%d). MSG(프로그램을 종료합니다.)", live);
        return GoTo(kPassFinal);
    }
    // Test mode skips the once-a-day limit and leaves the stored inquiry time untouched, so it can
    // be repeated on one day.
    if (!TestMode()) {
        int same_day = 0;
        if (LastInquiry(same_day, *steps_.clock) == 0) {
            DebugLog("[sfBP_2] LastInquiry() failed..  LiveOption(%d). MSG(프로그램을 종료합니다.)", live);
            return GoTo(kPassFinal);
        }
        if (same_day == 1) {
            DebugLog("[sfBP_2] LiveOption(%d). MSG(이미 업데이트 조회를 했습니다. 프로그램을 종료합니다.)",
                     live);
            return GoTo(kPassFinal);
        }
        // Written before the weekday test and the query, so a run that ends at either of them
        // still counts as the inquiry of that day.
        WriteProductDword(kLastInquiryValue, Now());
    }
    // In this band the setting is itself a day code and must equal the code of today.
    if (band == LiveOptionBand::kOneDay && live_option != IsUpdateDayCode(*steps_.clock)) {
        DebugLog("[sfBP_2] LiveOption(%d). MSG(업데이트하는 날이 아닙니다. 프로그램을 종료합니다.)", live);
        return GoTo(kPassFinal);
    }
    // The lambda is called on the spot and only when no step was supplied; its search context
    // lives just for that call.
    const int queried = steps_.query_catalog ? steps_.query_catalog(*service_, items_) : [this] {
        CatalogSearchContext context{service_->service.get(), &items_, &machine_, &probe_, nullptr};
        return agent::QueryContentCatalog(*service_, context, ProcessTestMode());
    }();
    if (queried != 1) {
        // The documents of an earlier check are no ground to download or sweep on.
        DebugLog("[sfBP_2] QueryContentCatalog() failed..  LiveOption(%d). MSG(프로그램을 종료합니다.)",
                 live);
        return GoTo(kPassFinal);
    }
    WriteLastCatalogUpdateTime(*steps_.clock);
    if (agent::SearchedCatalogIsEmpty() == 1) {
        DebugLog("[sfBP_2] LiveOption(%d). MSG(업데이트 항목이 없습니다. 프로그램을 종료합니다.)", live);
        return GoTo(kPassFinal);
    }
    if (band == LiveOptionBand::kNotifyOnly) {
        DebugLog("[sfBP_2] LiveOption(%d). MSG(프로그램을 종료합니다.)", live);
        // The notice carries the smallest message kind among the found items. Nothing is
        // downloaded in this band.
        Notify(kNotifyNewUpdate, agent::SmallestMsgKind(items_));
        return GoTo(kPassFinal);
    }
    WriteBanner("\tItem Downloading...");
    WriteUpdateProgress(kUpdateProgressDownloading);
    if (!ClientStillAbsent("sfBP_2")) {
        return GoTo(kPassFinal);
    }
    Notify(kNotifyDownload, 0);
    // Done after the last early exit above, so a run that stops before downloading does not reset
    // the downloaded catalog.
    agent::ResetDownloadedCatalog();
    return GoTo(kPassDownload);
}

CTAVPassChainThread::Handover CTAVPassChainThread::DownloadPassStep() {
    // A fresh product folder has neither: the downloads and unpacking need both.
    platform::CreateFolders(DownloadsFolder());
    platform::CreateFolders(ArchivesFolder());
    agent::DownloadPassContext context;
    context.items = &items_;
    context.end_session = [this] { return Waiter().EndSessionSet(); };
    // The "T:" value slows unpacking in test mode only; real mode passes 0.
    context.unpack_pause = std::chrono::milliseconds(TestMode() ? WaitValue() : 0);
    context.steps = steps_.download_steps;
    // A step supplied for the download pass wins. Otherwise the chain's own ExitTray is used,
    // which in turn honours a supplied exit_tray.
    if (!context.steps.exit_tray) {
        context.steps.exit_tray = [this] { ExitTray(); };
    }
    const agent::DownloadPassResult result = agent::DownloadPass(context);
    // Kept for DecidePass, which sends it as the number of its notice.
    notification_level_ = result.notification_level;
    if (result.end == agent::DownloadPassEnd::kSessionEnded) {
        return GoTo(kPassFinal);
    }
    return GoTo(kPassDecide);
}

CTAVPassChainThread::Handover CTAVPassChainThread::DecidePass() {
    if (ReadLiveOption() < kLiveOptionDownloadThenNotify) {
        WriteUpdateProgress(kUpdateProgressIdle);
        int same_day = 0;
        // Only a successful look that finds no automatic update today leads to installation. A
        // failed look, an update already made today and a setting that asks for a notice all fall
        // through to the notice below.
        if (LastAutomaticUpdate(same_day, *steps_.clock) == 1) {
            if (same_day == 0) {
                installer_->ClearWalk();
                return GoTo(kPassCreateSerializedItems);
            }
            DebugLog("%s", "[sfBP_4] 이미 업데이트를 진행했습니다..");
        } else {
            DebugLog("%s", "[sfBP_4] LastAutomaticUpdate() failed.");
        }
    }
    DebugLog("[sfBP_4] LiveOption(%d). MSG(프로그램을 종료합니다.)", static_cast<int>(ReadLiveOption()));
    Notify(kNotifyNewUpdate, notification_level_);
    return GoTo(kPassFinal);
}

CTAVPassChainThread::Handover CTAVPassChainThread::CreateSerializedItemsPass(int state) {
    switch (state) {
        case 1:
            WriteBanner("\tCreate SerializedItems");
            WriteUpdateProgress(kUpdateProgressInstalling);
            if (!ClientStillAbsent("CreateSerializedItemsPass")) {
                return GoTo(kPassFinal);
            }
            round_counter_ = 0;
            return GoOn(2);
        case 2:
            // The count moves only when the walk returns no item, so items themselves do not use
            // up rounds.
            if (round_counter_ <= kQueueRounds) {
                return GoOn(3);
            }
            if (agent::CountSerializedValues() != 0) {
                return GoTo(kPassInstallation);
            }
            WriteUpdateProgress(kUpdateProgressIdle);
            // The running notifier is asked to quit before the new notice starts one. In the other
            // order the request would reach the new notifier as well.
            ExitTray();
            DebugLog("[sfBP_4] LiveOption(%d). MSG(프로그램을 종료합니다.)",
                     static_cast<int>(ReadLiveOption()));
            Notify(kNotifyNewUpdate, agent::SmallestMsgKind(items_));
            return GoTo(kPassFinal);
        case 3: {
            UpdateItem* item = installer_->NextQueueCandidate();
            if (item == nullptr) {
                ++round_counter_;
                return GoOn(2);
            }
            // Items that are not automatic are passed over without using a round; the closing
            // notice is left to tell of them if nothing gets queued.
            if (!agent::IsAutomaticItem(*item)) {
                return GoOn(3);
            }
            QueueItem(*item);
            if (!BeginsWithOne(item->independentinstall) && NextContinuesGroup(*item)) {
                return GoOn(3);
            }
            // An empty queue is not installed: the walk goes on to the next item.
            if (agent::CountSerializedValues() != 0) {
                return GoTo(kPassInstallation);
            }
            return GoOn(3);
        }
        default:
            return End(0);
    }
}

bool CTAVPassChainThread::QueuePositionPastEnd() const {
    CRegistry key;
    if (key.Open(kSerializedKeyPath) == 0) {
        return false;
    }
    key.QueryValueCount();
    // Positions count from 0: with 3 values, position 2 is still inside and 3 is past the end. A
    // key that cannot be opened was answered with false above.
    return static_cast<std::uint32_t>(installer_->QueuePosition()) >= key.ValueCount();
}

CTAVPassChainThread::Handover CTAVPassChainThread::InstallationPass(int state) {
    switch (state) {
        case 1:
            Notify(kNotifyInstallation, 0);
            installer_->BeginInstallation();
            return GoOn(2);
        case 2:
            // Counted again before each command, because running one can change the queue; once it
            // is empty the run goes to its finish.
            if (agent::CountSerializedValues() == 0) {
                return GoTo(kPassFinish);
            }
            switch (steps_.install_step ? steps_.install_step(*installer_)
                                        : installer_->InstallNextSerializedCommand()) {
                case agent::InstallNext::kNextCommand:
                    return GoOn(2);
                case agent::InstallNext::kFinishPass:
                    return GoTo(kPassFinish);
                case agent::InstallNext::kChainEnds:
                    break;
            }
            // Past the last value the run is over, not broken: it still finishes.
            if (QueuePositionPastEnd()) {
                return GoTo(kPassFinish);
            }
            // Ends the chain at once, without the finish and final passes, so neither the update
            // time nor the progress value is written here.
            return End(0);
        default:
            return End(0);
    }
}

CTAVPassChainThread::Handover CTAVPassChainThread::FinishPass(int state) {
    // Written before the state test, so the time is stored whichever way this pass goes on.
    WriteProductDword(kLastUpdateValue, Now());
    if (state != 1) {
        return End(0);
    }
    if (installer_->RestartFlag()) {
        // The number tells the two restart cases apart. The progress is not set to idle here; the
        // final pass does that if the queue is empty.
        Notify(kNotifyReset, installer_->RestartAfterRunFlag() ? 1 : 0);
    } else {
        WriteUpdateProgress(kUpdateProgressIdle);
        ExitTray();
        // An empty list means there is no item to report, so the notifier is closed without a
        // completion notice.
        if (!items_.IsEmpty()) {
            Notify(kNotifyInstallationComplete, 0);
        }
    }
    return GoTo(kPassFinal);
}

CTAVPassChainThread::Handover CTAVPassChainThread::FinalPassStep() {
    // Wraps the base class's final pass as a hand-over; its result becomes the result of the
    // chain.
    return End(FinalPass());
}
