#include "ui/controls/font_static.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

CFontStatic::CFontStatic(QWidget* parent) : QWidget(parent) {}

void CFontStatic::SetFontStyle(const QString& face, int height, const QColor& color, unsigned flags) {
    style_.SetFontStyle(face, height, color, flags);
}

void CFontStatic::setText(const QString& text) {
    text_ = text;
    update();
}

void CFontStatic::paintEvent(QPaintEvent*) {
    const FontStaticStyle::Resolved resolved = style_.resolveFont(FontFaceInstalled, QApplication::font());
    if (resolved.face_missing && reported_missing_face_ != style_.face()) {
        qWarning("Font could not be created!: the face \"%s\" is not installed; drawing with \"%s\"",
                 qUtf8Printable(style_.face()), qUtf8Printable(resolved.font.family()));
        reported_missing_face_ = style_.face();
    }
    QPainter painter(this);
    painter.setFont(resolved.font);
    painter.setPen(style_.color());
    QString shown = text_;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    painter.drawText(rect(), style_.textFlags(), shown);
}

void CFontStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
    }
    event->accept();
}

void CFontStatic::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
    }
    event->accept();
    if (click) {
        emit clicked();
    }
}
