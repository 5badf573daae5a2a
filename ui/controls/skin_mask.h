#pragma once
// The window shape a mask image gives a skinned button.

#include <QImage>
#include <QRegion>

// Every pixel that is not white (and not transparent) belongs to the shape; each row's runs of such
// pixels become one-pixel-high rectangles. A null image gives an empty region.
QRegion RegionFromMask(const QImage& mask);
