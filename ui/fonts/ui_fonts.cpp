#include "ui/fonts/ui_fonts.h"

#include <QFont>

#include "ui/text/language_file.h"

namespace {

QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QStringList InstalledFacesFor(const QString& ui_face) {
    if (ui_face == FromUtf16(kKoreanUiFontName)) {
        return {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic")};
    }
    if (ui_face == FromUtf16(kLatinUiFontName)) {
        return {QStringLiteral("DejaVu Sans")};
    }
    return {};
}

void InstallUiFontSubstitutions() {
    for (const std::u16string_view face : {kLatinUiFontName, kKoreanUiFontName}) {
        const QString name = FromUtf16(face);
        if (QFont::substitutes(name).isEmpty()) {
            QFont::insertSubstitutions(name, InstalledFacesFor(name));
        }
    }
}
