#include "client/dialogs/item_info_dialog.h"

#include <QKeyEvent>
#include <QPainter>

#include "client/dialogs/dialog_look.h"
#include "ui/controls/font_static_style.h"
#include "ui/skin/skin.h"

namespace client {

namespace {

constexpr int kItemDetailsBackground = 212;
constexpr int kRestartPicture = 213;

QString FromU16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

}  // namespace

CItemInfoDlg::CItemInfoDlg(const MessageContents& texts, const ui::ListRows& rows, int row, QWidget* parent)
    : SkinDialog(kItemDetailsBackground, SystemMenu::kWith, Keys::kDialogDefault, parent),
      details_(DescribeListRow(rows, row, texts)),
      layout_(LayOutItemDetails(details_.needs_restart)),
      title_label_(this),
      restart_note_(this),
      details_box_(this),
      ok_button_(SkinButtonKind::Push, this),
      restart_picture_(LoadSkinBitmap(kRestartPicture)) {
    const QString face = UiFace(texts);
    SetUpStatic(title_label_, face, kDialogHeadingHeight, kHeadingColor, FontStaticStyle::kBold,
                QRect(20, 16, 460, 27), FromU16(details_.title));
    SetUpButton(ok_button_, kPushButtonSkin, face, QRect(393, 208, 90, 25), UiText(texts, u"STR_BTN_MSG11"));
    SetUpTextBox(details_box_, face, TextBoxBorder::kNone, layout_.details_box, FromU16(details_.details));
    if (details_.needs_restart) {
        SetUpStatic(restart_note_, face, kBodyHeight, kBodyColor, 0, layout_.restart_note,
                    UiText(texts, u"STR_UPDATE_MSG44"));
    } else {
        restart_note_.SetFontStyle(face, kBodyHeight, kBodyColor, 0);
        restart_note_.hide();
    }
    details_box_.installEventFilter(this);
    connect(&ok_button_, &CxSkinButton::clicked, this, &SkinDialog::OnOK);
    PlaceWindow(QSize(500, 272), Stacking::kNormal);
}

bool CItemInfoDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &details_box_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            return true;
        }
    }
    return SkinDialog::eventFilter(watched, event);
}

void CItemInfoDlg::PaintOver(QPainter& painter) {
    if (details_.needs_restart) {
        painter.drawPixmap(layout_.restart_picture, restart_picture_);
    }
    PaintWhiteFrame(painter, layout_.frame_top_left, layout_.frame_bottom_right);
}

}  // namespace client
