#pragma once
// The downloaded-updates page's rules, without widgets: the list of what waits in
// "DownloadedCatalog.xml" and the install button's steps.

#include <functional>

#include "client/pages/update_page_services.h"
#include "engine/catalog/item_list.h"

namespace client {

// The engine as the downloaded page reaches it.
struct DownloadedPageEngine {
    MXSortedPtrList* items = nullptr;
    std::function<void()> init_install_session;
};

class DownloadedPageModel {
public:
    enum class Outcome {
        kNotParsed,   // the document could not be read: "ERROR" shown and the list filled again
        kNothing,     // no row ticked: the engine's list is left empty
        kHandedOver,  // the install dialog ran and the main window's after-installation step followed
    };

    DownloadedPageModel(DownloadedPageEngine engine, UpdateRows& rows, ProgressDialogs& dialogs,
                        PageHost& host, ShowMessage show_message);

    void FillUpdateList();
    void OnRowsTicked();
    Outcome OnInstallButton();

    bool actionEnabled() const { return action_enabled_; }
    // The install dialog did not end with OK: the page ends as a cancelled dialog does (it hides).
    bool pageCancelled() const { return page_cancelled_; }

private:
    bool IsTicked(const std::u16string& id) const;
    int CountTicked() const;

    DownloadedPageEngine engine_;
    UpdateRows& rows_;
    ProgressDialogs& dialogs_;
    PageHost& host_;
    ShowMessage show_message_;
    bool action_enabled_ = false;
    bool page_cancelled_ = false;
};

}  // namespace client
