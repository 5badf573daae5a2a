#pragma once
// Every bitmap and icon of the skin: which program's set it belongs to, its resource id, its size, what
// it is and how it is drawn.

#include <QImage>
#include <QSize>

#include <span>

#include "ui/skin/skin_names.h"

struct SkinBitmapEntry {
    SkinSet set;
    int id;
    int width;
    int height;
    const char* what;
    QImage (*draw)(QSize size);
};

struct SkinIconEntry {
    SkinSet set;
    int id;
    const char* what;
    QImage (*draw)(int size);
};

std::span<const SkinBitmapEntry> SkinBitmapTable();
std::span<const SkinIconEntry> SkinIconTable();
