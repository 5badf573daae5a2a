// The client's main window on the offscreen platform with the real engine on a temporary machine and
// patchwell-demo-service on loopback: the start-up (licence, busy notice, the history start), the menu's
// layout and highlight probed in grabs, the dead menu during a check, the whole road through the
// widgets ending on the restart page, and the program itself started twice.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/app/main_window.h"
#include "client/app/start_up.h"
#include "client/dialogs/eula_dialog.h"
#include "client/dialogs/message_dialogs.h"
#include "client/dialogs/reset_dialog.h"
#include "client/pages/check_page.h"
#include "client/pages/downloaded_page.h"
#include "client/pages/history_page.h"
#include "engine/common/product_locks.h"
#include "engine/common/test_mode.h"
#include "engine/install/install_report.h"
#include "engine/service/service_endpoint.h"
#include "engine/settings/product_settings.h"
#include "platform/machine_root.h"
#include "platform/window_directory.h"
#include "tests/client/app/app_test_helpers.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/skin/skin.h"
#include "ui/text/language_file.h"

namespace {

using client::CTavClientAppDlg;
using client::MainPage;

class FailingReporter : public LanguageFileReporter {
public:
    // ADD_FAILURE marks the test as failed but does not stop it, so several bad language files are
    // all named in one run.
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        ADD_FAILURE() << file << ": " << reason;
    }
};

void SavePicture(QWidget& widget, const QString& name) {
    EXPECT_TRUE(SaveScreenshot(widget.grab().toImage(), QStringLiteral("client/app"), name))
        << name.toStdString();
}

// Answers the modal dialogs as they open: each class name has its answer; every one opened is noted
// and pictured once under `prefix`.
class ModalDriver {
public:
    using Answer = std::function<void(QWidget& dialog)>;

    // A modal dialog blocks its caller but runs an event loop of its own, in which this timer
    // still fires. That is how an answer can arrive while OnInitDialog or a click has not yet
    // returned. The driver must therefore exist before the call that may open a dialog.
    explicit ModalDriver(QString prefix) : prefix_(std::move(prefix)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    // The name is the class name without its namespace. A second answer under the same name
    // replaces the first.
    void On(const QString& name, Answer answer) { answers_[name] = std::move(answer); }
    const std::vector<QString>& Opened() const { return opened_; }

private:
    void Look() {
        QWidget* dialog = QApplication::activeModalWidget();
        // The timer looks every 10 ms, so a dialog that stays open is met many times; last_ makes
        // sure it is noted and answered once.
        if (dialog == nullptr || dialog == last_) {
            return;
        }
        // Set before the picture and the answer, because both can run events and lead back into
        // Look for the same dialog.
        last_ = dialog;
        // Takes the last part between the colons: "client::CEulaDlg" becomes "CEulaDlg".
        const QString name = QString(dialog->metaObject()->className()).section(QStringLiteral("::"), -1);
        opened_.push_back(name);
        if (!pictured_.count(name)) {
            pictured_[name] = true;
            SavePicture(*dialog, prefix_ + "-" + name);
        }
        // A dialog without an answer is noted but stays open, and the code that opened it goes on
        // waiting. A test has to register an answer for each dialog it expects.
        if (const auto found = answers_.find(name); found != answers_.end()) {
            found->second(*dialog);
        }
    }

    QString prefix_;
    QTimer timer_;
    // Becomes null when the dialog is destroyed, so a later dialog that happens to get the same
    // address is still taken for a new one.
    QPointer<QWidget> last_;
    std::map<QString, Answer> answers_;
    std::map<QString, bool> pictured_;
    std::vector<QString> opened_;
};

// The cast is unchecked. It holds because this answer is registered only under "CResetDlg", and
// ClickOk's is only used under "CErrorDlg".
void ClickLater(QWidget& dialog) {
    QTest::mouseClick(&static_cast<client::CResetDlg&>(dialog).laterButton(), Qt::LeftButton);
}

void ClickOk(QWidget& dialog) {
    QTest::mouseClick(&static_cast<client::CErrorDlg&>(dialog).okButton(), Qt::LeftButton);
}

class MainWindowRoadTest : public e2e::RoadTest {
protected:
    static void SetUpTestSuite() {
        RoadTest::SetUpTestSuite();
        OffscreenApp();
        InstallUiFontSubstitutions();
    }

    void SetUp() override {
        RoadTest::SetUp();
        // Windows built in this process find their settings through the current machine root. The
        // base SetUp comes first because it makes the machine this root points to.
        platform::SetCurrentMachineRoot(platform::MachineRoot::Under(MachineUnderTest().root));
    }

    // The root belongs to the whole process, so it is put back for whatever runs next.
    void TearDown() override { platform::SetCurrentMachineRoot(platform::MachineRoot::FromEnvironment()); }

    // The product settings point the client at `port` on loopback.
    static void PointAt(uint16_t port) {
        app_test::WriteProductString(kServiceHostValue, "127.0.0.1");
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_EQ(WriteProductDword(kServicePortValue, port), 1);
    }
    void PointAtService() {
        const std::string url = BaseUrl();
        PointAt(static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    }

    // The texts of `language`; `first` entries come before the file's and so win.
    std::unique_ptr<MessageContents> Texts(
        const std::vector<std::pair<std::u16string, std::u16string>>& first = {},
        const char* language = "ENGLISH") {
        // Room for the extra entries is added to the usual number, so they do not take the places
        // of entries from the files.
        auto texts = std::make_unique<MessageContents>(MessageContents::kClientEntries + first.size());
        for (const auto& [key, value] : first) {
            texts->AddEntry(key, value);
        }
        FailingReporter reporter;
        LoadLanguageFileFrom(*texts, PATCHWELL_LANGUAGE_DIR, language, kClientLanguageFiles, reporter);
        return texts;
    }

    // Builds the window without starting it: tests call OnInitDialog themselves and look at its
    // result before show(). They also declare the texts before the window, so the texts are
    // destroyed after it.
    std::unique_ptr<CTavClientAppDlg> Window(const MessageContents& texts,
                                             std::vector<std::string> arguments = {}) {
        client::MainWindowInjections injections;
        // Counts instead of restarting the machine the test runs on.
        injections.restarter = [this] { ++restarts_; };
        // Records the bare file name of the program and reports success with 0, so nothing is
        // really started. Help goes into the same list, which keeps the order of both.
        injections.starter = [this](const platform::DetachedStart& start) {
            started_.push_back(start.program.filename().string());
            return 0;
        };
        injections.help = [this] { started_.emplace_back("help"); };
        return std::make_unique<CTavClientAppDlg>(texts, test_mode_, std::move(arguments), injections);
    }

    TestMode test_mode_;
    int restarts_ = 0;
    std::vector<std::string> started_;
};

TEST_F(MainWindowRoadTest, TheLicenceOnAFreshMachineDeclinedEndsTheClient) {
    StartService();
    PointAtService();
    ASSERT_EQ(ReadEulaAccepted(), 0);
    auto texts = Texts();
    // Declining has to come first: acceptance is stored on the machine, and after it the dialog
    // would not open a second time.
    for (const bool accept : {false, true}) {
        ModalDriver driver(accept ? "licence-accepted" : "licence-declined");
        driver.On("CEulaDlg", [accept](QWidget& dialog) {
            auto& licence = static_cast<client::CEulaDlg&>(dialog);
            if (accept) {
                QTest::mouseClick(&licence.acceptRadio(), Qt::LeftButton);
                QTest::mouseClick(&licence.acceptButton(), Qt::LeftButton);
            } else {
                QTest::mouseClick(&licence.declineButton(), Qt::LeftButton);
            }
        });
        auto window = Window(*texts);
        // Declining makes OnInitDialog return false, which ends the client, and leaves the stored
        // answer at 0.
        EXPECT_EQ(window->OnInitDialog(), accept);
        EXPECT_EQ(driver.Opened(), std::vector<QString>{QStringLiteral("CEulaDlg")});
        EXPECT_EQ(ReadEulaAccepted(), accept ? 1 : 0);
    }
    // Accepted once, it is not asked again.
    ModalDriver driver("licence-again");
    auto window = Window(*texts);
    EXPECT_TRUE(window->OnInitDialog());
    EXPECT_TRUE(driver.Opened().empty());
}

// A loopback port that takes connections and answers nobody.
class SilentListener {
public:
    // Non-blocking, so Connected() can ask without waiting. The port in the zeroed address is 0,
    // so the system picks a free one and getsockname reads it back.
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    // The object owns the descriptor and closes it in its destructor; a copy would close the same
    // number twice.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    uint16_t Port() const { return port_; }
    // True once for each connection waiting in the queue. It is closed straight away, so whoever
    // connected gets no answer.
    bool Connected() {
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection < 0) {
            return false;
        }
        ::close(connection);
        return true;
    }

private:
    int fd_;
    uint16_t port_ = 0;
};

TEST_F(MainWindowRoadTest, TheStartClosesEveryNotifierWindowAndNoOther) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    StartService();
    PointAtService();
    const platform::WindowDirectory directory(platform::CurrentMachineRoot());
    // Atomic, so the counts hold whichever thread runs the callbacks.
    std::atomic<int> notifier_quits{0};
    std::atomic<int> other_quits{0};
    // Two windows share one name and the third only begins with it. That shows both that the
    // search goes on after the first match and that the whole name is compared.
    auto first = directory.CreateWindow("TAVNotifier", [&] { ++notifier_quits; });
    auto second = directory.CreateWindow("TAVNotifier", [&] { ++notifier_quits; });
    auto other = directory.CreateWindow("TAVNotifier2", [&] { ++other_quits; });
    ASSERT_TRUE(first && second && other);
    auto texts = Texts();
    auto window = Window(*texts);
    ASSERT_TRUE(window->OnInitDialog());
    // The quit requests may arrive after OnInitDialog has returned, so events are run until both
    // are in. Only then does the zero for the other window mean something.
    EXPECT_TRUE(RunEventsUntil([&] { return notifier_quits == 2; }));
    EXPECT_EQ(other_quits, 0);
}

TEST_F(MainWindowRoadTest, BusyProgressShowsOnlyTheNoticeAndAsksNoService) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    // Stands in the service's place, so a request made by mistake would leave a connection behind
    // that the test can find.
    SilentListener listener;
    PointAt(listener.Port());
    // Has to be written before OnInitDialog, which decides on the notice.
    ASSERT_EQ(WriteUpdateProgress(2), 1);
    auto texts = Texts();
    ModalDriver driver("busy");
    QString shown;
    driver.On("CErrorDlg", [&](QWidget& dialog) {
        // The text is copied before the click, while the dialog is certain to be open.
        shown = static_cast<client::CErrorDlg&>(dialog).message();
        ClickOk(dialog);
    });
    auto window = Window(*texts);
    EXPECT_FALSE(window->OnInitDialog());
    EXPECT_EQ(driver.Opened(), std::vector<QString>{QStringLiteral("CErrorDlg")});
    // Compared with the loaded text of the key, so a change of wording in the language file does
    // not break the test.
    EXPECT_EQ(shown.toStdU16String(), texts->LookupUiText(u"STR_UPDATE_MSG54"));
    EXPECT_FALSE(listener.Connected());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowRoadTest, InstallationCompleteOpensOnTheHistoryOnlyForTheExactToken) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    StartService();
    PointAtService();
    auto texts = Texts();
    const struct {
        std::vector<std::string> arguments;
        bool history;
        const char* picture;
    } cases[] = {
        {{"-from", "notifier", "INSTALLATIONCOMPLETE", "7"}, true, "start-installationcomplete"},
        {{"installationcomplete"}, false, "start-lower-case"},
        {{}, false, "start-plain"},
    };
    for (const auto& c : cases) {
        ModalDriver driver(c.picture);
        auto window = Window(*texts, c.arguments);
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        // The exact token leads to the history, other starts to the check page, and the current
        // item and the label colours have to agree with the page shown.
        EXPECT_EQ(window->Page(MainPage::kHistory)->isVisible(), c.history) << c.picture;
        EXPECT_EQ(window->Page(MainPage::kCheck)->isVisible(), !c.history) << c.picture;
        EXPECT_EQ(window->Model().CurrentItem(), c.history ? 3 : 1);
        EXPECT_EQ(window->MenuLabel(3)->style().color() == QColor(28, 68, 156), c.history);
        EXPECT_EQ(window->MenuLabel(1)->style().color() == QColor(28, 68, 156), !c.history);
        // The bar sits under the current label: 30 pixels per one-line label above it, 9 above its text.
        const QImage grab = window->grab().toImage();
        const QImage bar = LoadSkinBitmap(145).toImage();
        // The third label starts at 114 + 30 + 30 = 174, so its bar starts at 165; the first
        // label's bar starts at 105.
        const int bar_top = (c.history ? 174 : 114) - 9;
        // The bar's left edge is at x = 6, so column 8 of the window is column 2 of the bitmap.
        // Row 15 lies halfway down the 30-pixel bar.
        EXPECT_EQ(grab.pixel(8, bar_top + 15), bar.pixel(2, 15)) << c.picture;
        SavePicture(*window, c.picture);
        EXPECT_TRUE(driver.Opened().empty());
    }
}

TEST_F(MainWindowRoadTest, ATwoLineLabelMovesTheNextDownAndGetsTheTallBar) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    StartService();
    PointAtService();
    // The added entry comes before the one in the file and wins over it. Its backslash and n
    // become a line break in the layout.
    auto texts = Texts({{u"STR_BTN_MSG02", u"Automatic\\nupdates"}});
    auto window = Window(*texts);
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    // Two lines take 10 + 20 * 2 = 50 pixels, so the third label starts at 144 + 50 = 194 and the
    // fourth at 194 + 30 = 224.
    EXPECT_EQ(window->MenuLabel(2)->geometry(), QRect(14, 144, 129, 50));
    EXPECT_EQ(window->MenuLabel(3)->geometry(), QRect(14, 194, 129, 30));
    EXPECT_EQ(window->MenuLabel(4)->geometry(), QRect(14, 224, 129, 30));
    QTest::mouseClick(window->MenuLabel(2), Qt::LeftButton);
    ASSERT_EQ(window->Model().CurrentItem(), 2);
    EXPECT_TRUE(window->Page(MainPage::kSettings)->isVisible());
    const QImage tall = LoadSkinBitmap(209).toImage();
    // Checked before any pixel is read, so the sample points below are sure to lie inside the
    // bitmap.
    ASSERT_EQ(tall.size(), QSize(149, 50));
    const QImage background = LoadSkinBitmap(129).toImage();
    const auto probe = [&](const QImage& grab) {
        // Points near the top, the middle and the bottom show that the bar is drawn at its full
        // height. Its corner is at (6, 135), which is 9 above the label's 144.
        for (const QPoint at : {QPoint(2, 5), QPoint(3, 25), QPoint(2, 45)}) {
            EXPECT_EQ(grab.pixel(QPoint(6, 135) + at), tall.pixel(at)) << at.x() << "," << at.y();
        }
        // Item 1's place shows the background again.
        EXPECT_EQ(grab.pixel(8, 120), background.pixel(8, 120));
    };
    probe(window->grab().toImage());
    SavePicture(*window, "menu-two-line-label");
    // Clicking the current item again keeps the page and its highlight.
    QTest::mouseClick(window->MenuLabel(2), Qt::LeftButton);
    EXPECT_EQ(window->Model().CurrentItem(), 2);
    EXPECT_TRUE(window->Page(MainPage::kSettings)->isVisible());
    EXPECT_EQ(window->MenuLabel(2)->style().color(), QColor(28, 68, 156));
    // The second click must leave the picture as it was, not only the model's state.
    probe(window->grab().toImage());
    SavePicture(*window, "menu-two-line-label-again");
}

// The home-page button shows only on a Korean system; there it opens the maker's home page.
TEST_F(MainWindowRoadTest, AKoreanSystemShowsTheHomePageButton) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    StartService();
    PointAtService();
    for (const bool korean : {false, true}) {
        // The value is a Windows language identifier in hexadecimal, 0412 for Korean and 0409 for
        // US English. It is written before the window is built, so that the start-up sees it.
        app_test::WriteMachineString("SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "InstallLanguage",
                                     korean ? "0412" : "0409");
        auto texts = Texts({}, korean ? "KOREAN" : "ENGLISH");
        auto window = Window(*texts);
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        EXPECT_EQ(window->Button(client::kHomePageButtonId)->isVisible(), korean);
        if (korean) {
            SavePicture(*window, "start-korean");
            QTest::mouseClick(window->Button(client::kHomePageButtonId), Qt::LeftButton, {}, QPoint(30, 10));
            // The list would also hold any start from the English pass, so this shows that pass
            // started nothing.
            EXPECT_EQ(started_, std::vector<std::string>{"xdg-open"});
        }
    }
}

TEST_F(MainWindowRoadTest, LabelsButtonsAndF1DoNothingDuringACheck) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    StartService();
    PointAtService();
    auto texts = Texts();
    auto window = Window(*texts);
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    // Made visible by hand so that the clicks land on real buttons; on a system that is not Korean
    // the home-page button is hidden.
    window->Button(client::kHelpButtonId)->show();
    window->Button(client::kHomePageButtonId)->show();
    // The state is set directly, which holds the check "running" for as long as the test needs
    // without the service taking part.
    window->Progress().state = kCheckRunning;
    // Starts at 2 because item 1 is already current, and a click on it would not show whether the
    // menu is dead.
    for (int item = 2; item <= 4; ++item) {
        QTest::mouseClick(window->MenuLabel(item), Qt::LeftButton);
    }
    for (const int id : {1000, 1001, 1002}) {
        QTest::mouseClick(window->Button(id), Qt::LeftButton, {}, QPoint(8, 8));
    }
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(window->Model().CurrentItem(), 1);
    EXPECT_TRUE(window->Page(MainPage::kCheck)->isVisible());
    EXPECT_FALSE(window->Page(MainPage::kSettings)->isVisible());
    EXPECT_TRUE(started_.empty());
    // With the state back at 0 the same key and button work again, so it was the running check
    // that silenced them.
    window->Progress().state = 0;
    QTest::keyClick(window.get(), Qt::Key_F1);
    QTest::mouseClick(window->Button(1001), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(started_, (std::vector<std::string>{"help", "help"}));
}

TEST_F(MainWindowRoadTest, TheWholeRoadThroughTheWidgetsEndsOnTheRestartPage) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    e2e::CatalogItem restarting = SignedItem("NP-RESTART");
    restarting.name = "Restarting driver";
    // This command makes the item ask for a restart after its installation; the plain item has
    // none and ends on the history.
    restarting.commands.push_back({"RESET", "", "", "", "", ""});
    // Both items are in the catalog before the service starts, so the two checks below are
    // answered from the same list.
    ServeCatalog({SignedItem("NP-PLAIN"), restarting});
    StartService();
    PointAtService();
    auto texts = Texts();
    auto window = Window(*texts);
    ModalDriver driver("road");
    // The answers are registered before the first click, because the dialogs open inside the calls
    // that follow.
    driver.On("CIconCheckDlg", [](QWidget& dialog) {
        QTest::mouseClick(&static_cast<client::CIconCheckDlg&>(dialog).okButton(), Qt::LeftButton);
    });
    // Choosing "later" keeps the restart pending and leaves the restarter uncalled, which the last
    // checks rely on.
    driver.On("CResetDlg", ClickLater);
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    SavePicture(*window, "road-1-start");

    client::CUpdateChkDlg_2& check = *window->CheckPage();
    // An ASSERT inside this lambda leaves only the lambda, so the checks after each call still
    // run.
    const auto check_and_tick = [&](const std::u16string& id, const QString& picture) {
        QTest::mouseClick(check.CheckButton(), Qt::LeftButton);
        ASSERT_TRUE(
            RunEventsUntil([&] { return check.Model().view() != client::CheckPageModel::View::kChecking; }));
        ASSERT_EQ(check.Model().view(), client::CheckPageModel::View::kList);
        const ui::CWListCtrl& list = *check.Panel()->List();
        // The row is searched by the ID in column 5, so the test does not depend on the order of
        // the list. It stays at -1 when the item is not offered.
        int row = -1;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            if (list.GetItemText(i, 5) == id) {
                row = i;
            }
        }
        ASSERT_GE(row, 0);
        SavePicture(*window, picture + "-list");
        // The point lies 12 right of and 8 below the row's corner, where the tick box is; the
        // enabled action button below confirms that the tick was taken.
        QTest::mouseClick(check.Panel()->List(), Qt::LeftButton, {},
                          list.ItemRect(row).topLeft() + QPoint(12, 8));
        ASSERT_TRUE(check.Panel()->ActionButton()->isEnabled());
        SavePicture(*window, picture + "-ticked");
        // The installation is over when this click returns: the callers look at its results
        // straight away without running events.
        QTest::mouseClick(check.Panel()->ActionButton(), Qt::LeftButton);
    };

    // A plain item: installed, the history shows it.
    check_and_tick(u"NP-PLAIN", "road-2");
    // Exactly one run, so the item's installer was neither skipped nor started twice.
    EXPECT_EQ(MarkerRuns("NP-PLAIN").size(), 1u);
    EXPECT_TRUE(window->Page(MainPage::kHistory)->isVisible());
    EXPECT_FALSE(window->Page(MainPage::kCheck)->isVisible());
    EXPECT_EQ(window->Model().CurrentItem(), 3);
    ASSERT_EQ(window->HistoryPage()->List()->GetItemCount(), 1);
    EXPECT_EQ(window->HistoryPage()->List()->GetItemText(0, 0), u"Item NP-PLAIN");
    SavePicture(*window, "road-3-history");

    // Back to the updates: the restarting item ends on the restart page with the prompt.
    QTest::mouseClick(window->MenuLabel(1), Qt::LeftButton);
    // The menu works again after an installation without restart, and item 1 leads back to the
    // check page for a second round.
    EXPECT_TRUE(window->Page(MainPage::kCheck)->isVisible());
    check_and_tick(u"NP-RESTART", "road-4");
    EXPECT_EQ(MarkerRuns("NP-RESTART").size(), 1u);
    EXPECT_TRUE(window->Model().RestartPending());
    EXPECT_TRUE(window->Page(MainPage::kRestart)->isVisible());
    EXPECT_FALSE(window->Page(MainPage::kCheck)->isVisible());
    // The driver notes each opening, so this is one prompt after the installation. Closing the
    // window below has to raise the count to two.
    EXPECT_EQ(std::count(driver.Opened().begin(), driver.Opened().end(), QStringLiteral("CResetDlg")), 1);
    SavePicture(*window, "road-5-restart-page");

    // Closing opens the prompt again and the window stays; the menu is dead.
    window->close();
    // The close request was refused, so the window is still there once the prompt has been
    // answered.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(std::count(driver.Opened().begin(), driver.Opened().end(), QStringLiteral("CResetDlg")), 2);
    QTest::mouseClick(window->MenuLabel(3), Qt::LeftButton);
    // The click on the history label changed neither the current item nor the page, because the
    // restart is still pending.
    EXPECT_EQ(window->Model().CurrentItem(), 1);
    EXPECT_TRUE(window->Page(MainPage::kRestart)->isVisible());
    EXPECT_EQ(restarts_, 0);
    EXPECT_EQ(std::vector<std::string>(), started_);
}

TEST_F(MainWindowRoadTest, TheProgramStartedAgainEndsAtOnceAndAnUnusableLockIsNamed) {
    ASSERT_EQ(WriteEulaAccepted(), 1);
    // Held through a pointer so that it can be released in the middle of the test.
    auto held = std::make_unique<platform::InstanceLock>();
    std::string line;
    ASSERT_EQ(client::TakeClientLock(*held, line), client::ClientLock::kTaken);
    // The started program does not share this process's machine root, so the folder is passed in
    // its environment. The offscreen platform lets it run without a display.
    const e2e::ProgramEnvironment environment{
        {"PATCHWELL_ROOT=" + MachineUnderTest().root.string(), "QT_QPA_PLATFORM=offscreen"}};
    const e2e::RunResult second = e2e::RunProgram({CLIENT_PROGRAM}, Work(), environment);
    // A second client ends quietly: status 0 and not a word on either stream.
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");

    // Released before the folder is replaced, so that the next run cannot be turned away as a
    // second client.
    held.reset();
    const std::filesystem::path folder = ClientLockFile().parent_path();
    std::filesystem::remove_all(folder);
    // The link leads to an existing folder, so it is being a link that makes the lock unusable,
    // not a missing target.
    std::filesystem::create_symlink(Work(), folder);
    const e2e::RunResult refused = e2e::RunProgram({CLIENT_PROGRAM}, Work(), environment);
    // Status 1 tells an unusable lock from a second client, and the reason takes exactly one line.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("single-instance lock"), std::string::npos) << refused.err;
}

}  // namespace
