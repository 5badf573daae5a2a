// The progress dialogs with the engine's real workers on a temporary machine, fetching from the demo
// service on loopback.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/pages/after_download.h"
#include "client/dialogs/download_dialog.h"
#include "client/dialogs/download_dialog_worker.h"
#include "client/dialogs/install_dialog.h"
#include "client/dialogs/install_dialog_worker.h"
#include "engine/catalog/item_list.h"
#include "engine/common/product_paths.h"
#include "engine/install/install_session.h"
#include "engine/inventory/machine_info.h"
#include "engine/settings/registry.h"
#include "platform/machine_root.h"
#include "platform/registry_store.h"
#include "tests/client/dialogs/progress_test_helpers.h"
#include "tests/engine/service/service_test_helpers.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/fonts/ui_fonts.h"

namespace client {
namespace {

namespace fs = std::filesystem;

// The count texts the dialog has shown, so the worker can wait until one was on screen.
class ShownCounts {
public:
    void Saw(const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            if (seen_.empty() || seen_.back() != text) {
                seen_.push_back(text);
            }
        }
        changed_.notify_all();
    }
    bool WaitFor(const std::string& text) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return std::find(seen_.begin(), seen_.end(), text) != seen_.end(); });
    }
    std::vector<std::string> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> seen_;
};

class ProgressDialogRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        OffscreenApp();
        InstallUiFontSubstitutions();
    }

    void SetUp() override {
        texts_ = progress_test::ShippedTexts("ENGLISH");
        platform::SetCurrentMachineRoot(platform::MachineRoot::Under(folder_.path() / "machine"));
        fs::create_directories(ProductPath("Downloads"));
        long status = 0;
        auto store = platform::RegistryStore::Open(
            platform::MachineRoot::Under(folder_.path() / "machine").RegistryDatabase(), status);
        ASSERT_NE(store, nullptr) << status;
        platform::RegistryStore::KeyId key = 0;
        ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);

        const fs::path data = folder_.path() / "service";
        for (const char* id : {"NP-ONE", "NP-TWO", "NP-THREE", "NP-SLOW"}) {
            service_test::WriteFile(data / "package-sources" / id / "readme.txt",
                                    std::string("payload of ") + id);
        }
        service_test::WriteFile(data / "packages" / "NP-BAD.zip", "this is not an archive");
    }

    void TearDown() override { platform::SetCurrentMachineRoot(platform::MachineRoot::FromEnvironment()); }

    fs::path ServiceData() const { return folder_.path() / "service"; }

    UpdateItem& AddItem(const service_test::DemoService& service, const std::string& id,
                        std::vector<UpdateCommand> commands = {}) {
        auto item = std::make_unique<UpdateItem>();
        item->id = id;
        item->name = "Name of " + id;
        item->version = "1.0";
        item->kind = "1";
        item->independentinstall = "1";
        item->downloadurl = service.BaseUrl() + "/packages/" + id + ".zip";
        item->filesize = "100";
        item->selected = 1;
        item->commands = std::move(commands);
        UpdateItem& added = *item;
        list_.Append(std::move(item));
        return added;
    }

    int SelectedCount() const {
        int count = 0;
        for (const UpdateItem& item : list_) {
            count += item.selected;
        }
        return count;
    }

    // Runs the download dialog modally over the list; `on_count` is told of each count it shows.
    struct DownloadRun {
        int result = 0;
        int cancelled = 0;
        int failed = 0;
    };
    DownloadRun RunDownloadDialog(DownloadProgress& progress, ShownCounts& shown,
                                  const std::function<void(CDownloadDlg&, const std::string&)>& on_count = {},
                                  const std::function<void(std::uint64_t, std::uint64_t)>& on_block = {}) {
        progress.SetTotalCount(SelectedCount());
        DownloadWorkerContext context;
        context.itemList = &list_;
        context.progress = &progress;
        context.download.fetch.noProxy = "*";
        context.download.fetch.connectTimeout = std::chrono::milliseconds(5000);
        context.download.fetch.progress = on_block;
        DownloadDialogWorker worker(context);
        CDownloadDlg dialog(progress, worker, *texts_);
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const std::string text = dialog.countLabel()->text().toStdString();
            const std::vector<std::string> before = shown.Seen();
            shown.Saw(text);
            if (on_count && (before.empty() || before.back() != text)) {
                on_count(dialog, text);
            }
        });
        watch.start();
        DownloadRun run;
        run.result = dialog.exec();
        run.cancelled = dialog.cancelled();
        run.failed = dialog.failed();
        return run;
    }

    static bool FolderEmpty(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

    service_test::TempDir folder_;
    std::unique_ptr<MessageContents> texts_;
    MXSortedPtrList list_{[](const UpdateItem&, const UpdateItem&) { return 0; }};
};

TEST_F(ProgressDialogRunTest, TwoItemsDownloadToTheEnd) {
    service_test::DemoService service(ServiceData());
    ASSERT_TRUE(service.started());
    AddItem(service, "NP-ONE");
    AddItem(service, "NP-TWO");
    DownloadProgress progress;
    ShownCounts shown;
    // Each item waits at its first block until the dialog has shown the count of the items before it.
    auto on_block = [&](std::uint64_t, std::uint64_t) {
        const DownloadProgressState state = progress.State();
        EXPECT_TRUE(shown.WaitFor(DownloadCountText(state.doneCount, state.totalCount)));
    };
    auto on_count = [](CDownloadDlg& dialog, const std::string& text) {
        if (text == "( 1 / 2 )") {
            progress_test::SavePicture(dialog.grab().toImage(), QStringLiteral("download-run-1-of-2"));
        }
    };
    const DownloadRun run = RunDownloadDialog(progress, shown, on_count, on_block);
    EXPECT_EQ(run.result, kIdOk);
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_EQ(run.failed, 0);
    const std::vector<std::string> seen = shown.Seen();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "");
    EXPECT_EQ(seen[1], "( 0 / 2 )");
    EXPECT_EQ(seen[2], "( 1 / 2 )");
    const DownloadProgressState state = progress.State();
    EXPECT_EQ(DownloadCountText(state.doneCount, state.totalCount), "( 2 / 2 )");
    for (const UpdateItem& item : list_) {
        EXPECT_EQ(item.downloaded, 1) << item.id;
        EXPECT_TRUE(fs::exists(fs::path(item.archive_folder) / "readme.txt")) << item.id;
    }
    EXPECT_EQ(NextStepAfterDownload(run.result, run.cancelled, run.failed), AfterDownload::kInstall);
}

TEST_F(ProgressDialogRunTest, CancelDuringASlowDownloadStopsTheRun) {
    // Every answer of the service waits longer than the test runs: the download is still waiting for it
    // when the stop button is pressed.
    service_test::DemoService service(ServiceData(), {"--delay-ms", "600000"});
    ASSERT_TRUE(service.started());
    AddItem(service, "NP-SLOW");
    DownloadProgress progress;
    ShownCounts shown;
    bool greyed_at_once = false;
    bool open_after_press = false;
    auto on_count = [&](CDownloadDlg& dialog, const std::string& text) {
        if (text != "( 0 / 1 )") {
            return;
        }
        CxSkinButton* button = dialog.cancelButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        greyed_at_once = !button->isEnabled();
        open_after_press = dialog.isVisible();
    };
    const DownloadRun run = RunDownloadDialog(progress, shown, on_count);
    EXPECT_TRUE(greyed_at_once);
    EXPECT_TRUE(open_after_press);
    EXPECT_EQ(run.result, kIdOk);
    EXPECT_EQ(run.cancelled, 1);
    EXPECT_EQ(run.failed, 0);
    // A cancelled run deletes what it fetched and clears the choices: nothing goes on to the install.
    EXPECT_TRUE(FolderEmpty(ProductPath("Downloads")));
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(NextStepAfterDownload(run.result, run.cancelled, run.failed), AfterDownload::kShowUpdateList);
}

TEST_F(ProgressDialogRunTest, APackageThatNeverUnpacksFailsTheRun) {
    service_test::DemoService service(ServiceData());
    ASSERT_TRUE(service.started());
    AddItem(service, "NP-ONE");
    AddItem(service, "NP-BAD");
    DownloadProgress progress;
    ShownCounts shown;
    const DownloadRun run = RunDownloadDialog(progress, shown);
    EXPECT_EQ(run.result, kIdOk);
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_EQ(run.failed, 1);
    EXPECT_TRUE(FolderEmpty(ProductPath("Downloads")));
    EXPECT_TRUE(FolderEmpty(ProductPath("Archives")));
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(NextStepAfterDownload(run.result, run.cancelled, run.failed),
              AfterDownload::kShowDownloadFailed);
}

TEST_F(ProgressDialogRunTest, AMissingPackageLeavesTheListAndOnlyDownloadedItemsStaySelected) {
    service_test::DemoService service(ServiceData());
    ASSERT_TRUE(service.started());
    AddItem(service, "NP-ONE");
    AddItem(service, "NP-MISSING");  // answered 404
    DownloadProgress progress;
    ShownCounts shown;
    const DownloadRun run = RunDownloadDialog(progress, shown);
    EXPECT_EQ(run.result, kIdOk);
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_EQ(run.failed, 0)
        << "an item that cannot be fetched is dropped; only an unpacking failure fails the run";
    std::vector<std::string> ids;
    for (const UpdateItem& item : list_) {
        ids.push_back(item.id);
        EXPECT_EQ(item.selected == 1, item.downloaded == 1) << item.id;
    }
    EXPECT_EQ(ids, std::vector<std::string>{"NP-ONE"});
    EXPECT_EQ(NextStepAfterDownload(run.result, run.cancelled, run.failed), AfterDownload::kInstall);
}

TEST_F(ProgressDialogRunTest, InstallWithARestartCommandHandsBackTheRestartFlags) {
    struct Case {
        const char* label;
        const char* id;
        std::vector<UpdateCommand> commands;
        int reboot;
        int resume;
        std::vector<std::string> left_in_queue;
    };
    const UpdateCommand reset{"RESET", {}};
    const UpdateCommand later{"GENERAL_EXECUTION", {"setup.sh", "", "", "", ""}};
    const std::vector<Case> cases = {
        {"the restart is the item's last command", "NP-ONE", {reset}, 1, 0, {}},
        {"commands follow the restart", "NP-TWO", {reset, later}, 1, 1, {"000_NP-TWO"}},
        {"no restart command", "NP-THREE", {UpdateCommand{"NOTHING_KNOWN", {"x", "", "", "", ""}}}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        while (!list_.IsEmpty()) {
            list_.Remove(list_.Head());
        }
        service_test::DemoService service(ServiceData());
        ASSERT_TRUE(service.started());
        AddItem(service, c.id, c.commands);
        DownloadProgress download_progress;
        ShownCounts shown;
        const DownloadRun download = RunDownloadDialog(download_progress, shown);
        ASSERT_EQ(NextStepAfterDownload(download.result, download.cancelled, download.failed),
                  AfterDownload::kInstall);

        InstallProgress progress;
        MachineInfo machine;
        InstallMessageRelay relay;
        std::vector<std::string> reported;
        InstallEnvironment environment;
        environment.item_list = &list_;
        environment.machine = &machine;
        environment.progress = &progress;
        environment.show_message = relay.Forwarder();
        environment.report_completed = [&reported](const std::string& id) { reported.push_back(id); };
        InstallSession session(std::move(environment));
        session.InitInstallSession();
        InstallDialogWorker worker(session, relay);
        CInstallDlg dialog(progress, worker, *texts_);
        EXPECT_EQ(dialog.exec(), kIdOk);
        EXPECT_EQ(dialog.rebootRequired(), c.reboot);
        EXPECT_EQ(dialog.resumeAfterReboot(), c.resume);
        std::vector<std::string> left;
        CRegistry key;
        if (key.Open(kSerializedKeyPath) != 0) {
            std::string name;
            for (uint32_t i = 0; key.EnumValueName(i, name) == 1; ++i) {
                left.push_back(name);
            }
        }
        EXPECT_EQ(left, c.left_in_queue);
        EXPECT_EQ(reported.size(), c.left_in_queue.empty() ? 1u : 0u) << "a completed item is reported";
        key.Close();
        // The next case starts from an empty queue.
        if (key.Open(kSerializedKeyPath) != 0) {
            for (const std::string& name : left) {
                key.DeleteValue(name.c_str());
            }
        }
    }
}

}  // namespace
}  // namespace client
