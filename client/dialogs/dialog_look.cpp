#include "client/dialogs/dialog_look.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>

#include "client/pages/page_behaviour_colours.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/fonts/cell_height.h"
#include "ui/text/message_contents.h"

namespace client {

QString UiText(const MessageContents& texts, std::u16string_view key) {
    const std::u16string_view text = texts.LookupUiText(key);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString UiFace(const MessageContents& texts) {
    return QString::fromStdU16String(texts.GetUiFontName());
}

void SetUpStatic(CFontStatic& label, const QString& face, int height, const QColor& color, unsigned flags,
                 const QRect& place, const QString& text) {
    label.SetFontStyle(face, height, color, flags);
    label.setGeometry(place);
    label.setText(text);
}

QRect AtLeastLines(const QRect& place, int lines, const QString& face, int height) {
    QFont font(face);
    SetCellHeight(font, height);
    const int needed = lines * QFontMetrics(font).lineSpacing();
    return place.height() >= needed ? place : QRect(place.topLeft(), QSize(place.width(), needed));
}

void SetUpButton(CxSkinButton& button, const ButtonSkin& skin, const QString& face, const QRect& place,
                 const QString& text) {
    button.LoadSkinBitmaps(skin.normal, skin.pressed, skin.hover, skin.disabled, skin.focus, skin.mask);
    button.SetCaptionFace(face);
    button.move(place.topLeft());
    button.setFixedSize(place.size());
    button.setText(text);
}

QFont TextBoxFont(const QString& face) {
    QFont font(face);
    font.setWeight(QFont::Medium);
    SetCellHeight(font, kBodyHeight);
    return font;
}

void SetUpTextBox(QPlainTextEdit& box, const QString& face, TextBoxBorder border, const QRect& place,
                  const QString& text) {
    box.setReadOnly(true);
    box.setFont(TextBoxFont(face));
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (border == TextBoxBorder::kNone) {
        box.setFrameShape(QFrame::NoFrame);
    } else {
        box.setFrameShape(QFrame::Box);
        box.setLineWidth(1);
    }
    ApplyWhiteControlColours(&box);
    box.setGeometry(place);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setPlainText(shown);
}

void PaintWhiteFrame(QPainter& painter, QPoint top_left, QPoint bottom_right) {
    painter.save();
    painter.setPen(QPen(kFrameColor, 1));
    painter.setBrush(Qt::white);
    // A stroked rectangle covers its size plus the pen: the outline lands on the last column and row inside.
    painter.drawRect(QRect(top_left.x(), top_left.y(), bottom_right.x() - top_left.x() - 1,
                           bottom_right.y() - top_left.y() - 1));
    painter.restore();
}

}  // namespace client
