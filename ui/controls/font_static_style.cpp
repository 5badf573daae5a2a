#include "ui/controls/font_static_style.h"

#include <QFontDatabase>

#include "ui/fonts/cell_height.h"

void FontStaticStyle::SetFontStyle(const QString& face, int height, const QColor& color, unsigned flags) {
    face_ = face;
    height_ = height;
    color_ = color;
    bold_ = bold_ || (flags & kBold) != 0;
    italic_ = italic_ || (flags & kItalic) != 0;
    underline_ = underline_ || (flags & kUnderline) != 0;
    strikeout_ = strikeout_ || (flags & kStrikeout) != 0;
    if (flags & kCentre) {
        alignment_ = TextAlignment::Centre;
    } else if (flags & kRight) {
        alignment_ = TextAlignment::Right;
    } else {
        alignment_ = TextAlignment::Left;
    }
}

int FontStaticStyle::textFlags() const {
    int horizontal = Qt::AlignLeft;
    if (alignment_ == TextAlignment::Centre) {
        horizontal = Qt::AlignHCenter;
    } else if (alignment_ == TextAlignment::Right) {
        horizontal = Qt::AlignRight;
    }
    return horizontal | Qt::AlignTop | Qt::TextWordWrap;
}

FontStaticStyle::Resolved FontStaticStyle::resolveFont(
    const std::function<bool(const QString&)>& face_installed, const QFont& fallback) const {
    Resolved resolved;
    resolved.face_missing = !face_installed(face_);
    QFont& font = resolved.font;
    font.setFamily(resolved.face_missing ? fallback.family() : face_);
    font.setWeight(static_cast<QFont::Weight>(weight()));
    font.setItalic(italic_);
    font.setUnderline(underline_);
    font.setStrikeOut(strikeout_);
    if (height_ > 0) {
        SetCellHeight(font, height_);
    } else if (fallback.pixelSize() > 0) {
        font.setPixelSize(fallback.pixelSize());
    } else {
        font.setPointSizeF(fallback.pointSizeF());
    }
    return resolved;
}

bool FontFaceInstalled(const QString& face) {
    if (face.isEmpty()) {
        return false;
    }
    if (QFontDatabase::hasFamily(face)) {
        return true;
    }
    for (const QString& substitute : QFont::substitutes(face)) {
        if (QFontDatabase::hasFamily(substitute)) {
            return true;
        }
    }
    return false;
}
