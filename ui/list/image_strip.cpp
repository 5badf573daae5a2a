/*
 * Copies equal-width pieces out of a strip and masks one colour in each.
 */
#include "ui/list/image_strip.h"

#include <QBitmap>

namespace ui {

std::vector<QPixmap> CutImageStrip(const QPixmap& strip, int image_width, QColor mask) {
    std::vector<QPixmap> images;
    // A width of 0 would keep the loop below from advancing.
    if (strip.isNull() || image_width <= 0) {
        return images;
    }
    // A strip 50 wide cut at 16 gives pieces at 0, 16 and 32.
    for (int left = 0; left + image_width <= strip.width(); left += image_width) {
        QPixmap image = strip.copy(left, 0, image_width, strip.height());
        image.setMask(image.createMaskFromColor(mask, Qt::MaskInColor));
        images.push_back(std::move(image));
    }
    return images;
}

}  // namespace ui
