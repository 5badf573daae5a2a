/*
 * Maps the UI face names of the language files and dialogs to installed faces and registers them
 * as Qt font substitutes. InstallUiFontSubstitutions asks InstalledFacesFor for each name, so a
 * face added to one needs a matching case in the other.
 */
#include "ui/fonts/ui_fonts.h"

#include <QFont>

#include "ui/text/language_file.h"

namespace {

QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The faces of the dialogs' own texts, used where a window sets no face of its own.
const QStringList& DialogFaces() {
    static const QStringList faces = {QStringLiteral("MS Sans Serif"), QStringLiteral("MS Shell Dlg")};
    return faces;
}

}  // namespace

QStringList InstalledFacesFor(const QString& ui_face) {
    if (ui_face == FromUtf16(kKoreanUiFontName)) {
        return {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic")};
    }
    if (ui_face == FromUtf16(kLatinUiFontName) || DialogFaces().contains(ui_face)) {
        return {QStringLiteral("DejaVu Sans")};
    }
    // An unknown face gives an empty list.
    return {};
}

void InstallUiFontSubstitutions() {
    QStringList names = DialogFaces();
    names << FromUtf16(kLatinUiFontName) << FromUtf16(kKoreanUiFontName);
    for (const QString& name : names) {
        // Names that already have substitutes are skipped, so a list set earlier stays as it is.
        if (QFont::substitutes(name).isEmpty()) {
            QFont::insertSubstitutions(name, InstalledFacesFor(name));
        }
    }
}
