#include "agent/pass_chain.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/product_paths.h"
#include "engine/download/package_name.h"
#include "engine/install/install_report.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"
#include "platform/log_sink.h"
#include "tests/agent/agent_test_helpers.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;

namespace {

// Monday 2026-12-21 10:00 UTC.
const std::int64_t kMonday = UtcSeconds(2026, 12, 21, 10, 0);
constexpr std::int64_t kDay = 24 * 60 * 60;

// Counts rounds instead of sleeping; the flag gets set after `end_after` rounds when that is given.
class ScriptedWaiter final : public RoundWaiter {
public:
    // With end_after at -1 the round count has no effect; 0 would end the session at the first
    // query, because rounds starts at 0. end_now works independently of both and is set by the
    // download fake in the middle of a run.
    bool EndSessionSet() const override { return end_now || (end_after >= 0 && rounds >= end_after); }
    // Returns at once, so waiting costs no real time and end_after is measured in rounds alone.
    void SleepRound() override { ++rounds; }

    int rounds = 0;
    int end_after = -1;
    bool end_now = false;
};

// The tables fill this by position, as in ItemSpec{"A", false, 1, true, "5", "12"}, where "12"
// lands in msgkind. Moving or inserting a field therefore changes the meaning of those rows
// without necessarily breaking the build.
struct ItemSpec {
    std::string id;
    bool independent = false;
    // 0 is a valid count and gives an item with an empty command list; several rows rely on it to
    // show that such an item is not installed.
    int commands = 1;
    bool automatic = true;
    std::string kind = "5";
    // Comes back as the number in the notice: a row with "12" here expects "NEWUPDATE 12".
    std::string msgkind = "20";
    // Index of a restart command among the commands; -1 for none.
    int reset_at = -1;
    // The other commands.
    std::string keyword = "GENERAL_EXECUTION";
    // The unpack fake creates an empty folder, so no such program exists there. A command still
    // counts as run, because the record comes from on_command and not from a program that starts.
    std::string argument = "missing.exe";
    // The argument in all five places (an empty one is stored as "(null)").
    bool every_argument = false;
};

// A stored time relative to the row's now. kAbsent and kZero are kept apart because the chain
// treats them differently: without a Last Inquiry value the run ends at pass 2, with a 0 it goes
// through to the installation.
enum class Stamp { kAbsent, kZero, kYesterday, kToday };

// A row names just what differs from the defaults, which describe an accepted licence, Live Option
// 100, both stamps a day old and no client running. Designated initializers must follow the order
// of declaration, so the order here binds the rows too.
struct ChainCase {
    const char* name;
    // Registry and documents at the start.
    std::optional<std::uint32_t> live_option = 100;
    bool eula = true;
    bool test_mode = false;
    std::vector<ItemSpec> downloaded = {};  // DownloadedCatalog.xml
    std::vector<ItemSpec> queued = {};      // left in the install queue by an earlier run
    Stamp last_inquiry = Stamp::kYesterday;
    Stamp last_automatic = Stamp::kYesterday;
    // The outside world during the run.
    std::vector<bool> client_running = {};  // answers in order; false after them
    // 1 supplies one version entry. Any other value is handed to the chain as the result, with the
    // list left as it was.
    int version_query = 1;
    // Has an effect only together with version_query 1, since otherwise there is no entry to
    // offer.
    bool self_update_offered = false;
    // Any value but 1 makes the inquiry return 0 and leaves both the item list and the searched
    // catalog as they were.
    int catalog_query = 1;
    std::vector<ItemSpec> found = {};  // the inquiry's items
    std::int64_t now = kMonday;
    // Seconds added to UTC for local time. 2 * 60 * 60 turns Monday 23:30 UTC into Tuesday 01:30
    // local, which is how the rows show that the weekday is taken from UTC.
    std::int64_t local_offset = 0;
    // What the run must do.
    std::string passes = {};
    std::vector<std::string> notices = {};
    // The rows expect 2 where a queue stays behind and 0 everywhere else.
    std::uint32_t update_progress = 0;
    // Value names in enumeration order, a three-digit index followed by the id, such as "000_A".
    // The restart row expects "000_X0" to stay although X1 of the same group has run and gone.
    std::vector<std::string> queue_left = {};
    // Means that Last Inquiry equals now exactly. A stamp seeded as kToday lies 60 seconds
    // earlier, so an untouched one is still told apart from a new one.
    bool inquiry_stamped = false;
    // Independent of inquiry_stamped: the row with another weekday's code stamps without asking,
    // and the test mode row asks without stamping.
    bool inquiry = false;
    bool self_update = false;
    // A restart command adds no entry, so X0 with three commands, the second a restart, is
    // expected twice.
    std::vector<std::string> ran = {};              // items whose commands ran, once per command
    std::vector<std::string> downloaded_left = {};  // DownloadedCatalog.xml at the end
    std::string log_line = {};                      // a line the run writes
};

// Expands a spec into a full item; the flags become the texts "1" and "0" that the item stores.
// Used for the seeded catalogs and queue as well as for the answer to the inquiry, so all of them
// describe an id in the same way.
UpdateItem MakeItem(const ItemSpec& spec) {
    UpdateItem item;
    item.id = spec.id;
    item.name = "Name of " + spec.id;
    item.kind = spec.kind;
    item.msgkind = spec.msgkind;
    item.autoinstall = spec.automatic ? "1" : "0";
    item.independentinstall = spec.independent ? "1" : "0";
    // The download fake dereferences the result of PackageNameFromUrl without a check, so an id
    // has to yield a file name which that function accepts.
    item.downloadurl = "http://127.0.0.1:9/" + spec.id + ".zip";
    // Has to agree with the 100 bytes that the download fake writes and reports.
    item.filesize = "100";
    // With commands = 3 and reset_at = 1 the list becomes keyword, RESET, keyword. At the default
    // -1 no index matches and every command uses the keyword.
    for (int index = 0; index < spec.commands; ++index) {
        UpdateCommand command;
        command.command = index == spec.reset_at ? "RESET" : spec.keyword;
        command.args[0] = index == spec.reset_at ? "now" : spec.argument;
        // Comes after args[0] is set and overwrites it, so it would also replace the "now" of a
        // restart command.
        if (spec.every_argument) {
            command.args.fill(spec.argument);
        }
        item.commands.push_back(command);
    }
    return item;
}

// The passes of a trace, a run of visits to one pass shown once.
std::string PassesOf(const std::vector<PassVisit>& trace) {
    std::string text;
    // Starts at a number that is no pass, so that a leading pass 0 is listed.
    int last = -1;
    for (const PassVisit& visit : trace) {
        // Only neighbours are merged: visits 0, 6, 6, 9 give "0,6,9", while a pass entered again
        // later would appear a second time. This keeps the expected text independent of how many
        // commands pass 6 works through.
        if (visit.pass == last) {
            continue;
        }
        last = visit.pass;
        text += (text.empty() ? "" : ",") + std::to_string(visit.pass);
    }
    return text;
}

// Opens the key anew for each index and stops at the first call that does not return 1. A key that
// cannot be opened therefore gives the same empty list as a queue without values.
std::vector<std::string> QueueNames() {
    std::vector<std::string> names;
    CRegistry key;
    std::string name;
    for (std::uint32_t index = 0; key.Open(kSerializedKeyPath) == 1 && key.EnumValueName(index, name) == 1;
         ++index) {
        names.push_back(name);
    }
    return names;
}

// Turns a failed read into nullopt, so that a test can tell a value that is not there from a
// stored 0.
std::optional<std::uint32_t> ReadDword(const char* name) {
    std::uint32_t value = 0;
    if (ReadProductDword(name, value) != 1) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> DownloadedIds() {
    MXPtrList<UpdateItem> items;
    std::vector<std::string> ids;
    // A result of 0 or less leaves the list empty, which is what rows without downloaded_left
    // expect.
    if (LoadDownloadedItems(items) > 0) {
        for (const UpdateItem& item : items) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

class PassChainTest : public testing::Test {
protected:
    void SetUp() override {
        CreateProductKey();
        fs::create_directories(DownloadsFolder());
        fs::create_directories(ArchivesFolder());
        // The notifier program the starter is asked to run.
        notifier_ = ProductPath("TAVNotifier");
        std::ofstream(notifier_) << "#!/bin/sh\n";
        fs::permissions(notifier_, fs::perms::owner_all);
    }

    // Needs SetUp to have run on the current root. It returns void because ASSERT_EQ leaves the
    // enclosing function with a plain return.
    void Seed(const ChainCase& test) {
        // Without a value nothing is written, which is how the row for an absent Live Option gets
        // its state.
        if (test.live_option) {
            WriteLiveOption(*test.live_option);
        }
        WriteProductDword(kUserRegistrationValue, test.eula ? 1 : 0);
        SeedStamp(kLastInquiryValue, test.last_inquiry, test.now);
        SeedStamp(kLastAutomaticUpdateValue, test.last_automatic, test.now);
        if (!test.downloaded.empty()) {
            MXSortedPtrList items{agent::CompareAutoInstallKind};
            for (const ItemSpec& spec : test.downloaded) {
                auto item = std::make_unique<UpdateItem>(MakeItem(spec));
                item->downloaded = 1;
                items.Append(std::move(item));
            }
            agent::DownloadedCatalogxml(items);
        }
        if (!test.queued.empty()) {
            MXSortedPtrList items{agent::CompareAutoInstallKind};
            for (const ItemSpec& spec : test.queued) {
                auto item = std::make_unique<UpdateItem>(MakeItem(spec));
                item->downloaded = 1;
                items.Append(std::move(item));
            }
            MachineInfo machine;
            // The queue is written by the agent's own serialisation, so its values have the form
            // and the names that the chain expects to read back.
            agent::AgentInstaller installer({&items, nullptr, &machine, false, {}, {}});
            for (UpdateItem& item : items) {
                ASSERT_EQ(installer.SetSerializedItems(item, item.commands, item.CommandCount()), 1);
            }
            // Completes the picture of an interrupted run: queued values together with a progress
            // that says an installation was under way.
            WriteUpdateProgress(kUpdateProgressInstalling);
        }
    }

    static void SeedStamp(const char* name, Stamp stamp, std::int64_t now) {
        switch (stamp) {
            // Writes nothing, so the absence depends on a root that is new for the row.
            case Stamp::kAbsent:
                break;
            case Stamp::kZero:
                WriteProductDword(name, 0);
                break;
            case Stamp::kYesterday:
                // Exactly 86,400 seconds back, the same time on the day before. The value is
                // stored unsigned in 32 bits; kMonday is 1,797,847,200 and fits.
                WriteProductDword(name, static_cast<std::uint32_t>(now - kDay));
                break;
            case Stamp::kToday:
                // One minute earlier is the same date for the times used here, 10:00 and 23:30
                // UTC. A row with now in the first minute of a day would get yesterday instead.
                WriteProductDword(name, static_cast<std::uint32_t>(now - 60));
                break;
        }
    }

    // Fakes for everything the chain reaches outside this process.
    PassChainSteps Steps(const ChainCase& test) {
        PassChainSteps steps;
        clock_.emplace(test.now, test.local_offset);
        steps.clock = &*clock_;
        steps.random = [] { return 5; };
        steps.client_running = [this, answers = test.client_running]() {
            const std::size_t call = client_calls_++;
            return call < answers.size() && answers[call];
        };
        steps.tray_starter = [this](const platform::DetachedStart& start) {
            std::string notice;
            for (const std::string& argument : start.arguments) {
                notice += (notice.empty() ? "" : " ") + argument;
            }
            notices_.push_back(notice);
            return 0;
        };
        steps.notifier_program = notifier_;
        steps.exit_tray = [] {};
        steps.query_client_versions = [result = test.version_query](CWebServiceClient*,
                                                                    SelfUpdateEntryList& entries) {
            if (result == 1) {
                entries.Append(std::make_unique<SelfUpdateEntry>("TAV", "", "1.0.0.0", "9.0.0.0", "setup",
                                                                 "http://x/u.zip"));
            }
            return result;
        };
        steps.find_self_update = [offered = test.self_update_offered](SelfUpdateEntryList& entries) {
            SelfUpdateEntry* first = nullptr;
            entries.ForEach([&first](SelfUpdateEntry& entry) {
                first = &entry;
                return false;
            });
            return offered ? first : nullptr;
        };
        steps.start_self_update = [this](const SelfUpdateEntry&, SelfUpdateRun&) {
            ++self_updates_;
            return SelfUpdateOutcome::kStarted;
        };
        steps.query_catalog = [this, test](agent::AgentServiceClient&, MXSortedPtrList& items) {
            ++inquiries_;
            if (test.catalog_query != 1) {
                return 0;
            }
            items.DeleteAll();
            std::ofstream searched(ProductPath(kSearchedCatalogFile));
            searched << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SearchedCatalog>";
            for (const ItemSpec& spec : test.found) {
                items.Insert(std::make_unique<UpdateItem>(MakeItem(spec)));
                searched << "<content><ID>" << spec.id << "</ID></content>";
            }
            searched << "</SearchedCatalog>\n";
            return 1;
        };
        steps.download_steps.free_space = [](std::uint64_t& free_bytes) {
            free_bytes = std::uint64_t{1} << 40;
            return 1;
        };
        steps.download_steps.download = [this](const std::string& url, PackageName& package,
                                               std::uint64_t& size) {
            downloads_.push_back(url);
            if (end_session_on_download_) {
                waiter_.end_now = true;
                return 0;
            }
            package = *PackageNameFromUrl(url);
            std::ofstream(DownloadsFolder() / package.FileName()) << std::string(100, 'x');
            size = 100;
            return 1;
        };
        steps.download_steps.unpack = [](const PackageName& package) {
            fs::create_directories(ArchivesFolder() / package.name);
            return 1;
        };
        steps.on_command = [this](const QueuedCommandEvent& event) { ran_.push_back(event.item_id); };
        steps.send_report = [this](const std::string& id) { reported_.push_back(id); };
        return steps;
    }

    // Runs the chain on its own thread, the way the agent is driven by messages. The longer
    // constructor is what selects test mode; Steps does not look at that field.
    void RunChain(const ChainCase& test) {
        CTAVMainThread::Context context{&waiter_, [] {}};
        auto thread = test.test_mode ? std::make_unique<CTAVPassChainThread>(context, Steps(test), "1", 0, "")
                                     : std::make_unique<CTAVPassChainThread>(context, Steps(test));
        ASSERT_EQ(thread->Start(), 1);
        // The chain is set off by this message and not by Start, so it is posted once the thread
        // is known to have started.
        thread->PostQueuedMessage(kKeyStartPassChain, nullptr);
        ASSERT_EQ(thread->Wait(kWaitInfinite), 1);
        // Copied after Wait, when the thread no longer adds visits, and before the thread object
        // is destroyed.
        trace_ = thread->Trace();
    }

    TestMachineRoot root_;
    ScriptedWaiter waiter_;
    std::optional<FixedClock> clock_;
    std::size_t client_calls_ = 0;
    std::vector<std::string> notices_;
    fs::path notifier_;
    std::vector<std::string> downloads_;
    std::vector<std::string> ran_;
    std::vector<std::string> reported_;
    std::vector<PassVisit> trace_;
    int inquiries_ = 0;
    int self_updates_ = 0;
    // Read at the moment of the download, so it may be set before or after Steps is called.
    bool end_session_on_download_ = false;
};

const ItemSpec kA{"A"};
const ItemSpec kB{"B"};
const ItemSpec kIndependent{"I", true};

std::vector<ChainCase> Scenarios() {
    const std::vector<std::string> kInstalled = {"DOWNLOAD", "INSTALLATION", "INSTALLATIONCOMPLETE"};
    // The notices of a run that downloads but does not install; 20 is the default msgkind of an
    // item.
    const std::vector<std::string> kNotified = {"DOWNLOAD", "NEWUPDATE 20"};
    // The inquiry happens in 2, the downloads in 3, the look at Last Automatic Update in 4 and the
    // installation in 6, with 10 as the last pass. Items that are already downloaded lead from 1
    // straight to 6, and a queue left by an earlier run leads from 0 to 6.
    const std::string kFullRun = "0,1,2,3,4,5,6,9,10";
    // Pass 2 is entered and goes straight to the end. Whether it asked for updates is told by the
    // inquiry field, since the trace is the same either way.
    const std::string kInquiryEnds = "0,1,2,10";
    // Live Option 100 allows every day, while 101, 102 and 103 name a weekday. On Monday UTC 101
    // runs in full, and 102 and 103 stop in pass 2, even when the local date is already Tuesday.
    return {
        {.name = "empty machine, every day: inquiry, download, queue, install",
         .found = {kA, kB},
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry_stamped = true,
         .inquiry = true,
         .ran = {"A", "B"}},
        {.name = "Live Option absent behaves as 100",
         .live_option = std::nullopt,
         .found = {kA},
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry_stamped = true,
         .inquiry = true,
         .ran = {"A"}},
        {.name = "Live Option 150 behaves as 100",
         .live_option = 150,
         .found = {kA},
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry_stamped = true,
         .inquiry = true,
         .ran = {"A"}},
        {.name = "Live Option 200: download, then notify; earlier downloads are not queued",
         .live_option = 200,
         .downloaded = {kB},
         .found = {ItemSpec{"A", false, 1, true, "5", "12"}},
         .passes = "0,1,2,3,4,10",
         .notices = {"DOWNLOAD", "NEWUPDATE 12"},
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"A"}},
        {.name = "Live Option 300: notify only",
         .live_option = 300,
         .found = {ItemSpec{"A", false, 1, true, "5", "7"}},
         .passes = kInquiryEnds,
         .notices = {"NEWUPDATE 7"},
         .inquiry_stamped = true,
         .inquiry = true,
         .log_line = "[sfBP_2] LiveOption(300). MSG(프로그램을 종료합니다.)"},
        {.name = "Live Option 400: no inquiry, Last Inquiry untouched",
         .live_option = 400,
         .found = {kA},
         .passes = kInquiryEnds,
         .log_line = "[sfBP_2] LiveOption(400). MSG(프로그램을 종료합니다.)"},
        {.name = "weekday code of today (UTC)",
         .live_option = 101,
         .found = {kA},
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry_stamped = true,
         .inquiry = true,
         .ran = {"A"}},
        {.name = "weekday code of another day",
         .live_option = 103,
         .found = {kA},
         .passes = kInquiryEnds,
         .inquiry_stamped = true,
         .log_line = "[sfBP_2] LiveOption(103). MSG(업데이트하는 날이 아닙니다. 프로그램을 종료합니다.)"},
        {.name = "local date already Tuesday, UTC still Monday",
         .live_option = 101,
         .found = {kA},
         .now = UtcSeconds(2026, 12, 21, 23, 30),
         .local_offset = 2 * 60 * 60,
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry_stamped = true,
         .inquiry = true,
         .ran = {"A"}},
        {.name = "Tuesday's code while the local date is Tuesday and UTC Monday",
         .live_option = 102,
         .found = {kA},
         .now = UtcSeconds(2026, 12, 21, 23, 30),
         .local_offset = 2 * 60 * 60,
         .passes = kInquiryEnds,
         .inquiry_stamped = true},
        {.name = "Last Inquiry absent",
         .last_inquiry = Stamp::kAbsent,
         .found = {kA},
         .passes = kInquiryEnds,
         .log_line = "[sfBP_2] LastInquiry() failed..  LiveOption(100). MSG(프로그램을 종료합니다.)"},
        {.name = "Last Inquiry 0",
         .last_inquiry = Stamp::kZero,
         .found = {kA},
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry_stamped = true,
         .inquiry = true,
         .ran = {"A"}},
        {.name = "Last Inquiry today",
         .last_inquiry = Stamp::kToday,
         .found = {kA},
         .passes = kInquiryEnds,
         .log_line = "[sfBP_2] LiveOption(100). MSG(이미 업데이트 조회를 했습니다. 프로그램을 종료합니다.)"},
        {.name = "test mode does not look at Last Inquiry",
         .test_mode = true,
         .last_inquiry = Stamp::kToday,
         .found = {kA},
         .passes = kFullRun,
         .notices = kInstalled,
         .inquiry = true,
         .ran = {"A"}},
        {.name = "Last Automatic Update absent: notify",
         .last_automatic = Stamp::kAbsent,
         .found = {kA},
         .passes = "0,1,2,3,4,10",
         .notices = kNotified,
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"A"},
         .log_line = "[sfBP_4] LastAutomaticUpdate() failed."},
        {.name = "Last Automatic Update today: notify",
         .last_automatic = Stamp::kToday,
         .found = {kA},
         .passes = "0,1,2,3,4,10",
         .notices = kNotified,
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"A"},
         .log_line = "[sfBP_4] 이미 업데이트를 진행했습니다.."},
        {.name = "client running at start",
         .client_running = {true},
         .passes = "0,10",
         .log_line = "[sfBP_Start] 메인프로그램이 실행중입니다. 프로그램을 종료합니다."},
        {.name = "client started while Update Progress rose",
         .client_running = {false, true},
         .passes = "0,10"},
        {.name = "client running before the inquiry",
         .client_running = {false, false, true},
         .found = {kA},
         .passes = kInquiryEnds,
         .log_line = "[sfBP_2] 메인프로그램이 실행중입니다. 프로그램을 종료합니다."},
        {.name = "client started before the downloads",
         .client_running = {false, false, false, true},
         .found = {kA},
         .passes = kInquiryEnds,
         .inquiry_stamped = true,
         .inquiry = true},
        {.name = "licence not accepted",
         .eula = false,
         .passes = "0,10",
         .notices = {"EULACHECK 20"},
         .log_line = "[sfBP_Start] EULA에 동의하지 않았습니다. 프로그램을 종료합니다."},
        {.name = "version query failed keeps the queue",
         .queued = {kA},
         .version_query = 0,
         .passes = "0,10",
         .update_progress = 2,
         .queue_left = {"000_A"}},
        {.name = "queue left over runs before the client update",
         .downloaded = {kA},
         .queued = {kA},
         .self_update_offered = true,
         .passes = "0,6,9,10",
         .notices = {"INSTALLATION", "INSTALLATIONCOMPLETE"},
         .ran = {"A"}},
        {.name = "client update when nothing is queued",
         .self_update_offered = true,
         .passes = "0,10",
         .self_update = true,
         .log_line = "[sfBP_Start] Update(TAV2.0)를 실행합니다."},
        {.name = "client running when the left queue would resume",
         .downloaded = {kA},
         .queued = {kA},
         .client_running = {false, true},
         .passes = "0,10",
         .update_progress = 2,
         .queue_left = {"000_A"},
         .downloaded_left = {"A"}},
        {.name = "restart inside a group: the rest of the group, then the restart notice",
         .downloaded = {ItemSpec{"X0", false, 3, true, "5", "20", 1}, ItemSpec{"X1"}},
         .queued = {ItemSpec{"X0", false, 3, true, "5", "20", 1}, ItemSpec{"X1"}},
         .passes = "0,6,9,10",
         .notices = {"INSTALLATION", "RESET 1"},
         .update_progress = 2,
         .queue_left = {"000_X0"},
         .ran = {"X0", "X0", "X1"},
         .downloaded_left = {"X0"}},
        {.name = "independent downloaded item is installed alone",
         .downloaded = {kIndependent, kA, kB},
         .passes = "0,1,6,9,10",
         .notices = {"INSTALLATION", "INSTALLATIONCOMPLETE"},
         .ran = {"I"},
         .downloaded_left = {"A", "B"}},
        {.name = "downloaded group before the inquiry",
         .downloaded = {kA, kB},
         .passes = "0,1,6,9,10",
         .notices = {"INSTALLATION", "INSTALLATIONCOMPLETE"},
         .ran = {"A", "B"},
         .log_line = "[sfBP_1] Make UpdateItemList.. success.."},
        {.name = "a downloaded item without commands does not block the inquiry",
         .downloaded = {ItemSpec{"S", false, 0}},
         .passes = kInquiryEnds,
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"S"}},
        {.name = "an independent item without commands does not block the inquiry",
         .downloaded = {ItemSpec{"S", true, 0}},
         .passes = kInquiryEnds,
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"S"}},
        {.name = "an item without commands after downloads: notify, no installation",
         .found = {ItemSpec{"S", false, 0}},
         .passes = "0,1,2,3,4,5,10",
         .notices = kNotified,
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"S"},
         .log_line = "[sfBP_4] LiveOption(100). MSG(프로그램을 종료합니다.)"},
        {.name = "a failed inquiry ends the run without downloads",
         .downloaded = {ItemSpec{"S", false, 0}},
         .catalog_query = 0,
         .found = {kA},
         .passes = kInquiryEnds,
         .inquiry_stamped = true,
         .inquiry = true,
         .downloaded_left = {"S"}},
        {.name = "no items found",
         .found = {},
         .passes = kInquiryEnds,
         .inquiry_stamped = true,
         .inquiry = true,
         .log_line = "[sfBP_2] LiveOption(100). MSG(업데이트 항목이 없습니다. 프로그램을 종료합니다.)"},
    };
}

TEST_F(PassChainTest, Scenarios) {
    for (const ChainCase& test : Scenarios()) {
        SCOPED_TRACE(test.name);
        // A root of its own keeps the registry and documents of one row out of the next. SetUp has
        // to follow, because it fills whichever root is current.
        TestMachineRoot root;
        SetUp();
        client_calls_ = 0;
        notices_.clear();
        downloads_.clear();
        ran_.clear();
        self_updates_ = 0;
        inquiries_ = 0;
        // Resets the round count and both ways of ending the session. trace_ needs no such step,
        // since RunChain overwrites it.
        waiter_ = {};
        Seed(test);
        if (test.catalog_query != 1) {
            // A catalog of an earlier check must not be acted on.
            std::ofstream(ProductPath(kSearchedCatalogFile))
                << "<?xml "
                   "version=\"1.0\"?>\n<SearchedCatalog><content><ID>OLD</ID></content></SearchedCatalog>\n";
        }
        // Starts after Seed, so that the captured text belongs to the run.
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        RunChain(test);
        if (!test.log_line.empty()) {
            // The "] " in front and the line end behind tie the match to the complete message, so
            // a line that continues after log_line does not pass.
            EXPECT_NE(capture.Text().find("] " + test.log_line + "\r\n"), std::string::npos) << test.log_line;
        }
        EXPECT_EQ(PassesOf(trace_), test.passes);
        EXPECT_EQ(ran_, test.ran);
        EXPECT_EQ(self_updates_, test.self_update ? 1 : 0);
        EXPECT_EQ(inquiries_, test.inquiry ? 1 : 0);
        EXPECT_EQ(DownloadedIds(), test.downloaded_left);
        EXPECT_EQ(notices_, test.notices);
        EXPECT_EQ(ReadUpdateProgress(), test.update_progress);
        EXPECT_EQ(QueueNames(), test.queue_left);
        const std::optional<std::uint32_t> inquiry = ReadDword(kLastInquiryValue);
        if (test.inquiry_stamped) {
            EXPECT_EQ(inquiry, static_cast<std::uint32_t>(test.now));
        } else {
            // A value that is not there also passes, as nullopt differs from every number; the row
            // with Last Inquiry absent depends on this.
            EXPECT_NE(inquiry, std::optional<std::uint32_t>(static_cast<std::uint32_t>(test.now)));
        }
        if (test.catalog_query != 1) {
            // The id OLD in the earlier catalog must not lead to a download once the inquiry has
            // failed.
            EXPECT_TRUE(downloads_.empty());
        }
    }
}

}  // namespace

namespace {

// Pairs one result of the install step with two states of the queue, because the state decides how
// the chain goes on.
struct InstallStepCase {
    const char* name;
    bool queue_emptied;  // the step finds its position past the last value
    std::string passes;
    std::vector<std::string> notices;
    std::uint32_t update_progress;
};

// The replaced step returns kChainEnds in both cases. If its value is gone, the run goes on
// through 9 and 10 and resets the progress to 0; if the value is still there, the trace stops at 6
// and the progress stays at 2.
TEST_F(PassChainTest, AnInstallStepThatCannotReadItsValue) {
    const std::vector<InstallStepCase> cases = {
        {"position past the last value: the run still finishes",
         true,
         "0,6,9,10",
         {"INSTALLATION", "INSTALLATIONCOMPLETE"},
         0},
        {"the value at the position cannot be read: the chain ends", false, "0,6", {"INSTALLATION"}, 2},
    };
    for (const InstallStepCase& test : cases) {
        SCOPED_TRACE(test.name);
        TestMachineRoot root;
        SetUp();
        notices_.clear();
        // The item is both downloaded and queued, so the chain goes from 0 directly to the install
        // pass without an inquiry.
        const ChainCase chain{.name = test.name, .downloaded = {kA}, .queued = {kA}};
        Seed(chain);
        PassChainSteps steps = Steps(chain);
        steps.install_step = [emptied = test.queue_emptied](agent::AgentInstaller&) {
            if (emptied) {
                CRegistry key;
                key.Open(kSerializedKeyPath);
                // Removes the one value Seed has queued, which puts the position past the end.
                key.DeleteValue("000_A");
            }
            return agent::InstallNext::kChainEnds;
        };
        CTAVPassChainThread thread({&waiter_, [] {}}, std::move(steps));
        // Runs on the calling thread, without Start or a message. The result is 0 for both cases,
        // so it is the trace that tells them apart.
        ASSERT_EQ(thread.RunPassChain(), 0);
        EXPECT_EQ(PassesOf(thread.Trace()), test.passes);
        EXPECT_EQ(notices_, test.notices);
        EXPECT_EQ(ReadUpdateProgress(), test.update_progress);
    }
}

// Two items are found so that going on after the first failure would show as a second download.
// The run skips 4 to 9, sends no notice after DOWNLOAD, and leaves neither a raised progress nor a
// downloaded item.
TEST_F(PassChainTest, TheEndOfSessionDuringADownloadEndsTheRunThroughTheFinalPass) {
    const ChainCase chain{.name = "download stopped", .found = {kA, kB}};
    Seed(chain);
    end_session_on_download_ = true;
    CTAVPassChainThread thread({&waiter_, [] {}}, Steps(chain));
    ASSERT_EQ(thread.RunPassChain(), 0);
    EXPECT_EQ(PassesOf(thread.Trace()), "0,1,2,3,10");
    EXPECT_EQ(downloads_.size(), 1u);
    EXPECT_EQ(notices_, std::vector<std::string>{"DOWNLOAD"});
    EXPECT_EQ(ReadUpdateProgress(), 0u);
    EXPECT_TRUE(DownloadedIds().empty());
}

struct SelfUpdateCase {
    SelfUpdateOutcome outcome;
    std::string line;  // empty: no failure line
};

// Whatever start_self_update returns, pass 0 leads to 10 with no notice and with the progress at
// 0. The outcomes differ in what they log.
TEST_F(PassChainTest, EveryClientUpdateOutcomeEndsTheRun) {
    const std::vector<SelfUpdateCase> cases = {
        {SelfUpdateOutcome::kStarted, ""},
        {SelfUpdateOutcome::kDownloadFailed, ""},
        {SelfUpdateOutcome::kUnpackFailed,
         "[sfBP_Start] Update(TAV2.0)가 실패했습니다. 프로그램을 종료합니다."},
        {SelfUpdateOutcome::kStartFailed, "Fail to ExecuteCommand: path("},
    };
    for (const SelfUpdateCase& test : cases) {
        SCOPED_TRACE(test.line);
        TestMachineRoot root;
        SetUp();
        notices_.clear();
        const ChainCase chain{.name = "client update", .self_update_offered = true};
        Seed(chain);
        PassChainSteps steps = Steps(chain);
        steps.start_self_update = [outcome = test.outcome](const SelfUpdateEntry&, SelfUpdateRun&) {
            return outcome;
        };
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        CTAVPassChainThread thread({&waiter_, [] {}}, std::move(steps));
        ASSERT_EQ(thread.RunPassChain(), 0);
        EXPECT_EQ(PassesOf(thread.Trace()), "0,10");
        EXPECT_TRUE(notices_.empty());
        EXPECT_EQ(ReadUpdateProgress(), 0u);
        const std::string text = capture.Text();
        for (const char* failure : {"Update(TAV2.0)가 실패했습니다", "Fail to ExecuteCommand"}) {
            // Both failure texts are looked for in each case, so a wrong one is noticed as well as
            // a lacking one. kUnpackFailed expects the first and not the second; kStarted and
            // kDownloadFailed expect neither.
            const bool expected = !test.line.empty() && test.line.find(failure) != std::string::npos;
            EXPECT_EQ(text.find(failure) != std::string::npos, expected) << failure;
        }
        // The agent writes no "Self Update" value.
        EXPECT_EQ(ReadDword(kSelfUpdateValue), std::nullopt);
    }
}

// Runs the chain of `thread` on a thread with a 64 KB stack.
void* RunChainOnSmallStack(void* thread) {
    // The cast is valid because the caller passes the address of exactly this type. The result is
    // dropped; the test judges the run by its records.
    static_cast<CTAVPassChainThread*>(thread)->RunPassChain();
    return nullptr;
}

// 30 items of 30 commands make 900 commands. If each visit to a pass were a nested call, 65,536
// bytes would leave about 72 bytes per visit, so the chain has to return between visits to get
// through.
TEST_F(PassChainTest, ThirtyItemsOfThirtyCommandsRunOnA64KbStack) {
    ChainCase chain{.name = "large run", .test_mode = true};
    std::vector<std::string> expected_ran;
    for (int index = 0; index < 30; ++index) {
        const std::string id = "ITEM" + std::to_string(index);
        // Short commands, so that thirty fit one queue value.
        chain.found.push_back(ItemSpec{id, false, 30, true, "5", "20", -1, "NOOP", "a", true});
        // Each id 30 times in a row, in the order found, so one item's commands must finish before
        // the next item's begin.
        expected_ran.insert(expected_ran.end(), 30, id);
    }
    Seed(chain);
    // RunChain is bypassed here, so test mode comes from the extra arguments and not from
    // chain.test_mode.
    CTAVPassChainThread thread({&waiter_, [] {}}, Steps(chain), "1", 0, "");

    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The call fails for sizes below the platform's PTHREAD_STACK_MIN, and without the check the
    // run could silently get the default stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t small;
    ASSERT_EQ(pthread_create(&small, &attributes, RunChainOnSmallStack, &thread), 0);
    // The new thread uses objects on this function's stack and fills the records, so nothing may
    // be checked before it has ended.
    pthread_join(small, nullptr);
    pthread_attr_destroy(&attributes);

    EXPECT_EQ(PassesOf(thread.Trace()), "0,1,2,3,4,5,6,9,10");
    // At least one visit per command, on top of those to the other passes; PassesOf hides this
    // number.
    EXPECT_GT(thread.Trace().size(), 900u);
    EXPECT_EQ(ran_, expected_ran);
    EXPECT_TRUE(QueueNames().empty());
    EXPECT_EQ(ReadUpdateProgress(), 0u);
}

}  // namespace
