#include "client/pages/settings_page_model.h"

#include <algorithm>

#include "engine/settings/product_settings.h"

namespace {

constexpr uint32_t kFirstDayCode = 100;
constexpr uint32_t kLastDayCode = 107;

bool IsDayCode(uint32_t code) {
    return code >= kFirstDayCode && code <= kLastDayCode;
}

// The code an option other than the day option stands for.
uint32_t CodeOf(SettingsPageModel::Option option) {
    switch (option) {
        case SettingsPageModel::kDownloadThenNotify:
            return 200;
        case SettingsPageModel::kNotifyOnly:
            return 300;
        case SettingsPageModel::kNever:
            return 400;
        default:
            return 0;
    }
}

}  // namespace

LiveOptionStore LiveOptionStore::ProductKey() {
    return {[] { return ReadLiveOption(); }, [](uint32_t code) { return WriteLiveOption(code); }};
}

SettingsPageModel::SettingsPageModel(LiveOptionStore store) : store_(std::move(store)) {
    LoadLiveOption();
}

void SettingsPageModel::LoadLiveOption() {
    stored_ = store_.read();
    if (IsDayCode(stored_)) {
        checked_ = kDayUpdate;
        day_list_enabled_ = true;
        day_index_ = static_cast<int>(stored_ - kFirstDayCode);
    } else {
        day_list_enabled_ = false;
        checked_ = stored_ == 200   ? kDownloadThenNotify
                   : stored_ == 300 ? kNotifyOnly
                   : stored_ == 400 ? kNever
                                    : kNone;
    }
    buttons_enabled_ = false;
}

void SettingsPageModel::ClickOption(Option option) {
    if (option == kNone) {
        return;
    }
    checked_ = option;
    day_list_enabled_ = option == kDayUpdate;
    const bool differs = option == kDayUpdate ? !IsDayCode(stored_) : stored_ != CodeOf(option);
    if (differs) {
        buttons_enabled_ = true;
    }
}

void SettingsPageModel::ChooseDay(int index) {
    day_index_ = index;
    if (index != static_cast<int>(store_.read() % 10)) {
        buttons_enabled_ = true;
    }
}

void SettingsPageModel::EditDayText() {
    buttons_enabled_ = true;
}

void SettingsPageModel::Ok() {
    if (checked_ == kDayUpdate) {
        if (day_index_ >= 0 && day_index_ < kDayCount) {
            store_.write(kFirstDayCode + static_cast<uint32_t>(day_index_));
        }
    } else if (checked_ != kNone) {
        store_.write(CodeOf(checked_));
    }
    buttons_enabled_ = false;
    stored_ = store_.read();
}

void SettingsPageModel::Cancel() {
    LoadLiveOption();
}

int LineCount(std::u16string_view text) {
    int count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        std::u16string_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece.back() == u'\r') {
            piece.remove_suffix(1);
        }
        if (!piece.empty()) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

SettingsLayout ComputeSettingsLayout(int heading_lines, const int option_lines[4]) {
    SettingsLayout layout{};
    const int h = 30 * heading_lines;
    const int b = option_lines[0];
    layout.footer = {35, 346, 480, 54};
    layout.heading = {18, 18, 490, h};
    layout.option_labels[0] = {58, h + 24, 450, 20 * b};
    layout.radios[0] = {38, h + 27, 12, 12};
    layout.day_label = {58, h + 20 * b + 25, 160, 20};
    layout.day_list = {233, h + 20 * b + 22, 150, 18};
    int extra = b - 1;
    // Options 2 to 4 each stand 21 pixels below the one before, plus 20 per extra line above them.
    constexpr int kRadioTop[4] = {0, 69, 90, 111};
    constexpr int kLabelTop[4] = {0, 66, 87, 108};
    for (int i = 1; i < 4; ++i) {
        const int lines = option_lines[i];
        layout.radios[i] = {38, h + 20 * extra + kRadioTop[i], 12, 20 * lines - 8};
        layout.option_labels[i] = {58, h + 20 * extra + kLabelTop[i], 450, 20 * lines};
        extra += lines - 1;
    }
    layout.ok_button = {330, 289, 90, 25};
    layout.cancel_button = {428, 289, 90, 25};
    return layout;
}
