#include "client/app/main_window_model.h"

#include <qxxml/QXDom.h>
#include <qxxml/QXParser.h>

#include <system_error>

#include "client/dialogs/licence_choice.h"

namespace client {

namespace {

constexpr int kLineHeight = 20;
constexpr int kLabelPadding = 10;
constexpr int kHighlightX = 6;
constexpr int kHighlightWidth = 149;
constexpr int kHighlightAbove = 9;

int LabelHeight(int lines) {
    return kLineHeight * lines + kLabelPadding;
}

}  // namespace

int CountTextLines(std::u16string_view text) {
    int count = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u'\n', start), text.size());
        if (end > start) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

bool HasInstallationCompleteToken(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        line += argument;
        line += ' ';
    }
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = line.find(' ', start);
        if (line.compare(start, end - start, "INSTALLATIONCOMPLETE") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

MainWindowModel::MainWindowModel(MainWindowPages& pages, MainWindowActions actions,
                                 std::filesystem::path downloaded_catalog)
    : pages_(pages), actions_(std::move(actions)), downloaded_catalog_(std::move(downloaded_catalog)) {
    LayoutMenu({});
}

void MainWindowModel::LayoutMenu(const std::array<std::u16string, kMenuItems>& texts) {
    int top = kFirstLabelTop;
    for (int i = 0; i < kMenuItems; ++i) {
        label_texts_[i] = ExpandLineBreaks(texts[i]);
        line_counts_[i] = CountTextLines(label_texts_[i]);
        label_tops_[i] = top;
        top += LabelHeight(line_counts_[i]);
    }
}

MainWindowModel::Box MainWindowModel::LabelBox(int item) const {
    return {kLabelX, label_tops_[item - 1], kLabelWidth, LabelHeight(line_counts_[item - 1])};
}

std::optional<MainWindowModel::Highlight> MainWindowModel::CurrentHighlight() const {
    const int lines = line_counts_[current_item_ - 1];
    static constexpr int kBitmaps[] = {145, 209, 208};
    if (lines < 1 || lines > 3) {
        return std::nullopt;
    }
    return Highlight{
        kBitmaps[lines - 1],
        {kHighlightX, label_tops_[current_item_ - 1] - kHighlightAbove, kHighlightWidth, LabelHeight(lines)}};
}

bool MainWindowModel::Dead() const {
    return restart_pending_ || (actions_.check_running && actions_.check_running());
}

int MainWindowModel::SelectMenuItem(int item) {
    if (item == current_item_) {
        return 0;
    }
    switch (current_item_) {
        case 1:
            pages_.Hide(MainPage::kDownloaded);
            pages_.Hide(MainPage::kCheck);
            pages_.Hide(MainPage::kRestart);
            break;
        case 2:
            pages_.Hide(MainPage::kSettings);
            break;
        case 3:
            pages_.Hide(MainPage::kHistory);
            break;
        case 4:
            pages_.Hide(MainPage::kLicence);
            break;
    }
    current_item_ = item;
    highlighted_.fill(false);
    if (actions_.repaint) {
        actions_.repaint();
    }
    return 0;
}

void MainWindowModel::OnLabelClicked(int item) {
    if (Dead()) {
        return;
    }
    switch (item) {
        case 1:
            if (!DownloadedCatalogHasItems()) {
                pages_.Show(MainPage::kCheck);
                pages_.RefreshCheckStatus();
            } else {
                pages_.Show(MainPage::kDownloaded);
                pages_.RefreshDownloadedStatus();
            }
            break;
        case 2:
            pages_.Show(MainPage::kSettings);
            pages_.LoadLiveOption();
            break;
        case 3:
            pages_.FillHistory();
            pages_.Show(MainPage::kHistory);
            break;
        case 4:
            pages_.Show(MainPage::kLicence);
            break;
        default:
            return;
    }
    SelectMenuItem(item);
    highlighted_[item - 1] = true;
    if (actions_.repaint) {
        actions_.repaint();
    }
}

void MainWindowModel::OnButton(int id) {
    if (Dead()) {
        return;
    }
    const std::function<void()>* action = nullptr;
    switch (id) {
        case kHomePageButtonId:
            action = &actions_.open_home_page;
            break;
        case kHelpButtonId:
            action = &actions_.start_help;
            break;
        case kOsUpdateButtonId:
            action = &actions_.open_os_update;
            break;
    }
    if (action != nullptr && *action) {
        (*action)();
    }
}

void MainWindowModel::OnF1() {
    OnButton(kHelpButtonId);
}

bool MainWindowModel::OnCloseRequest() {
    if (!restart_pending_) {
        return true;
    }
    if (actions_.run_restart_prompt) {
        actions_.run_restart_prompt();
    }
    return false;
}

bool MainWindowModel::DownloadedCatalogHasItems() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(downloaded_catalog_, error)) {
        return false;
    }
    QXParser parser;
    if (parser.loadFile(downloaded_catalog_.c_str()) != 0) {
        if (actions_.show_message) {
            actions_.show_message("EMPTY");
        }
        return false;
    }
    QXNodeList* items = parser.getDocument()->getElementsByTagName("Item");
    return items != nullptr && items->getLength() >= 1;
}

void MainWindowModel::ShowFirstUpdatePage() {
    if (!DownloadedCatalogHasItems()) {
        pages_.Hide(MainPage::kDownloaded);
        pages_.ShowCheckIntro();
        pages_.Show(MainPage::kCheck);
    } else {
        pages_.Hide(MainPage::kCheck);
        pages_.FillDownloadedList();
        pages_.Show(MainPage::kDownloaded);
    }
}

void MainWindowModel::OpenOnHistory() {
    pages_.Hide(MainPage::kDownloaded);
    pages_.Hide(MainPage::kCheck);
    pages_.FillHistory();
    pages_.Show(MainPage::kHistory);
    SelectMenuItem(3);
    highlighted_[2] = true;
    if (actions_.repaint) {
        actions_.repaint();
    }
}

void MainWindowModel::SetRestartPending(int resume) {
    restart_pending_ = true;
    resume_after_restart_ = resume;
}

void MainWindowModel::AfterInstallation() {
    if (restart_pending_) {
        pages_.Hide(MainPage::kDownloaded);
        pages_.Hide(MainPage::kCheck);
        if (resume_after_restart_ == 1 && actions_.write_busy_flag) {
            actions_.write_busy_flag();
        }
        pages_.PrepareRestartPage();
        pages_.Show(MainPage::kRestart);
        if (actions_.run_restart_prompt) {
            actions_.run_restart_prompt();
        }
        return;
    }
    if (!DownloadedCatalogHasItems()) {
        if (pages_.AllItemsQueued()) {
            pages_.ShowCheckIntro();
        } else {
            pages_.ClearItemFlags();
            pages_.FillCheckList();
        }
    } else {
        pages_.FillDownloadedList();
    }
    pages_.Hide(MainPage::kDownloaded);
    pages_.Hide(MainPage::kCheck);
    pages_.FillHistory();
    pages_.Show(MainPage::kHistory);
    current_item_ = 3;
    if (actions_.repaint) {
        actions_.repaint();
    }
}

}  // namespace client
