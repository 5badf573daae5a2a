// Draws every skin image into a folder and writes the resource list that compiles them in.
//   patchwell-skin-generator <output folder>
// Runs without a display (QT_QPA_PLATFORM=offscreen).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

#include "ui/skin/generator/skin_table.h"

namespace {

bool SaveImage(const QDir& out, const QString& name, const QImage& image, QTextStream& qrc) {
    const QString path = out.filePath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    qrc << "    <file>" << name << "</file>\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QString list;
    QTextStream qrc(&list);
    qrc << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"" << kSkinResourcePrefix << "\">\n";
    for (const SkinBitmapEntry& entry : SkinBitmapTable()) {
        const QSize size(entry.width, entry.height);
        const QImage image = entry.draw(size);
        if (image.size() != size) {
            std::fprintf(stderr, "bitmap %d drawn at the wrong size\n", entry.id);
            return 1;
        }
        if (!SaveImage(out, SkinBitmapName(entry.id, entry.set), image, qrc)) {
            return 1;
        }
    }
    for (const SkinIconEntry& entry : SkinIconTable()) {
        for (const int size : kSkinIconSizes) {
            if (!SaveImage(out, SkinIconName(entry.id, size, entry.set), entry.draw(size), qrc)) {
                return 1;
            }
        }
    }
    qrc << "</qresource>\n</RCC>\n";
    qrc.flush();
    QSaveFile file(out.filePath(QStringLiteral("patchwell_skin.qrc")));
    if (!file.open(QIODevice::WriteOnly) || file.write(list.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "cannot write the resource list\n");
        return 1;
    }
    return 0;
}
