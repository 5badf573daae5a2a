#pragma once

#include <QColor>
#include <QPixmap>
#include <vector>

namespace ui {

// Cuts a strip of images side by side into images `image_width` wide, left to right; pixels of
// `mask` become transparent. A last piece narrower than `image_width` is dropped.
std::vector<QPixmap> CutImageStrip(const QPixmap& strip, int image_width, QColor mask);

}  // namespace ui
