#pragma once
// The main window's rules without widgets: the menu labels' layout and highlight, page switching, the
// buttons and F1, the close request, the first page and the step after an installation.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// The six pages sharing the main window's page area.
enum class MainPage { kDownloaded, kCheck, kSettings, kHistory, kLicence, kRestart };

// What the main window does to its pages.
class MainWindowPages {
public:
    virtual ~MainWindowPages() = default;
    virtual void Show(MainPage page) = 0;
    virtual void Hide(MainPage page) = 0;
    virtual void ShowCheckIntro() = 0;
    virtual void FillCheckList() = 0;
    virtual void FillDownloadedList() = 0;
    virtual void RefreshCheckStatus() = 0;
    virtual void RefreshDownloadedStatus() = 0;
    // Refills the history page and repaints it.
    virtual void FillHistory() = 0;
    virtual void LoadLiveOption() = 0;
    // The restart page's message becomes the restart note; its status lines are read afresh.
    virtual void PrepareRestartPage() = 0;
    // 1 when every item of the engine's list was queued in this run.
    virtual int AllItemsQueued() = 0;
    virtual void ClearItemFlags() = 0;
};

// What the main window starts or asks besides its pages.
struct MainWindowActions {
    std::function<void(std::string_view text)> show_message;  // a message box with OK
    std::function<void()> run_restart_prompt;                 // the modal restart prompt
    std::function<void()> start_help;
    std::function<void()> open_home_page;
    std::function<void()> open_os_update;
    std::function<bool()> check_running;    // the catalog check runs
    std::function<void()> write_busy_flag;  // "Update Progress" = 2
    std::function<void()> repaint;          // the whole window, background included
};

// The control ids of the menu labels and the buttons.
inline constexpr int kMenuLabelIds[4] = {1005, 1006, 1007, 1008};
inline constexpr int kHomePageButtonId = 1000;
inline constexpr int kHelpButtonId = 1001;
inline constexpr int kOsUpdateButtonId = 1002;

// The number of non-empty pieces of `text` split at line feeds; 0 for an empty text.
int CountTextLines(std::u16string_view text);

// True when one blank-separated token of the joined arguments is exactly "INSTALLATIONCOMPLETE".
bool HasInstallationCompleteToken(const std::vector<std::string>& arguments);

class MainWindowModel {
public:
    static constexpr int kMenuItems = 4;
    static constexpr int kLabelX = 14;
    static constexpr int kLabelWidth = 129;
    static constexpr int kFirstLabelTop = 114;

    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct Highlight {
        int bitmap = 0;
        Box box;
    };

    // `downloaded_catalog` is the product folder's downloaded catalog. The pages and the actions outlive
    // the model.
    MainWindowModel(MainWindowPages& pages, MainWindowActions actions,
                    std::filesystem::path downloaded_catalog);

    // The four label texts as the text table gives them (backslash-n marks a line break).
    void LayoutMenu(const std::array<std::u16string, kMenuItems>& texts);
    const std::u16string& LabelText(int item) const { return label_texts_[item - 1]; }
    int LineCount(int item) const { return line_counts_[item - 1]; }
    Box LabelBox(int item) const;
    // The highlight bar of the current item; none for a line count other than 1, 2 or 3.
    std::optional<Highlight> CurrentHighlight() const;
    bool LabelHighlighted(int item) const { return highlighted_[item - 1]; }
    int CurrentItem() const { return current_item_; }
    bool RestartPending() const { return restart_pending_; }
    // Menu, buttons and F1 do nothing.
    bool Dead() const;

    int SelectMenuItem(int item);
    void OnLabelClicked(int item);
    void OnButton(int id);
    void OnF1();
    // True when the window may close; while a restart is pending the restart prompt runs instead.
    bool OnCloseRequest();

    bool DownloadedCatalogHasItems();
    void ShowFirstUpdatePage();
    // Opening on the history page after an installation finished outside the client.
    void OpenOnHistory();
    void SetRestartPending(int resume);
    void AfterInstallation();

private:
    MainWindowPages& pages_;
    MainWindowActions actions_;
    std::filesystem::path downloaded_catalog_;
    std::array<std::u16string, kMenuItems> label_texts_;
    std::array<int, kMenuItems> line_counts_{1, 1, 1, 1};
    std::array<int, kMenuItems> label_tops_{};
    std::array<bool, kMenuItems> highlighted_{true, false, false, false};
    int current_item_ = 1;
    bool restart_pending_ = false;
    int resume_after_restart_ = 0;
};

}  // namespace client
