#pragma once
// What the update list of the check and downloaded pages does, without widgets: the fill, the tick rule
// with its question, the selected-count line, the action button's state, the label and header sorts and
// the double-click. The panel shows it; tests drive it directly.

#include <qxxml/QXDom.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "client/pages/update_list_rows.h"
#include "ui/list/list_rows.h"
#include "ui/text/message_contents.h"

// The pages whose lists behave alike and where they differ: the header's item click.
enum class UpdatePageKind { kCheck, kDownloaded };

// What the header reports (the header itself takes no mouse input).
enum class HeaderNotification { kBeginTrack, kBeginDrag, kDividerDoubleClick, kItemClick };

// The confirmation question: shows `message` and answers 1 (OK) or 2 (Cancel).
using ConfirmQuestion = std::function<int(std::u16string_view message)>;
inline constexpr int kConfirmOk = 1;
inline constexpr int kConfirmCancel = 2;

// The sort types of the list sort used here.
inline constexpr int kSortAsInteger = 1;
inline constexpr int kSortAsText = 3;

class UpdateListModel {
public:
    // `texts` outlives the model.
    UpdateListModel(const MessageContents& texts, UpdatePageKind kind, ConfirmQuestion confirm);

    // A whole fill: the count line back to 0, every row replaced by the rows of `records` (the columns
    // made the first time), then sorted by KIND. The action button keeps its state.
    void Fill(std::span<QXElement* const> records);
    // The same in steps, for a page that walks its document itself.
    void BeginFill();
    void AddRecord(QXElement* record);
    void EndFill();

    // A single click that hit `row` (-1 none) in `sub_item`: the tick rule. A click in column 0 of a row
    // may tick or un-tick rows and rewrites the count line; every click recomputes the action button.
    // The notification's result (0).
    int OnItemClick(int row, int sub_item);
    // A heading label's click: sorts by name, version or date as case-sensitive text, ascending.
    void SortByColumn(int column);
    // The header's notification about `column`: 1 refuses a change, 0 lets it be.
    int OnHeaderNotification(HeaderNotification notification, int column);

    const ui::ListRows& Rows() const { return rows_; }
    bool IsTicked(int row) const;
    int TickedCount() const;
    const std::u16string& CountLine() const { return count_line_; }
    bool ActionEnabled() const { return action_enabled_; }
    void SetActionEnabled(bool enabled) { action_enabled_ = enabled; }
    // The count line for `ticked` ticked rows.
    std::u16string CountLineFor(int ticked) const;
    UpdatePageKind Kind() const { return kind_; }

private:
    void SetTick(int row, bool ticked);
    // The first row that is ticked and, when `independent_only`, independent; -1 for none.
    int FirstTicked(bool independent_only) const;
    bool IsIndependent(int row) const;
    // Asks `message_key`'s text; false for Cancel (and when there is no one to ask).
    bool Confirmed(const char16_t* message_key) const;
    // The column-0 part of the tick rule on `row`; false when the question was cancelled.
    bool ToggleTick(int row);

    const MessageContents& texts_;
    UpdatePageKind kind_;
    ConfirmQuestion confirm_;
    ui::ListRows rows_;
    std::u16string count_line_;
    bool action_enabled_ = false;
};
