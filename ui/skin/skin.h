#pragma once
// The skin: every bitmap and icon the window programs draw, compiled in as Qt resources by
// ui/skin/generator. Bitmaps are looked up by their resource id; each program has its own set of ids.

#include <QIcon>
#include <QPixmap>
#include <QString>

#include "ui/skin/skin_names.h"

// The bitmap `id` of `set` at its own size; a null pixmap when the set has no such bitmap.
// Needs a QGuiApplication.
QPixmap LoadSkinBitmap(int id, SkinSet set = SkinSet::Client);

// The icon `id` of `set` with every size the skin draws; a null icon when the set has no such icon.
QIcon LoadSkinIcon(int id, SkinSet set = SkinSet::Client);
