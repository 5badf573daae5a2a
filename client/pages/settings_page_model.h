#pragma once
// The settings page's rules, without widgets: four options (automatic updating on a chosen day, and three
// other modes) and a day list, kept in line with "Live Option"; OK writes the choice, Cancel reloads the
// stored one, and both are enabled only by a change that differs from what is stored.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the choice is kept: "Live Option" of the product key by default.
struct LiveOptionStore {
    std::function<uint32_t()> read;           // 0 when absent or unreadable
    std::function<int(uint32_t code)> write;  // its result is not shown to the user
    static LiveOptionStore ProductKey();
};

class SettingsPageModel {
public:
    // The options in their order on the page.
    enum Option { kNone = 0, kDayUpdate = 1, kDownloadThenNotify = 2, kNotifyOnly = 3, kNever = 4 };
    static constexpr int kDayCount = 8;

    explicit SettingsPageModel(LiveOptionStore store);

    // Puts the options and the day list in line with the stored value; OK and Cancel disabled.
    void LoadLiveOption();
    // A click on an option's radio or on its text.
    void ClickOption(Option option);
    // A day chosen from the list (its index; -1 for none).
    void ChooseDay(int index);
    // Text typed into the day list's edit field.
    void EditDayText();
    void Ok();
    void Cancel();

    Option checkedOption() const { return checked_; }
    int dayIndex() const { return day_index_; }
    bool dayListEnabled() const { return day_list_enabled_; }
    bool buttonsEnabled() const { return buttons_enabled_; }
    uint32_t storedOption() const { return stored_; }

private:
    LiveOptionStore store_;
    uint32_t stored_ = 0;
    Option checked_ = kNone;
    int day_index_ = 0;
    bool day_list_enabled_ = false;
    bool buttons_enabled_ = false;
};

// The number of non-empty pieces between line feeds; a one-line text gives 1.
int LineCount(std::u16string_view text);

// A rectangle of the page, in pixels from its top left.
struct PageRect {
    int x, y, width, height;
    bool operator==(const PageRect&) const = default;
};

// Where the settings page's controls stand for the line counts of its heading and four option texts.
struct SettingsLayout {
    PageRect heading;
    PageRect option_labels[4];
    PageRect radios[4];
    PageRect day_label;
    PageRect day_list;
    PageRect footer;
    PageRect ok_button;
    PageRect cancel_button;
};
SettingsLayout ComputeSettingsLayout(int heading_lines, const int option_lines[4]);
