#pragma once
// The part the check and downloaded pages share: the list title, the update list with its heading
// labels, the selected-count line, the action button, the three status lines and the decoration drawn
// behind them. A thin view over UpdateListModel; each page passes its control ids and kind.

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <span>
#include <vector>

#include "client/pages/update_list_model.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/list/w_scrollbar.h"
#include "ui/text/message_contents.h"

// The page's control ids of the shared controls (each control's object name is its id).
struct UpdateListControlIds {
    UpdatePageKind kind;
    int title;
    int list;
    int name_label;
    int version_label;
    int date_label;
    int count_line;
    int action_button;
    int status_check;
    int status_update;
    int status_mode;
};
inline constexpr UpdateListControlIds kCheckPageControls{
    UpdatePageKind::kCheck, 1016, 1012, 1079, 1080, 1081, 1076, 1013, 1055, 1056, 1057};
inline constexpr UpdateListControlIds kDownloadedPageControls{
    UpdatePageKind::kDownloaded, 1045, 1009, 1082, 1083, 1084, 1075, 1010, 1059, 1060, 1061};

// The size of a page.
inline constexpr QSize kUpdatePageSize(537, 417);

// Opens the details of `row` of `list` modally.
using DetailOpener = std::function<void(ui::CWListCtrl& list, int row)>;

// The list font: the UI face at cell height 18, medium weight, at most as large as lets a whole date
// fit the date column.
QFont UpdateListFont(const QString& face);
// The list's image set: the empty box, the ticked box and the marker, cut from skin bitmap 170.
std::vector<QPixmap> UpdateListImages();

class UpdateListPanel : public QWidget {
    Q_OBJECT

public:
    // `texts` outlives the panel. The panel is a page's size and sits at the page's top left.
    UpdateListPanel(const MessageContents& texts, const UpdateListControlIds& ids, ConfirmQuestion confirm,
                    DetailOpener opener, QWidget* parent = nullptr);

    void Fill(std::span<QXElement* const> records);
    // Rereads the three status lines.
    void RefreshStatusLines();
    // Whether the separator, bullets and list frame are drawn (the check page hides them with the list).
    void SetDecorationShown(bool shown);

    const UpdateListControlIds& Ids() const { return ids_; }
    const UpdateListModel& Model() const { return model_; }
    UpdateListModel& Model() { return model_; }
    ui::CWListCtrl* List() const { return list_; }
    CFontStatic* Title() const { return title_; }
    CFontStatic* CountLine() const { return count_line_; }
    CxSkinButton* ActionButton() const { return action_button_; }
    CFontStatic* Label(int column) const;
    CFontStatic* StatusLine(int index) const { return status_lines_[index]; }
    // The control with that id, or null.
    QWidget* Control(int id) const;
    // Sets the action button's state in the model and on the button.
    void SetActionEnabled(bool enabled);

    // The page rectangle the count line is repainted in.
    static QRect CountLineArea() { return QRect(QPoint(18, 296), QPoint(317, 316)); }

signals:
    void ActionClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CFontStatic* MakeText(int id, const QRect& place, int height, const QColor& colour, unsigned flags,
                          std::u16string_view text);
    void SetUpList();
    void OnItemClicked(int row, int sub_item);
    void OnItemDoubleClicked(int row);
    void OnLabelClicked(int column);
    // Brings the list's rows, the count line and the button in line with the model.
    void ShowModel();

    const MessageContents& texts_;
    UpdateListControlIds ids_;
    UpdateListModel model_;
    DetailOpener opener_;
    QString face_;
    QFont list_font_;
    QPixmap separator_;
    QPixmap bullet_;
    bool decoration_shown_ = true;
    CFontStatic* title_;
    ui::CWListCtrl* list_;
    CFontStatic* name_label_;
    CFontStatic* version_label_;
    CFontStatic* date_label_;
    CFontStatic* count_line_;
    CxSkinButton* action_button_;
    CFontStatic* status_lines_[3];
};
