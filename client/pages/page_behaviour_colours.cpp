#include "client/pages/page_behaviour_colours.h"

#include <QPalette>

const QBrush& WhiteControlBrush() {
    static const QBrush brush(Qt::white, Qt::SolidPattern);
    return brush;
}

void ApplyWhiteControlColours(QWidget* window) {
    QPalette palette = window->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setBrush(QPalette::All, role, WhiteControlBrush());
    }
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}
