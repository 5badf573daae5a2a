#include "client/pages/check_page_model.h"

#include "client/pages/after_download.h"
#include "engine/catalog/catalog_search.h"
#include "engine/common/product_paths.h"
#include "engine/common/text_conversion.h"
#include "engine/inventory/machine_info.h"

namespace client {

namespace {

// Pixels of bar per percent.
constexpr int kBarPixelsPerPercent = 4;

}  // namespace

CheckPageModel::CheckPageModel(CheckPageEngine engine, UpdateRows& rows, ProgressDialogs& dialogs,
                               PageHost& host, ShowMessage show_message)
    : engine_(std::move(engine)),
      rows_(rows),
      dialogs_(dialogs),
      host_(host),
      show_message_(std::move(show_message)) {}

std::u16string CheckPageModel::percentText() const {
    const int percent = engine_.progress->percent;
    return Utf8ToWide(std::to_string(percent) + " %");
}

int CheckPageModel::barWidth() const {
    return barShown() ? kBarPixelsPerPercent * engine_.progress->percent : 0;
}

bool CheckPageModel::barShown() const {
    return engine_.progress->state == kCheckRunning;
}

void CheckPageModel::ShowIntro() {
    engine_.machine->os_type = kOsTypeNotSupported;
    view_ = View::kIntro;
}

void CheckPageModel::OnCheckButton(const std::function<void()>& ended) {
    view_ = View::kChecking;
    if (!engine_.start_check || !engine_.start_check(ended)) {
        engine_.progress->state = kCheckFailed;
        ShowResult(u"STR_UPDATE_MSG51_TITLE", u"STR_UPDATE_MSG51");
    }
}

bool CheckPageModel::OnTimer() {
    CheckProgress& progress = *engine_.progress;
    const int percent = progress.percent;
    if (progress.shownPercent == percent) {
        return false;
    }
    progress.shownPercent = percent;
    return true;
}

void CheckPageModel::OnCheckDone() {
    switch (engine_.progress->state) {
        case kCheckNothingFound:
            ShowResult(u"STR_UPDATE_MSG14", u"STR_UPDATE_MSG15");
            break;
        case kCheckFailed:
            ShowResult(u"STR_UPDATE_MSG51_TITLE", u"STR_UPDATE_MSG51");
            break;
        case kCheckItemsFound:
            ShowUpdateList();
            break;
        default:
            break;
    }
}

void CheckPageModel::ShowResult(const char16_t* heading_key, const char16_t* text_key) {
    result_heading_key_ = heading_key;
    result_text_key_ = text_key;
    view_ = View::kResult;
}

void CheckPageModel::FillUpdateList() {
    int filled = 0;
    const bool parsed = FillRowsFromDocument(
        ProductPath(kSearchedCatalogFile), "content", rows_,
        [this](const QXElement& record) { return IsItemQueued(RecordText(record, "ID")) == 1; }, &filled);
    if (!parsed) {
        if (show_message_) {
            show_message_("LOAD ERROR - CH_1");
        }
        return;
    }
    recorded_rows_ = filled;
}

void CheckPageModel::ShowUpdateList() {
    FillUpdateList();
    view_ = View::kList;
    action_enabled_ = false;
}

void CheckPageModel::ShowDownloadFailed() {
    result_heading_key_ = u"STR_UPDATE_MSG52_TITLE";
    result_text_key_ = u"STR_UPDATE_MSG52";
    view_ = View::kDownloadFailed;
}

void CheckPageModel::OnRowsTicked() {
    action_enabled_ = CountTicked() > 0;
}

int CheckPageModel::CountTicked() const {
    int ticked = 0;
    for (int row = 0; row < rows_.RowCount(); ++row) {
        ticked += rows_.RowTicked(row) ? 1 : 0;
    }
    return ticked;
}

CheckPageModel::Outcome CheckPageModel::OnDownloadInstallButton() {
    const int ticked = CountTicked();
    if (ticked == 0) {
        return Outcome::kNothing;
    }
    page_cancelled_ = false;
    MarkSelectedItems();
    const DownloadDialogEnd download = dialogs_.RunDownload(ticked);
    switch (NextStepAfterDownload(download.result, download.cancelled, download.failed)) {
        case AfterDownload::kCancelPage:
            page_cancelled_ = true;
            return Outcome::kPageCancelled;
        case AfterDownload::kShowUpdateList:
            ShowUpdateList();
            return Outcome::kListShown;
        case AfterDownload::kShowDownloadFailed:
            ShowDownloadFailed();
            return Outcome::kDownloadFailed;
        case AfterDownload::kInstall:
            break;
    }
    page_cancelled_ = !RunInstallAndHandOver(engine_.init_install_session, dialogs_, host_);
    return Outcome::kHandedOver;
}

int CheckPageModel::IsItemQueued(const std::string& id) const {
    for (const UpdateItem& item : *engine_.items) {
        if (item.id == id && item.queued == 1) {
            return 1;
        }
    }
    return 0;
}

int CheckPageModel::MarkSelectedItems() {
    for (UpdateItem& item : *engine_.items) {
        item.selected = 0;
        const std::u16string id = Utf8ToWide(item.id);
        for (int row = 0; row < recorded_rows_ && row < rows_.RowCount(); ++row) {
            if (rows_.RowId(row) == id && rows_.RowTicked(row)) {
                item.selected = 1;
            }
        }
    }
    return 0;
}

int AllItemsQueued(const MXSortedPtrList& items) {
    for (const UpdateItem& item : items) {
        if (item.queued == 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace client
