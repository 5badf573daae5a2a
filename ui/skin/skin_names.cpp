/*
 * Builds the relative resource names of skin images by putting the set's folder, empty for the
 * client, in front of the id, so that equal ids in different sets get different names.
 */
#include "ui/skin/skin_names.h"

namespace {

QString SetFolder(SkinSet set) {
    switch (set) {
        case SkinSet::Client:
            return {};
        case SkinSet::Notifier:
            return QStringLiteral("notifier/");
        case SkinSet::HelpViewer:
            return QStringLiteral("help/");
    }
    return {};
}

}  // namespace

QString SkinBitmapName(int id, SkinSet set) {
    return SetFolder(set) + QString::number(id) + QStringLiteral(".png");
}

QString SkinIconName(int id, int size, SkinSet set) {
    return SetFolder(set) + QStringLiteral("icon/") + QString::number(id) + QLatin1Char('/') +
           QString::number(size) + QStringLiteral(".png");
}
