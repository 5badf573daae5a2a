#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "tests/ui/offscreen_app.h"

namespace {

class SkinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenApp(); }
};

struct ExpectedBitmap {
    SkinSet set;
    int id;
    int width;
    int height;
};

// Every bitmap the windows draw, at the size they draw it.
const ExpectedBitmap kExpectedBitmaps[] = {
    {SkinSet::Client, 129, 700, 510},  {SkinSet::Client, 145, 149, 30},    {SkinSet::Client, 209, 149, 50},
    {SkinSet::Client, 208, 149, 70},   {SkinSet::Client, 135, 66, 22},     {SkinSet::Client, 134, 66, 22},
    {SkinSet::Client, 136, 66, 22},    {SkinSet::Client, 131, 21, 22},     {SkinSet::Client, 130, 21, 22},
    {SkinSet::Client, 137, 21, 22},    {SkinSet::Client, 133, 139, 29},    {SkinSet::Client, 132, 139, 29},
    {SkinSet::Client, 138, 139, 29},   {SkinSet::Client, 143, 216, 25},    {SkinSet::Client, 139, 216, 25},
    {SkinSet::Client, 142, 216, 25},   {SkinSet::Client, 140, 216, 25},    {SkinSet::Client, 141, 216, 25},
    {SkinSet::Client, 144, 216, 25},   {SkinSet::Client, 162, 90, 25},     {SkinSet::Client, 158, 90, 25},
    {SkinSet::Client, 161, 90, 25},    {SkinSet::Client, 159, 90, 25},     {SkinSet::Client, 160, 90, 25},
    {SkinSet::Client, 163, 90, 25},    {SkinSet::Client, 215, 116, 25},    {SkinSet::Client, 214, 116, 25},
    {SkinSet::Client, 217, 116, 25},   {SkinSet::Client, 219, 116, 25},    {SkinSet::Client, 218, 116, 25},
    {SkinSet::Client, 216, 116, 25},   {SkinSet::Client, 155, 12, 12},     {SkinSet::Client, 156, 12, 12},
    {SkinSet::Client, 157, 12, 12},    {SkinSet::Client, 178, 500, 220},   {SkinSet::Client, 212, 500, 250},
    {SkinSet::Client, 192, 700, 510},  {SkinSet::Client, 211, 55, 88},     {SkinSet::Client, 213, 32, 51},
    {SkinSet::Client, 179, 460, 10},   {SkinSet::Client, 195, 503, 10},    {SkinSet::Client, 180, 1, 5},
    {SkinSet::Client, 181, 2, 5},      {SkinSet::Client, 182, 2, 5},       {SkinSet::Client, 193, 500, 1},
    {SkinSet::Client, 194, 6, 9},      {SkinSet::Client, 170, 76, 16},     {SkinSet::Client, 169, 17, 17},
    {SkinSet::Client, 166, 17, 1},     {SkinSet::Client, 165, 17, 17},     {SkinSet::Client, 167, 17, 17},
    {SkinSet::Client, 174, 17, 17},    {SkinSet::Client, 176, 1, 17},      {SkinSet::Client, 175, 17, 17},
    {SkinSet::Client, 177, 17, 17},    {SkinSet::Notifier, 136, 390, 200}, {SkinSet::Notifier, 130, 116, 25},
    {SkinSet::Notifier, 131, 116, 25}, {SkinSet::Notifier, 133, 116, 25},  {SkinSet::Notifier, 134, 116, 25},
};

TEST_F(SkinTest, EveryBitmapLoadsAtItsSize) {
    for (const ExpectedBitmap& expected : kExpectedBitmaps) {
        SCOPED_TRACE(testing::Message()
                     << "set " << static_cast<int>(expected.set) << " bitmap " << expected.id);
        const QPixmap pixmap = LoadSkinBitmap(expected.id, expected.set);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(expected.width, expected.height));
    }
}

TEST_F(SkinTest, UnknownIdsGiveNothing) {
    EXPECT_TRUE(LoadSkinBitmap(9999).isNull());
    EXPECT_TRUE(LoadSkinBitmap(0).isNull());
    EXPECT_TRUE(LoadSkinBitmap(-1).isNull());
    // The notifier's background is the notifier's own; the client has no bitmap 136 of that size.
    EXPECT_NE(LoadSkinBitmap(136, SkinSet::Client).size(), LoadSkinBitmap(136, SkinSet::Notifier).size());
    EXPECT_TRUE(LoadSkinBitmap(129, SkinSet::Notifier).isNull());
    EXPECT_TRUE(LoadSkinIcon(777).isNull());
    EXPECT_TRUE(LoadSkinIcon(129, SkinSet::Client).isNull());
}

TEST_F(SkinTest, EveryIconLoadsAtEverySize) {
    const std::pair<SkinSet, int> icons[] = {{SkinSet::Client, 128},
                                             {SkinSet::Notifier, 128},
                                             {SkinSet::Notifier, 129},
                                             {SkinSet::Notifier, 130},
                                             {SkinSet::HelpViewer, 128}};
    for (const auto& [set, id] : icons) {
        SCOPED_TRACE(testing::Message() << "set " << static_cast<int>(set) << " icon " << id);
        const QIcon icon = LoadSkinIcon(id, set);
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 32, 48}) {
            EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size));
        }
    }
    // The busy animation's two frames differ.
    EXPECT_NE(LoadSkinIcon(129, SkinSet::Notifier).pixmap(32, 32).toImage(),
              LoadSkinIcon(130, SkinSet::Notifier).pixmap(32, 32).toImage());
}

bool IsWhite(QRgb pixel) {
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// A mask is white outside the button and never white at its centre, and its corners are cut off.
TEST_F(SkinTest, MasksShapeTheirButtons) {
    const std::pair<SkinSet, int> masks[] = {
        {SkinSet::Client, 163}, {SkinSet::Client, 144}, {SkinSet::Client, 137}, {SkinSet::Client, 138},
        {SkinSet::Client, 136}, {SkinSet::Client, 157}, {SkinSet::Client, 216}, {SkinSet::Notifier, 130}};
    for (const auto& [set, id] : masks) {
        SCOPED_TRACE(testing::Message() << "mask " << id);
        const QImage mask = LoadSkinBitmap(id, set).toImage();
        ASSERT_FALSE(mask.isNull());
        EXPECT_TRUE(IsWhite(mask.pixel(0, 0)));
        EXPECT_TRUE(IsWhite(mask.pixel(mask.width() - 1, mask.height() - 1)));
        EXPECT_FALSE(IsWhite(mask.pixel(mask.width() / 2, mask.height() / 2)));
        EXPECT_FALSE(IsWhite(mask.pixel(mask.width() / 2, 1)));
    }
}

// The list leaves out pure red; each image's box or badge sits in the middle of its 25 pixels.
TEST_F(SkinTest, TickStripUsesRedAsTheLeftOutColour) {
    const QImage strip = LoadSkinBitmap(170).toImage();
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(strip.pixel(0, 0) & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_EQ(strip.pixel(75, 15) & 0xFFFFFF, red & 0xFFFFFF);
    for (const int cell : {0, 1, 2}) {
        EXPECT_NE(strip.pixel(cell * 25 + 12, 8) & 0xFFFFFF, red & 0xFFFFFF) << "image " << cell;
    }
    // The empty box is white inside; the ticked box is not.
    EXPECT_TRUE(IsWhite(strip.pixel(9, 4)));
    EXPECT_FALSE(IsWhite(strip.pixel(25 + 9, 4)));
}

}  // namespace

// A sheet of every small bitmap, four times enlarged, and of the large ones as they are, for a reviewer.
TEST_F(SkinTest, WritesAContactSheet) {
    constexpr int kZoom = 4;
    constexpr int kSheetWidth = 1500;
    QImage sheet(kSheetWidth, 4000, QImage::Format_RGB32);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    int x = 8;
    int y = 8;
    int row_height = 0;
    auto place = [&](const QImage& image) {
        const int zoom = image.width() * kZoom > kSheetWidth / 2 ? 1 : kZoom;
        const QSize size = image.size() * zoom;
        if (x + size.width() > kSheetWidth - 8) {
            x = 8;
            y += row_height + 8;
            row_height = 0;
        }
        painter.drawImage(QRect(QPoint(x, y), size), image);
        x += size.width() + 8;
        row_height = std::max(row_height, size.height());
    };
    for (const ExpectedBitmap& expected : kExpectedBitmaps) {
        place(LoadSkinBitmap(expected.id, expected.set).toImage());
    }
    for (const int size : {16, 32, 64}) {
        place(LoadSkinIcon(128).pixmap(size, size).toImage());
        place(LoadSkinIcon(129, SkinSet::Notifier).pixmap(size, size).toImage());
        place(LoadSkinIcon(130, SkinSet::Notifier).pixmap(size, size).toImage());
        place(LoadSkinIcon(128, SkinSet::HelpViewer).pixmap(size, size).toImage());
    }
    painter.end();
    const QString path = ScreenshotFolder(QStringLiteral("skin")) + QStringLiteral("/all_bitmaps.png");
    EXPECT_TRUE(sheet.copy(0, 0, kSheetWidth, y + row_height + 8).save(path));
}
