#pragma once
// Texts and labels as the pages place them.

#include <QColor>
#include <QRect>
#include <QString>

#include <string>
#include <string_view>

class CFontStatic;
class QWidget;

namespace client {

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A text with each two-character sequence backslash-n turned into CR LF, as labels and boxes show it.
std::u16string ExpandLineBreaks(std::u16string_view text);

// A label of `parent` named after its control id, at `place`, in `face` at `height` pixels.
CFontStatic* MakePageText(QWidget* parent, int id, const QRect& place, const QString& face, int height,
                          const QColor& colour, unsigned flags, const QString& text);

}  // namespace client
