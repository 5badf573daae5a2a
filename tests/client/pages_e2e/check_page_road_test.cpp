// The check page on the offscreen platform with the real engine: a check against the demo service on
// loopback lists the demo items, one is ticked, downloaded and installed through the two progress
// dialogs, and the history page then lists it. A picture of each view is saved.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/dialogs/install_dialog_worker.h"
#include "client/dialogs/page_progress_dialogs.h"
#include "client/pages/check_page.h"
#include "client/pages/check_worker_thread.h"
#include "client/pages/downloaded_page.h"
#include "client/pages/history_page.h"
#include "engine/catalog/machine_probe.h"
#include "engine/install/install_report.h"
#include "engine/install/install_session.h"
#include "engine/inventory/machine_info.h"
#include "engine/service/service_endpoint.h"
#include "engine/service/web_service_client.h"
#include "platform/machine_root.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/ui/offscreen_app.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/text/language_file.h"

namespace {

// Tells of every dialog of the application as it is shown.
class DialogShowWatch : public QObject {
public:
    // A filter on the application object sees the events of every widget, so dialogs that the test
    // never gets a pointer to are noticed too. The QApplication must exist before this is built.
    explicit DialogShowWatch(std::function<void(QDialog&)> on_show) : on_show_(std::move(on_show)) {
        QApplication::instance()->installEventFilter(this);
    }
    // The filter is taken off before `on_show_` is destroyed, so no event can reach a callback
    // that is gone.
    ~DialogShowWatch() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                on_show_(*dialog);
            }
        }
        // Returning false lets the event go on to the dialog; true would swallow it and the dialog
        // would never handle being shown.
        return false;
    }

private:
    std::function<void(QDialog&)> on_show_;
};

using client::CheckPageModel;

class FailingReporter : public LanguageFileReporter {
public:
    // The failure is recorded without ending the test, so the later steps still run and report.
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        ADD_FAILURE() << file << ": " << reason;
    }
};

void SavePicture(QWidget& widget, const QString& name) {
    EXPECT_TRUE(SaveScreenshot(widget.grab().toImage(), QStringLiteral("client/pages"), name))
        << name.toStdString();
}

// The main window's part after an installation: it notes the call and shows the history.
class HistoryHost : public client::PageHost {
public:
    // The host keeps a reference, so the history page has to be built before it and outlive it.
    explicit HistoryHost(client::CUpdateLogDlg& history) : history_(history) {}
    void SetRestartPending(int /*resume*/) override { restart_pending = true; }
    // The history list is filled here, as a result of the installation; the tests read that list
    // without filling it themselves.
    void AfterInstallation() override {
        ++after_installation;
        history_.FillHistoryList();
    }

    bool restart_pending = false;
    int after_installation = 0;

private:
    client::CUpdateLogDlg& history_;
};

class CheckPageRoadTest : public e2e::RoadTest {
protected:
    // A static function of the same name hides the one in the base class, so RoadTest's own
    // preparation has to be called by name.
    static void SetUpTestSuite() {
        RoadTest::SetUpTestSuite();
        OffscreenApp();
        InstallUiFontSubstitutions();
    }

    // The endpoint and the machine root are set through free functions and would otherwise carry
    // over into the next test. GoogleTest runs this even when an ASSERT has ended the test early.
    void TearDown() override {
        ClearEndpointOverride();
        platform::SetCurrentMachineRoot(platform::MachineRoot::FromEnvironment());
    }
};

TEST_F(CheckPageRoadTest, CheckTickDownloadInstallAndHistory) {
    // The catalogue is put in place before the service starts. From then on the engine runs inside
    // the test process, on the same machine folder that the fixture uses.
    ServeCatalog({SignedItem("NP-PAGE-ONE"), SignedItem("NP-PAGE-TWO")});
    StartService();
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(MachineUnderTest().root));

    auto texts = std::make_unique<MessageContents>(kClientLanguageFiles.entries);
    FailingReporter reporter;
    LoadLanguageFileFrom(*texts, PATCHWELL_LANGUAGE_DIR, "ENGLISH", kClientLanguageFiles, reporter);

    // The engine as the client's main window holds it.
    const ServiceSettings settings = ReadServiceSettings();
    // The override has to be set before ClientEndpoint is asked, so that the client talks to the
    // local demo service.
    ASSERT_TRUE(SetEndpointOverride(BaseUrl() + "/tavwebservice/tavwebservice.asmx"));
    // Kept in a variable of its own because the client is given a plain pointer to its characters;
    // declared before the client, it also outlives it.
    const std::string endpoint = ClientEndpoint(settings);
    CWebServiceClient web_client(endpoint.c_str(), settings.options);
    // This one list is shared by the check, the installation, the dialogs and the page: the check
    // fills it and the others work on what it found. It is declared before its users and so
    // outlives them.
    MXSortedPtrList items(CompareUpdateItems);
    MachineInfo machine;
    RealMachineProbe probe;
    CheckProgress check_progress;
    TestMode test_mode;
    test_mode.SetTestFlag(test_mode.ReadTestModeFile() == 1);
    // The context carries plain pointers to the objects above. They are declared before the worker
    // thread, so they are destroyed after it.
    CatalogSearchContext search;
    search.client = &web_client;
    search.items = &items;
    search.machine = &machine;
    search.probe = &probe;
    search.progress = &check_progress;
    client::CheckWorkerThread check_worker(search, &test_mode);

    InstallProgress install_progress;
    client::InstallMessageRelay relay;
    std::vector<std::string> install_messages;
    // Messages from the installation are collected instead of shown, and the test later expects
    // that there were none.
    relay.SetHandler([&](std::string_view text) { install_messages.emplace_back(text); });
    InstallEnvironment environment;
    environment.item_list = &items;
    environment.web_service_client = &web_client;
    environment.machine = &machine;
    environment.progress = &install_progress;
    environment.show_message = relay.Forwarder();
    // The environment is moved into the session, so all its fields must be set before this line
    // and it is not used afterwards.
    InstallSession session(std::move(environment));

    DownloadWorkerContext download;
    // Keeps the download off a proxy for every host, so proxy settings on the machine that runs
    // the test do not catch the requests to loopback.
    download.download.fetch.noProxy = "*";
    client::PageProgressDialogs dialogs(*texts, items, download, session, install_progress, relay, nullptr);

    client::CUpdateLogDlg history(*texts);
    HistoryHost host(history);
    client::CheckPageEngine engine;
    engine.items = &items;
    engine.progress = &check_progress;
    engine.machine = &machine;
    // The page hands over what it wants done when the check ends, and the worker thread gets that
    // function along with the start.
    engine.start_check = [&](std::function<void()> ended) { return check_worker.Start(std::move(ended)); };
    engine.init_install_session = [&] { session.InitInstallSession(); };
    std::vector<std::string> messages;
    client::CUpdateChkDlg_2 page(*texts, engine, dialogs, host, {}, {},
                                 [&](std::string_view text) { messages.emplace_back(text); });
    page.show();
    page.ShowIntro();
    SavePicture(page, "road-1-intro");

    QTest::mouseClick(page.CheckButton(), Qt::LeftButton);
    // The click merely starts the check, so events have to be handled until the view changes.
    // Leaving the checking view is not yet success, which is why the next line asks for the list
    // and prints the progress state if another view came up.
    ASSERT_TRUE(RunEventsUntil([&] { return page.Model().view() != CheckPageModel::View::kChecking; }));
    ASSERT_EQ(page.Model().view(), CheckPageModel::View::kList) << "state " << check_progress.state;
    const ui::CWListCtrl& list = *page.Panel()->List();
    ASSERT_EQ(list.GetItemCount(), 2);
    // The names are compared as a set, so the test does not depend on the order of the two rows.
    std::set<std::u16string> listed = {list.GetItemText(0, 2), list.GetItemText(1, 2)};
    EXPECT_EQ(listed, (std::set<std::u16string>{u"Item NP-PAGE-ONE", u"Item NP-PAGE-TWO"}));
    SavePicture(page, "road-2-list");

    // Tick the row of NP-PAGE-TWO in its tick-box column.
    const int row = list.GetItemText(0, 5) == u"NP-PAGE-TWO" ? 0 : 1;
    // The point 12 to the right and 8 down from the row's corner falls into the first column,
    // which holds the tick box.
    QTest::mouseClick(page.Panel()->List(), Qt::LeftButton, {}, list.ItemRect(row).topLeft() + QPoint(12, 8));
    ASSERT_TRUE(page.Panel()->Model().IsTicked(row));
    ASSERT_TRUE(page.Panel()->ActionButton()->isEnabled());
    SavePicture(page, "road-3-ticked");

    // The dialogs run modally inside the button's click; each is pictured when it shows (a dialog of a
    // one-item download can end before any poll would see it).
    std::set<QString> pictured;
    // The watch must be in place before the click below, because that click does not return until
    // the dialogs are closed.
    DialogShowWatch watch([&](QDialog& dialog) {
        const QString name = dialog.metaObject()->className();
        // `insert` reports whether the name is new, so a dialog class that is shown twice is
        // pictured once. The part after the last "::" becomes the file name, as in
        // "road-4-CDownloadDlg".
        if (pictured.insert(name).second) {
            SavePicture(dialog, "road-4-" + name.section(QStringLiteral("::"), -1));
        }
    });
    QTest::mouseClick(page.Panel()->ActionButton(), Qt::LeftButton);
    // Both dialogs must have been shown in this one click, the download and then the installation.
    // As the click has returned, the results can be read without waiting.
    EXPECT_EQ(pictured, (std::set<QString>{QStringLiteral("client::CDownloadDlg"),
                                           QStringLiteral("client::CInstallDlg")}));
    EXPECT_EQ(host.after_installation, 1);
    EXPECT_FALSE(host.restart_pending);
    EXPECT_TRUE(install_messages.empty());
    EXPECT_TRUE(messages.empty());

    std::vector<HistoryEntry> recorded;
    // The recorded history and the runs of the installers are checked separately: the ticked item
    // was recorded and run once, and the unticked one did not run at all.
    ASSERT_EQ(ReadUpdateHistory(recorded), 1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].id, "NP-PAGE-TWO");
    EXPECT_EQ(MarkerRuns("NP-PAGE-TWO").size(), 1u);
    EXPECT_TRUE(MarkerRuns("NP-PAGE-ONE").empty());
    history.show();
    ASSERT_EQ(history.List()->GetItemCount(), 1);
    EXPECT_EQ(history.List()->GetItemText(0, 0), u"Item NP-PAGE-TWO");
    SavePicture(history, "road-5-history");

    // The installed item was queued in this run: a refill of the check page leaves it out.
    EXPECT_EQ(page.AllItemsQueued(), 0);
    page.FillUpdateList();
    // `list` refers to the panel's own list, so it shows the rows of the refill without being
    // fetched again.
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 5), u"NP-PAGE-ONE");
    SavePicture(page, "road-6-refilled");
}

TEST_F(CheckPageRoadTest, DownloadedPageInstallsTheTickedItemThroughTheInstallDialog) {
    ServeCatalog({SignedItem("NP-PAGE-ONE"), SignedItem("NP-PAGE-TWO")});
    StartService();
    // The items are checked for and downloaded by separate runs of the program, in this order,
    // before the page is built. The page then has to find them from what those runs left on the
    // machine.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"download"}}) {
        const e2e::RunResult result = Patchwell(step);
        ASSERT_EQ(result.status, 0) << step[0] << "\n" << result.out << result.err;
    }
    // Points this process at the machine folder that the two runs worked on.
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(MachineUnderTest().root));
    auto texts = std::make_unique<MessageContents>(kClientLanguageFiles.entries);
    FailingReporter reporter;
    LoadLanguageFileFrom(*texts, PATCHWELL_LANGUAGE_DIR, "ENGLISH", kClientLanguageFiles, reporter);

    const ServiceSettings settings = ReadServiceSettings();
    ASSERT_TRUE(SetEndpointOverride(BaseUrl() + "/tavwebservice/tavwebservice.asmx"));
    const std::string endpoint = ClientEndpoint(settings);
    CWebServiceClient web_client(endpoint.c_str(), settings.options);
    MXSortedPtrList items(CompareUpdateItems);
    MachineInfo machine;
    InstallProgress install_progress;
    client::InstallMessageRelay relay;
    InstallEnvironment environment;
    environment.item_list = &items;
    environment.web_service_client = &web_client;
    environment.machine = &machine;
    environment.progress = &install_progress;
    environment.show_message = relay.Forwarder();
    InstallSession session(std::move(environment));
    // The download context is left empty, as this page installs items that are already downloaded.
    client::PageProgressDialogs dialogs(*texts, items, {}, session, install_progress, relay, nullptr);

    client::CUpdateLogDlg history(*texts);
    HistoryHost host(history);
    // Unlike the engine of the check page, this one is given no way to start a check and no
    // progress of one.
    client::DownloadedPageEngine engine;
    engine.items = &items;
    engine.init_install_session = [&] { session.InitInstallSession(); };
    std::vector<std::string> messages;
    client::CUpdateChkDlg_1 page(*texts, engine, dialogs, host, {}, {},
                                 [&](std::string_view text) { messages.emplace_back(text); });
    page.show();
    page.FillUpdateList();
    const ui::CWListCtrl& list = *page.Panel()->List();
    ASSERT_EQ(list.GetItemCount(), 2);
    // This time the first item is ticked, again found by its id, because its row is not fixed.
    const int row = list.GetItemText(0, 5) == u"NP-PAGE-ONE" ? 0 : 1;
    QTest::mouseClick(page.Panel()->List(), Qt::LeftButton, {}, list.ItemRect(row).topLeft() + QPoint(12, 8));
    ASSERT_TRUE(page.Panel()->ActionButton()->isEnabled());
    SavePicture(page, "road-7-downloaded-ticked");

    // The click returns after the install dialog has closed, so the checks below can follow at
    // once.
    QTest::mouseClick(page.Panel()->ActionButton(), Qt::LeftButton);
    EXPECT_EQ(host.after_installation, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(MarkerRuns("NP-PAGE-ONE").size(), 1u);
    EXPECT_TRUE(MarkerRuns("NP-PAGE-TWO").empty());
    history.show();
    ASSERT_EQ(history.List()->GetItemCount(), 1);
    EXPECT_EQ(history.List()->GetItemText(0, 0), u"Item NP-PAGE-ONE");

    // What is left waits on the page: the installed item's entry is gone from the document.
    page.FillUpdateList();
    // Refilling reads the remaining entries, and the item that was not ticked must still be there.
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 5), u"NP-PAGE-TWO");
    SavePicture(page, "road-8-downloaded-left");
}

}  // namespace
