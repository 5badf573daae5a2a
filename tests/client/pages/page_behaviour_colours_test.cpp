#include "client/pages/page_behaviour_colours.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/ui/offscreen_app.h"

namespace {

TEST(WhiteControlColoursTest, OneBrushServesEveryWindow) {
    OffscreenApp();
    const QBrush* first = &WhiteControlBrush();
    EXPECT_EQ(first, &WhiteControlBrush());
    EXPECT_EQ(first->color(), QColor(Qt::white));
    EXPECT_EQ(first->style(), Qt::SolidPattern);
}

TEST(WhiteControlColoursTest, TheWindowAndItsControlsAreDrawnOnWhite) {
    OffscreenApp();
    QWidget window;
    window.resize(120, 60);
    auto* label = new QLabel("text", &window);
    label->setAutoFillBackground(true);
    label->setGeometry(10, 10, 80, 30);
    ApplyWhiteControlColours(&window);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        EXPECT_EQ(window.palette().color(role), QColor(Qt::white));
        EXPECT_EQ(label->palette().color(role), QColor(Qt::white));
    }
    const QImage picture = window.grab().toImage();
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(88, 38), QColor(Qt::white));
}

}  // namespace
