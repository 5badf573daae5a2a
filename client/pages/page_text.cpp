#include "client/pages/page_text.h"

#include "ui/controls/font_static.h"

namespace client {

std::u16string ExpandLineBreaks(std::u16string_view text) {
    std::u16string expanded;
    expanded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == u'\\' && at + 1 < text.size() && text[at + 1] == u'n') {
            expanded += u"\r\n";
            ++at;
        } else {
            expanded += text[at];
        }
    }
    return expanded;
}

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
