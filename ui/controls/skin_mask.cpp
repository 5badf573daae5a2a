/*
 * Scans a mask image row by row and joins each run of shape pixels into one rectangle of the
 * region.
 */
#include "ui/controls/skin_mask.h"

#include <QRect>

namespace {

bool InShape(QRgb pixel) {
    const bool white = qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
    // Pixels less than half opaque count as transparent.
    return !white && qAlpha(pixel) >= 128;
}

}  // namespace

QRegion RegionFromMask(const QImage& mask) {
    QRegion region;
    const QImage image = mask.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        while (x < image.width()) {
            if (!InShape(image.pixel(x, y))) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && InShape(image.pixel(x, y))) {
                ++x;
            }
            // x is now one past the run: pixels 2 to 4 in the shape give start 2 and width 3.
            region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}
