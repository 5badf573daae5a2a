#pragma once
// The check-for-updates page's rules, without widgets: its views, the check worker it starts and polls,
// the list of what the check found, and the download-and-install button's steps.

#include <functional>
#include <string>

#include "client/pages/update_page_services.h"
#include "engine/catalog/check_progress.h"
#include "engine/catalog/item_list.h"

struct MachineInfo;

namespace client {

// Starts one check on a thread of its own; `ended` is the worker's last call, on that thread. False when
// the worker cannot be started (`ended` is then never called).
using CheckStarter = std::function<bool(std::function<void()> ended)>;

// The engine as the check page reaches it.
struct CheckPageEngine {
    MXSortedPtrList* items = nullptr;
    CheckProgress* progress = nullptr;
    MachineInfo* machine = nullptr;
    CheckStarter start_check;
    std::function<void()> init_install_session;
};

class CheckPageModel {
public:
    enum class View {
        kIntro,           // heading, introduction, check button
        kChecking,        // heading, checking text, percentage and bar
        kResult,          // the end of a check without a list: heading, text, check button
        kList,            // the update list and the download-and-install button
        kDownloadFailed,  // heading, text, check button
    };

    // What the page does after its button's steps.
    enum class Outcome {
        kNothing,        // no row ticked
        kPageCancelled,  // the download dialog did not end with OK: nothing is installed
        kListShown,      // the download was cancelled: the list is shown again
        kDownloadFailed,
        kHandedOver,  // the main window's after-installation step ran
    };

    // None of the arguments is owned; all outlive the model.
    CheckPageModel(CheckPageEngine engine, UpdateRows& rows, ProgressDialogs& dialogs, PageHost& host,
                   ShowMessage show_message);

    View view() const { return view_; }
    // The keys of the result or failure view's heading and text.
    const char16_t* resultHeadingKey() const { return result_heading_key_; }
    const char16_t* resultTextKey() const { return result_text_key_; }
    // The percentage as the label shows it.
    std::u16string percentText() const;
    // The drawn bar's fill width, in pixels; 0 while no check runs.
    int barWidth() const;
    bool barShown() const;
    bool actionEnabled() const { return action_enabled_; }
    int recordedRowCount() const { return recorded_rows_; }
    // A progress dialog did not end with OK: the page ends as a cancelled dialog does (it hides).
    bool pageCancelled() const { return page_cancelled_; }

    void ShowIntro();
    // The check button: the checking view and the worker started; `ended` must bring OnCheckDone onto
    // the page's thread (a queued call). A worker that cannot be started gives the failure view at once.
    void OnCheckButton(const std::function<void()>& ended);
    // The poll: true when the percentage changed (label and bar to be repainted).
    bool OnTimer();
    // The worker's end, on the page's thread.
    void OnCheckDone();
    void FillUpdateList();
    void ShowUpdateList();
    void ShowDownloadFailed();
    // After every click on the list: the button follows the number of ticked rows.
    void OnRowsTicked();
    Outcome OnDownloadInstallButton();

    // 1 when an item of the engine's list with exactly this ID was queued in this program run.
    int IsItemQueued(const std::string& id) const;
    // The selected flags of the engine's items follow the ticked rows, matched by ID.
    int MarkSelectedItems();

private:
    void ShowResult(const char16_t* heading_key, const char16_t* text_key);
    int CountTicked() const;

    CheckPageEngine engine_;
    UpdateRows& rows_;
    ProgressDialogs& dialogs_;
    PageHost& host_;
    ShowMessage show_message_;
    View view_ = View::kIntro;
    const char16_t* result_heading_key_ = u"STR_UPDATE_MSG14";
    const char16_t* result_text_key_ = u"STR_UPDATE_MSG15";
    bool page_cancelled_ = false;
    bool action_enabled_ = false;
    int recorded_rows_ = 0;
};

// 0 when an item of `items` is not yet queued, else 1 (also for an empty list).
int AllItemsQueued(const MXSortedPtrList& items);

}  // namespace client
