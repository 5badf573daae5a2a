#include "client/pages/update_list_panel.h"

#include <QFontMetrics>
#include <QPainter>

#include "client/pages/page_behaviour_colours.h"
#include "client/pages/page_behaviour_status.h"
#include "ui/controls/font_static_style.h"
#include "ui/fonts/cell_height.h"
#include "ui/list/image_strip.h"
#include "ui/list/w_header_ctrl.h"
#include "ui/skin/skin.h"

namespace {

constexpr int kImageStripBitmap = 170;
constexpr int kImageWidth = 25;
constexpr int kSeparatorBitmap = 193;
constexpr int kBulletBitmap = 194;
constexpr int kListFontHeight = 18;
constexpr int kSmallestListFontHeight = 12;
// The date column's width less the list's text insets (6 pixels left, 2 right).
constexpr int kDateTextWidth = 90 - 8;
constexpr int kTextHeight = 18;
constexpr int kTitleHeight = 26;
const QColor kTitleColour(0, 0, 51);
const QColor kTextColour(76, 76, 76);
const QColor kCaptionColour(88, 146, 231);
const QColor kFrameColour(214, 206, 226);

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A rectangle given by its corners, right and bottom edges exclusive.
QRect Corners(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

QFont UpdateListFont(const QString& face) {
    QFont font(face);
    font.setWeight(QFont::Medium);
    font.setItalic(false);
    font.setUnderline(false);
    // 18 is the line height; the installed faces are wider than the named ones, so the size steps down
    // further until a whole date fits the date column.
    const QString widest_date = QStringLiteral("0000-00-00");
    SetCellHeight(font, kListFontHeight);
    for (int pixels = font.pixelSize(); pixels >= kSmallestListFontHeight; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(widest_date) <= kDateTextWidth) {
            break;
        }
    }
    return font;
}

std::vector<QPixmap> UpdateListImages() {
    return ui::CutImageStrip(LoadSkinBitmap(kImageStripBitmap), kImageWidth, QColor(255, 0, 0));
}

UpdateListPanel::UpdateListPanel(const MessageContents& texts, const UpdateListControlIds& ids,
                                 ConfirmQuestion confirm, DetailOpener opener, QWidget* parent)
    : QWidget(parent),
      texts_(texts),
      ids_(ids),
      model_(texts, ids.kind, std::move(confirm)),
      opener_(std::move(opener)),
      face_(ToQString(texts.GetUiFontName())),
      list_font_(UpdateListFont(face_)),
      separator_(LoadSkinBitmap(kSeparatorBitmap)),
      bullet_(LoadSkinBitmap(kBulletBitmap)) {
    resize(kUpdatePageSize);
    ApplyWhiteControlColours(this);
    title_ = MakeText(ids.title, QRect(18, 18, 490, 30), kTitleHeight, kTitleColour, 0,
                      texts.LookupUiText(u"STR_UPDATE_MSG01"));
    list_ = new ui::CWListCtrl(this);
    list_->setObjectName(QString::number(ids.list));
    list_->setGeometry(18, 85, 480, 190);
    name_label_ = MakeText(ids.name_label, QRect(18, 65, 300, 20), kTextHeight, kTextColour,
                           FontStaticStyle::kCentre, texts.LookupUiText(u"STR_UPDATE_MSG02"));
    version_label_ = MakeText(ids.version_label, QRect(318, 65, 80, 20), kTextHeight, kTextColour,
                              FontStaticStyle::kCentre, texts.LookupUiText(u"STR_UPDATE_MSG03"));
    date_label_ = MakeText(ids.date_label, QRect(398, 65, 105, 20), kTextHeight, kTextColour,
                           FontStaticStyle::kCentre, texts.LookupUiText(u"STR_UPDATE_MSG04"));
    count_line_ =
        MakeText(ids.count_line, QRect(18, 296, 300, 21), kTextHeight, kTextColour, 0, model_.CountLine());
    action_button_ = new CxSkinButton(SkinButtonKind::Push, this);
    action_button_->setObjectName(QString::number(ids.action_button));
    action_button_->LoadSkinBitmaps(143, 139, 142, 140, 141, 144);
    action_button_->move(301, 289);
    action_button_->resize(216, 25);
    action_button_->SetCaptionFace(face_);
    action_button_->SetCaptionColor(kCaptionColour);
    action_button_->setText(ToQString(texts.LookupUiText(u"STR_BTN_MSG09")));
    action_button_->setEnabled(false);
    status_lines_[0] = MakeText(ids.status_check, QRect(35, 336, 480, 15), kTextHeight, kTextColour, 0, u"");
    status_lines_[1] = MakeText(ids.status_update, QRect(35, 354, 480, 15), kTextHeight, kTextColour, 0, u"");
    status_lines_[2] = MakeText(ids.status_mode, QRect(35, 372, 480, 34), kTextHeight, kTextColour, 0, u"");
    SetUpList();

    connect(list_, &ui::CWListCtrl::ItemClicked, this, &UpdateListPanel::OnItemClicked);
    connect(list_, &ui::CWListCtrl::ItemDoubleClicked, this,
            [this](int row, int /*sub_item*/) { OnItemDoubleClicked(row); });
    connect(name_label_, &CFontStatic::clicked, this, [this] { OnLabelClicked(kNameColumn); });
    connect(version_label_, &CFontStatic::clicked, this, [this] { OnLabelClicked(kVersionColumn); });
    connect(date_label_, &CFontStatic::clicked, this, [this] { OnLabelClicked(kDateColumn); });
    connect(action_button_, &CxSkinButton::clicked, this, &UpdateListPanel::ActionClicked);
}

CFontStatic* UpdateListPanel::MakeText(int id, const QRect& place, int height, const QColor& colour,
                                       unsigned flags, std::u16string_view text) {
    auto* label = new CFontStatic(this);
    label->setObjectName(QString::number(id));
    label->setGeometry(place);
    label->SetFontStyle(face_, height, colour, flags);
    label->setText(ToQString(text));
    return label;
}

void UpdateListPanel::SetUpList() {
    list_->setFont(list_font_);
    list_->Header()->setEnabled(false);
    list_->SetupScrollbar();
    list_->SetSmallImages(UpdateListImages());
    list_->SetFullRowSelect(true);
}

CFontStatic* UpdateListPanel::Label(int column) const {
    switch (column) {
        case kNameColumn:
            return name_label_;
        case kVersionColumn:
            return version_label_;
        case kDateColumn:
            return date_label_;
        default:
            return nullptr;
    }
}

QWidget* UpdateListPanel::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void UpdateListPanel::SetActionEnabled(bool enabled) {
    model_.SetActionEnabled(enabled);
    action_button_->setEnabled(enabled);
}

void UpdateListPanel::Fill(std::span<QXElement* const> records) {
    model_.Fill(records);
    ShowModel();
}

void UpdateListPanel::RefreshStatusLines() {
    const StatusLines lines = ReadStatusLines(texts_);
    status_lines_[0]->setText(ToQString(lines.last_check));
    status_lines_[1]->setText(ToQString(lines.last_update));
    status_lines_[2]->setText(ToQString(lines.update_mode));
}

void UpdateListPanel::SetDecorationShown(bool shown) {
    decoration_shown_ = shown;
    update();
}

void UpdateListPanel::ShowModel() {
    const ui::ListRows& rows = model_.Rows();
    list_->SetRedraw(false);
    if (list_->Rows().ColumnCount() == 0) {
        for (const auto& column : rows.Columns()) {
            list_->InsertColumn(list_->Rows().ColumnCount(), column.heading, column.width);
        }
    }
    if (list_->GetItemCount() != rows.RowCount()) {
        list_->DeleteAllItems();
        for (int row = 0; row < rows.RowCount(); ++row) {
            list_->InsertItem(row, rows.Text(row, 0), rows.Image(row, 0));
        }
    }
    for (int row = 0; row < rows.RowCount(); ++row) {
        for (int column = 0; column < rows.ColumnCount(); ++column) {
            list_->SetItemText(row, column, rows.Text(row, column));
            list_->SetItemImage(row, column, rows.Image(row, column));
        }
    }
    list_->SetRedraw(true);
    action_button_->setEnabled(model_.ActionEnabled());
    const QString count_line = ToQString(model_.CountLine());
    if (count_line_->text() != count_line) {
        count_line_->setText(count_line);
        update(CountLineArea());
    }
}

void UpdateListPanel::OnItemClicked(int row, int sub_item) {
    model_.OnItemClick(row, sub_item);
    ShowModel();
}

void UpdateListPanel::OnItemDoubleClicked(int row) {
    if (row >= 0 && row < list_->GetItemCount() && opener_) {
        opener_(*list_, row);
    }
}

void UpdateListPanel::OnLabelClicked(int column) {
    model_.SortByColumn(column);
    ShowModel();
}

void UpdateListPanel::paintEvent(QPaintEvent* /*event*/) {
    if (!decoration_shown_) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(18, 330, separator_);
    for (const int top : {340, 358, 376}) {
        painter.drawPixmap(19, top, bullet_);
    }
    painter.setPen(QPen(kFrameColour, 1));
    painter.setBrush(WhiteControlBrush());
    for (const QRect& frame : {Corners(17, 65, 515, 276), Corners(17, 65, 328, 85), Corners(327, 65, 403, 85),
                               Corners(402, 65, 515, 85)}) {
        // A 1-pixel outline is drawn one pixel wider and higher than the rectangle it is given.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
}
