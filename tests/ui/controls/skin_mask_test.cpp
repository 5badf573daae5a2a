/*
 * Checks that RegionFromMask turns a mask image into the region of its pixels that are neither
 * pure white nor transparent, and into an empty region when no such pixel exists.
 */
#include "ui/controls/skin_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(SkinMaskTest, WhiteColumnsAndTransparentPixelsAreLeftOut) {
    QImage mask(6, 3, QImage::Format_ARGB32);
    mask.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 3; ++y) {
        mask.setPixel(0, y, qRgb(255, 255, 255));
        mask.setPixel(5, y, qRgb(255, 255, 255));
    }
    mask.setPixel(2, 1, qRgb(254, 255, 255));  // nearly white still belongs to the button
    mask.setPixel(3, 2, qRgba(0, 0, 0, 0));    // a transparent pixel does not

    const QRegion region = RegionFromMask(mask);
    for (int y = 0; y < 3; ++y) {
        EXPECT_FALSE(region.contains(QPoint(0, y)));
        EXPECT_FALSE(region.contains(QPoint(5, y)));
        for (int x = 1; x < 5; ++x) {
            EXPECT_EQ(region.contains(QPoint(x, y)), !(x == 3 && y == 2)) << x << "," << y;
        }
    }
    // Columns 1 to 4 over three rows: the hole at (3, 2) does not shrink the bounds, because (4,
    // 2) is still in the region.
    EXPECT_EQ(region.boundingRect(), QRect(1, 0, 4, 3));
}

TEST(SkinMaskTest, NoMaskAndAllWhiteGiveNothing) {
    EXPECT_TRUE(RegionFromMask(QImage()).isEmpty());
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(RegionFromMask(white).isEmpty());
}

}  // namespace
