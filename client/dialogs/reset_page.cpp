#include "client/dialogs/reset_page.h"

#include <QPainter>

#include "client/dialogs/dialog_look.h"
#include "client/pages/page_behaviour_colours.h"
#include "client/pages/page_behaviour_status.h"
#include "ui/skin/skin.h"

namespace client {

namespace {

constexpr int kSeparator = 193;
constexpr int kBullet = 194;
constexpr QRect kStatusLinePlaces[3] = {QRect(35, 336, 480, 15), QRect(35, 354, 480, 15),
                                        QRect(35, 372, 480, 34)};
// The third line has room for a second line of text.
constexpr int kStatusLineLines[3] = {1, 1, 2};
constexpr QPoint kBulletPlaces[3] = {QPoint(19, 340), QPoint(19, 358), QPoint(19, 376)};

}  // namespace

ResetCHDlg::ResetCHDlg(const MessageContents& texts, Restarter restarter, QWidget* parent)
    : QWidget(parent),
      texts_(texts),
      restarter_(RestarterOrSystem(std::move(restarter))),
      heading_(this),
      message_(this),
      restart_button_(SkinButtonKind::Push, this),
      status_lines_{CFontStatic(this), CFontStatic(this), CFontStatic(this)},
      separator_(LoadSkinBitmap(kSeparator)),
      bullet_(LoadSkinBitmap(kBullet)) {
    const QString face = UiFace(texts);
    ApplyWhiteControlColours(this);
    SetUpStatic(heading_, face, kPageHeadingHeight, kHeadingColor, 0, QRect(18, 18, 490, 30),
                UiText(texts, u"STR_UPDATE_MSG39"));
    SetUpStatic(message_, face, kBodyHeight, kBodyColor, 0, QRect(18, 58, 490, 220),
                UiText(texts, u"STR_UPDATE_MSG48"));
    SetUpButton(restart_button_, kActionButtonSkin, face, QRect(301, 289, 216, 25),
                UiText(texts, u"STR_UPDATE_MSG45"));
    restart_button_.SetCaptionColor(kActionCaptionColor);
    for (int line = 0; line < 3; ++line) {
        status_lines_[line].SetFontStyle(face, kBodyHeight, kBodyColor, 0);
        status_lines_[line].setGeometry(
            AtLeastLines(kStatusLinePlaces[line], kStatusLineLines[line], face, kBodyHeight));
    }
    RefreshStatusLines();
    connect(&restart_button_, &CxSkinButton::clicked, this, [this] { restarter_(); });
}

void ResetCHDlg::RefreshStatusLines() {
    const StatusLines lines = ReadStatusLines(texts_);
    status_lines_[0].setText(QString::fromStdU16String(lines.last_check));
    status_lines_[1].setText(QString::fromStdU16String(lines.last_update));
    status_lines_[2].setText(QString::fromStdU16String(lines.update_mode));
    update();
}

void ResetCHDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(18, 330), separator_);
    for (const QPoint& place : kBulletPlaces) {
        painter.drawPixmap(place, bullet_);
    }
}

}  // namespace client
