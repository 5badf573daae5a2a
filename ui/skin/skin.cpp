#include "ui/skin/skin.h"

#include <QFile>

// Registers the resources the generator drew; the object that holds them is linked in through this
// reference, so programs and tests that link the skin library find them without doing anything.
static void RegisterSkinResources() {
    Q_INIT_RESOURCE(patchwell_skin);
}

namespace {

QString ResourcePath(const QString& name) {
    static const bool registered = (RegisterSkinResources(), true);
    (void)registered;
    return QStringLiteral(":") + QLatin1String(kSkinResourcePrefix) + QLatin1Char('/') + name;
}

}  // namespace

QPixmap LoadSkinBitmap(int id, SkinSet set) {
    const QString path = ResourcePath(SkinBitmapName(id, set));
    if (!QFile::exists(path)) {
        return {};
    }
    return QPixmap(path);
}

QIcon LoadSkinIcon(int id, SkinSet set) {
    QIcon icon;
    for (const int size : kSkinIconSizes) {
        const QString path = ResourcePath(SkinIconName(id, size, set));
        if (QFile::exists(path)) {
            icon.addFile(path, QSize(size, size));
        }
    }
    return icon;
}
