#pragma once
// The look the client's dialogs and pages share: text colours and heights, the skins of the push,
// radio and restart buttons, the font of the text boxes, and the texts of the table as Qt strings.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string_view>

class CFontStatic;
class CxSkinButton;
class QPainter;
class QPlainTextEdit;
class MessageContents;

namespace client {

inline constexpr QColor kHeadingColor(0, 0, 51);
inline constexpr QColor kBodyColor(76, 76, 76);
inline constexpr QColor kFrameColor(214, 206, 226);
inline constexpr QColor kActionCaptionColor(88, 146, 231);
inline constexpr int kPageHeadingHeight = 26;
inline constexpr int kDialogHeadingHeight = 23;
inline constexpr int kBodyHeight = 18;

// Skin bitmap ids of a button: normal, pressed, hover, disabled, focus, mask.
struct ButtonSkin {
    int normal;
    int pressed;
    int hover;
    int disabled;
    int focus;
    int mask;
};
inline constexpr ButtonSkin kPushButtonSkin{162, 158, 161, 159, 160, 163};
inline constexpr ButtonSkin kRadioButtonSkin{155, 156, 155, 155, 155, 157};
inline constexpr ButtonSkin kRestartButtonSkin{215, 214, 217, 219, 218, 216};
inline constexpr ButtonSkin kActionButtonSkin{143, 139, 142, 140, 141, 144};

// The text of `key` in `texts`.
QString UiText(const MessageContents& texts, std::u16string_view key);
// The UI font face of `texts`.
QString UiFace(const MessageContents& texts);

// Styles, places and fills a static text.
void SetUpStatic(CFontStatic& label, const QString& face, int height, const QColor& color, unsigned flags,
                 const QRect& place, const QString& text);
// `place`, made at least `lines` text lines of `face` at `height` high. The tables size a label for lines
// as high as the font height; the view's lines are somewhat higher, so a one-line label would cut its
// descenders.
QRect AtLeastLines(const QRect& place, int lines, const QString& face, int height);

// Skins, places and captions a button (its caption in `face`).
void SetUpButton(CxSkinButton& button, const ButtonSkin& skin, const QString& face, const QRect& place,
                 const QString& text);

// The font of the text boxes: the UI face at height 18, medium weight.
QFont TextBoxFont(const QString& face);
// A read-only, multi-line text box on white with a vertical scroll bar, in the text-box font, with or
// without a one-pixel border.
enum class TextBoxBorder { kNone, kThin };
void SetUpTextBox(QPlainTextEdit& box, const QString& face, TextBoxBorder border, const QRect& place,
                  const QString& text);

// Draws the white rectangle from `top_left` to `bottom_right` (its right and bottom edges exclusive),
// outlined with one pixel of kFrameColor.
void PaintWhiteFrame(QPainter& painter, QPoint top_left, QPoint bottom_right);

}  // namespace client
