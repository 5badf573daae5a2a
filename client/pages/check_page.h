#pragma once
// The check-for-updates page: a thin view over CheckPageModel with the shared update list panel.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "client/pages/check_page_model.h"
#include "client/pages/panel_update_rows.h"
#include "client/pages/update_list_panel.h"

class CFontStatic;
class CxSkinButton;
class MessageContents;

namespace client {

// The drawn progress bar of a running check: the track, the caps and the fill of 4 pixels per percent.
class CheckProgressBar : public QWidget {
public:
    CheckProgressBar(const CheckPageModel& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CheckPageModel& model_;
    QPixmap track_;
    QPixmap fill_;
    QPixmap left_cap_;
    QPixmap right_cap_;
};

class CUpdateChkDlg_2 : public QWidget {
    Q_OBJECT

public:
    // `texts`, the engine's parts, `dialogs` and `host` outlive the page.
    CUpdateChkDlg_2(const MessageContents& texts, CheckPageEngine engine, ProgressDialogs& dialogs,
                    PageHost& host, ConfirmQuestion confirm, DetailOpener opener, ShowMessage show_message,
                    QWidget* parent = nullptr);

    void ShowIntro();
    void FillUpdateList();
    void RefreshStatusLines();
    int AllItemsQueued() const;

    const CheckPageModel& Model() const { return *model_; }
    UpdateListPanel* Panel() const { return panel_; }
    CheckProgressBar* ProgressBar() const { return bar_; }
    CxSkinButton* CheckButton() const { return check_button_; }
    // The control with that id (its object name), or null.
    QWidget* Control(int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnCheckButton();
    void OnCheckDone();
    void OnTimer();
    void OnDownloadInstallButton();
    // Shows and hides the controls of the model's view.
    void ShowView();

    const MessageContents& texts_;
    MXSortedPtrList* items_;
    UpdateListPanel* panel_;
    std::unique_ptr<PanelUpdateRows> rows_;
    std::unique_ptr<CheckPageModel> model_;
    QTimer timer_;
    QPixmap separator_;
    QPixmap bullet_;
    CFontStatic* intro_heading_;
    CFontStatic* intro_text_;
    CxSkinButton* check_button_;
    CFontStatic* checking_heading_;
    CFontStatic* checking_text_;
    CFontStatic* percent_label_;
    CFontStatic* result_heading_;
    CFontStatic* result_text_;
    CheckProgressBar* bar_;
};

}  // namespace client
