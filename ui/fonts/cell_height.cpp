/*
 * Finds a font's pixel size by trying sizes downward until ascent plus descent fits the cell
 * height.
 */
#include "ui/fonts/cell_height.h"

#include <QFontMetrics>

#include <algorithm>

void SetCellHeight(QFont& font, int cell_height) {
    if (cell_height < 1) {
        return;
    }
    cell_height = std::max(cell_height, kSmallestCellHeight);
    for (int pixels = cell_height; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.descent() <= cell_height) {
            return;
        }
    }
    // Reached when no size above 1 fits, so the font still gets a valid size.
    font.setPixelSize(1);
}
