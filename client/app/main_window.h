#pragma once
// The client's main window: the skinned frame, the four menu labels, the three buttons and the six
// pages over the engine's objects. Its rules sit in MainWindowModel; this is the thin view over it.

#include <QDialog>
#include <QPixmap>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "client/app/main_window_model.h"
#include "client/dialogs/install_dialog_worker.h"
#include "client/dialogs/page_progress_dialogs.h"
#include "client/dialogs/restart_choice.h"
#include "client/pages/check_worker_thread.h"
#include "client/pages/page_behaviour_key_filter.h"
#include "client/pages/update_page_services.h"
#include "engine/catalog/check_progress.h"
#include "engine/catalog/machine_probe.h"
#include "engine/install/install_progress.h"
#include "engine/install/install_session.h"
#include "engine/inventory/machine_info.h"
#include "engine/selfupdate/self_update_entry.h"
#include "engine/service/web_service_client.h"

class CFontStatic;
class CxSkinButton;
class MessageContents;
class TestMode;

namespace ui {
class CWListCtrl;
}

namespace client {

class CConfigDlg;
class CShowEulaDlg;
class CUpdateChkDlg_1;
class CUpdateChkDlg_2;
class CUpdateLogDlg;
class ResetCHDlg;

// What a test puts in place of the machine's restart and the desktop's programs.
struct MainWindowInjections {
    Restarter restarter;     // empty: the engine's restart
    ProgramStarter starter;  // empty: DesktopUserStarter()
    HelpLauncher help;       // empty: the installed help viewer through `starter`
};

inline constexpr int kMainWindowWidth = 700;
inline constexpr int kMainWindowHeight = 510;  // the client area under a 22-pixel caption: 700x532 outside

class CTavClientAppDlg : public QDialog, private MainWindowPages, private PageHost {
    Q_OBJECT

public:
    // `texts` and `test_mode` outlive the window; `arguments` is the command line after the program.
    CTavClientAppDlg(const MessageContents& texts, const TestMode& test_mode,
                     std::vector<std::string> arguments, MainWindowInjections injections = {},
                     QWidget* parent = nullptr);
    ~CTavClientAppDlg() override;

    // The start-up steps before the window shows: notifiers closed, the licence agreement, the start-up
    // self-update. False when the client ends now.
    bool OnInitDialog();

    MainWindowModel& Model() { return *model_; }
    CFontStatic* MenuLabel(int item) const { return labels_[item - 1]; }
    CxSkinButton* Button(int id) const;
    QWidget* Page(MainPage page) const;
    CUpdateChkDlg_2* CheckPage() const { return check_; }
    CUpdateLogDlg* HistoryPage() const { return history_; }
    CheckProgress& Progress() { return check_progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // MainWindowPages
    void Show(MainPage page) override;
    void Hide(MainPage page) override;
    void ShowCheckIntro() override;
    void FillCheckList() override;
    void FillDownloadedList() override;
    void RefreshCheckStatus() override;
    void RefreshDownloadedStatus() override;
    void FillHistory() override;
    void LoadLiveOption() override;
    void PrepareRestartPage() override;
    int AllItemsQueued() override;
    void ClearItemFlags() override;
    // PageHost
    void SetRestartPending(int resume) override;
    void AfterInstallation() override;

    void BuildControls();
    void SyncLabels();
    void ShowNotice(const char16_t* message_key, const char16_t* title_key);
    void ShowMessageBox(std::string_view text);
    int Confirm(std::u16string_view message);
    void OpenDetails(ui::CWListCtrl& list, int row);
    void RunRestartPrompt();

    const MessageContents& texts_;
    std::vector<std::string> arguments_;
    MainWindowInjections injections_;
    QPixmap background_;

    // The engine's objects the window owns for its life.
    std::string endpoint_;
    std::unique_ptr<CWebServiceClient> web_client_;
    MXSortedPtrList items_;
    MachineInfo machine_;
    RealMachineProbe probe_;
    CheckProgress check_progress_;
    SelfUpdateEntryList self_update_entries_;
    std::unique_ptr<CheckWorkerThread> check_worker_;
    InstallProgress install_progress_;
    InstallMessageRelay relay_;
    std::unique_ptr<InstallSession> session_;
    std::unique_ptr<PageProgressDialogs> dialogs_;

    std::unique_ptr<MainWindowModel> model_;
    std::array<CFontStatic*, 4> labels_{};
    CxSkinButton* home_button_ = nullptr;
    CxSkinButton* help_button_ = nullptr;
    CxSkinButton* os_update_button_ = nullptr;
    CUpdateChkDlg_1* downloaded_ = nullptr;
    CUpdateChkDlg_2* check_ = nullptr;
    CConfigDlg* settings_ = nullptr;
    CUpdateLogDlg* history_ = nullptr;
    CShowEulaDlg* licence_ = nullptr;
    ResetCHDlg* restart_ = nullptr;
};

}  // namespace client
