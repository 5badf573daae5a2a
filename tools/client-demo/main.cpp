// patchwell-client-demo FOLDER: the client's road on the machine of PATCHWELL_ROOT, driven through the
// main window's widgets: start, check, tick every update offered, download and install, history. A
// picture of the window (and of each dialog) goes into FOLDER at each step; the questions the dialogs
// ask are answered as a user going ahead would, and a restart is left for later.

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "client/app/main_window.h"
#include "client/dialogs/eula_dialog.h"
#include "client/dialogs/message_dialogs.h"
#include "client/dialogs/reset_dialog.h"
#include "client/pages/check_page.h"
#include "client/pages/history_page.h"
#include "engine/common/test_mode.h"
#include "platform/machine_root.h"
#include "ui/fonts/ui_fonts.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/text/language_file.h"
#include "ui/text/message_contents.h"

namespace {

// Load failures become lines on stderr and nothing more, so they do not end the run.
class StderrReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        std::fprintf(stderr, "patchwell-client-demo: %s: %s\n", file.c_str(), reason.c_str());
    }
};

class Pictures {
public:
    explicit Pictures(QString folder) : folder_(std::move(folder)) {}
    void Take(QWidget& widget, const QString& name) {
        // The count is raised before use and padded to two digits, so names sort in the order the
        // pictures were taken: with count_ at 0, "start" gives 01-start.png. A failed save still
        // uses up its number.
        const QString path =
            folder_ + QLatin1Char('/') + QString("%1-").arg(++count_, 2, 10, QChar('0')) + name + ".png";
        if (widget.grab().save(path)) {
            std::printf("  %s\n", path.toLocal8Bit().constData());
        }
    }

private:
    QString folder_;
    int count_ = 0;
};

// Answers each modal dialog once as it opens and pictures it.
class DialogAnswers {
public:
    // A dialog run with exec() holds main inside the call that opened it, but the dialog's own
    // event loop still fires this timer, and so Look can answer it. pictures must outlive this
    // object.
    explicit DialogAnswers(Pictures& pictures) : pictures_(pictures) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

private:
    void Look() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog == last_) {
            return;
        }
        // Set before the clicks, because handling them can run events and let the timer enter Look
        // again for the same dialog.
        last_ = dialog;
        const QString name = QString(dialog->metaObject()->className()).section(QStringLiteral("::"), -1);
        pictures_.Take(*dialog, name);
        // The accept radio is clicked before the button that confirms it. A dialog of none of
        // these four types is pictured and stays open.
        if (auto* licence = qobject_cast<client::CEulaDlg*>(dialog)) {
            QTest::mouseClick(&licence->acceptRadio(), Qt::LeftButton);
            QTest::mouseClick(&licence->acceptButton(), Qt::LeftButton);
        } else if (auto* question = qobject_cast<client::CIconCheckDlg*>(dialog)) {
            QTest::mouseClick(&question->okButton(), Qt::LeftButton);
        } else if (auto* notice = qobject_cast<client::CErrorDlg*>(dialog)) {
            QTest::mouseClick(&notice->okButton(), Qt::LeftButton);
        } else if (auto* restart = qobject_cast<client::CResetDlg*>(dialog)) {
            QTest::mouseClick(&restart->laterButton(), Qt::LeftButton);
        }
    }

    Pictures& pictures_;
    QTimer timer_;
    // Turns null when the dialog is destroyed, so a later dialog that happens to get the same
    // address is still answered.
    QPointer<QWidget> last_;
};

// Tests done first, so a condition that already holds costs no wait. qWait handles events while it
// waits; a plain sleep on this thread would stall the window whose progress is awaited. False
// after five minutes without success.
template <typename Condition>
bool RunEventsUntil(Condition done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > bound) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: patchwell-client-demo FOLDER (on the machine of PATCHWELL_ROOT)\n");
        return 2;
    }
    // Tested before the folder and the window are made, so a refused run leaves nothing behind.
    // Exit code 2 means the run was refused, 1 that the client failed on the way; 0 also covers a
    // check with nothing to install.
    if (!platform::CurrentMachineRoot().IsTestRoot()) {
        std::fprintf(stderr, "patchwell-client-demo: runs only on a demo machine (set PATCHWELL_ROOT)\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    MessageContents texts(MessageContents::kClientEntries);
    StderrReporter reporter;
    LoadLanguageFile(texts, kClientLanguageFiles, reporter);
    InstallUiFontSubstitutions();
    TestMode test_mode;
    test_mode.SetTestFlag(test_mode.ReadTestModeFile() == 1);

    // Both stand before the window because OnInitDialog may already open a dialog, and because
    // destruction in reverse order then takes the window first.
    Pictures pictures(folder);
    DialogAnswers answers(pictures);
    client::CTavClientAppDlg window(texts, test_mode, {}, {});
    if (!window.OnInitDialog()) {
        std::fprintf(stderr, "patchwell-client-demo: the client ended at its start\n");
        return 1;
    }
    window.show();
    QTest::qWait(100);
    pictures.Take(window, "start");

    client::CUpdateChkDlg_2& check = *window.CheckPage();
    QTest::mouseClick(check.CheckButton(), Qt::LeftButton);
    pictures.Take(window, "checking");
    // The condition is tested at once, so this relies on the click having already put the view in
    // kChecking.
    if (!RunEventsUntil([&] { return check.Model().view() != client::CheckPageModel::View::kChecking; })) {
        std::fprintf(stderr, "patchwell-client-demo: the check did not end\n");
        return 1;
    }
    pictures.Take(window, "checked");
    const ui::CWListCtrl& list = *check.Panel()->List();
    if (check.Model().view() != client::CheckPageModel::View::kList || list.GetItemCount() == 0) {
        std::printf("The check offered nothing to install.\n");
        return 0;
    }
    for (int row = 0; row < list.GetItemCount(); ++row) {
        QTest::mouseClick(check.Panel()->List(), Qt::LeftButton, {},
                          list.ItemRect(row).topLeft() + QPoint(12, 8));
    }
    pictures.Take(window, "ticked");
    // No wait follows this click: dialogs opened during it are answered by the timer, and the next
    // picture is taken when the click returns.
    QTest::mouseClick(check.Panel()->ActionButton(), Qt::LeftButton);
    pictures.Take(window, "installed");
    if (!window.Model().RestartPending()) {
        QTest::mouseClick(window.MenuLabel(3), Qt::LeftButton);
    }
    pictures.Take(window, window.Model().RestartPending() ? "restart" : "history");
    std::printf("Installed through the client: %d update(s); the history lists %d.\n",
                static_cast<int>(list.GetItemCount()), window.HistoryPage()->List()->GetItemCount());
    return 0;
}
