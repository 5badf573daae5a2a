#include "client/pages/page_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

#include "ui/controls/font_static.h"
#include "ui/controls/font_static_style.h"

namespace client {

CFontStatic* MakePageText(QWidget* parent, int id, const QRect& place, const QString& face, int height,
                          const QColor& colour, unsigned flags, const QString& text) {
    auto* label = new CFontStatic(parent);
    label->setObjectName(QString::number(id));
    // A box lower than one line of the installed face would cut the descenders off.
    FontStaticStyle style;
    style.SetFontStyle(face, height, colour, flags);
    const int line = QFontMetrics(style.resolveFont(FontFaceInstalled, QApplication::font()).font).height();
    label->setGeometry(place.x(), place.y(), place.width(), std::max(place.height(), line));
    label->SetFontStyle(face, height, colour, flags);
    label->setText(text);
    return label;
}

}  // namespace client
