#include "client/pages/page_text.h"

#include "ui/controls/font_static.h"

namespace client {

CFontStatic* MakePageText(QWidget* parent, int id, const QRect& place, const QString& face, int height,
                          const QColor& colour, unsigned flags, const QString& text) {
    auto* label = new CFontStatic(parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(place);
    label->SetFontStyle(face, height, colour, flags);
    label->setText(text);
    return label;
}

}  // namespace client
