/*
 * Paints the building blocks of the skin images in memory, each returning function starting from a
 * blank QImage of the size it is given. Faces are drawn with soft edges on a transparent ground,
 * and MaskOf and FaceOnWhite then read their alpha to cut a hard shape, so both work on a finished
 * face. Backgrounds start from opaque white instead. Some helpers draw through the caller's
 * painter, while DrawQuestionMark opens its own on the image, which must have no other painter
 * active at that moment. Nothing is kept between calls; the palette constants are all they share.
 */
#include "ui/skin/generator/skin_drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

namespace skin_drawing {

QImage Transparent(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and a format holds uninitialised memory, so it has to be filled
    // before antialiased drawing blends with it.
    image.fill(Qt::transparent);
    return image;
}

QImage Filled(QSize size, const QColor& fill) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QImage Face(QSize size, qreal radius, const FaceLook& look) {
    QImage image = Transparent(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel pen on pixel centres. For 66 x 22 the frame runs from
    // 0.5 to 65.5, so the border fills columns 0 and 65 sharply instead of smearing over two
    // columns each.
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0.0, look.top);
    fill.setColorAt(1.0, look.bottom);
    painter.setPen(QPen(look.border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(outer, radius, radius);
    // A soft light line under the top edge gives the face some depth.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
    // Row 1 lies directly under the border's row 0. The line starts and ends one radius in, which
    // keeps it out of the rounded corners.
    painter.drawLine(QPointF(radius, 1.5), QPointF(size.width() - radius, 1.5));
    // A default QColor is invalid, so a look that leaves `ring` out gets no second ring.
    if (look.ring.isValid()) {
        painter.setPen(QPen(look.ring, 1.0));
        // Without this the ring's rectangle would be filled with the gradient again and hide the
        // light line.
        painter.setBrush(Qt::NoBrush);
        // Moving in by one pixel and taking one off the radius keeps both curves concentric:
        // radius 4 outside, 3 inside.
        painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    return image;
}

QImage RoundFace(QSize size, const QColor& border, const QColor& dot) {
    QImage image = Transparent(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0.0, QColor(253, 253, 255));
    fill.setColorAt(1.0, QColor(238, 236, 245));
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(outer);
    if (dot.isValid()) {
        // The gradient's centre sits slightly up and left of the middle, so the dot looks lit from
        // there.
        QRadialGradient shine(outer.center() - QPointF(0.8, 0.8), size.width() / 3.0);
        shine.setColorAt(0.0, dot.lighter(135));
        shine.setColorAt(1.0, dot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shine);
        // Leaves three pixels around the dot: a width of 12 gives r = 3, a dot 6 across. The width
        // must exceed 6 for a dot to remain.
        const qreal r = size.width() / 2.0 - 3.0;
        painter.drawEllipse(QRectF(size.width() / 2.0 - r, size.height() / 2.0 - r, 2 * r, 2 * r));
    }
    return image;
}

QImage MaskOf(const QImage& face) {
    QImage mask(face.size(), QImage::Format_RGB32);
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            // Only coverage counts, not colour, so one mask fits every look with the same size and
            // radius. Alpha 128 is inside, 127 is outside.
            const bool inside = qAlpha(face.pixel(x, y)) >= 128;
            mask.setPixel(x, y, inside ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return mask;
}

QImage FaceOnWhite(const QImage& face) {
    QImage page = Filled(face.size(), kWhite);
    {
        // The block ends the painter before the page's pixels are read.
        QPainter painter(&page);
        painter.drawImage(0, 0, face);
    }
    QImage result(face.size(), QImage::Format_RGB32);
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            const bool inside = qAlpha(face.pixel(x, y)) >= 128;
            // Edge pixels at least half covered keep their blend with white; fainter ones become
            // exactly white, which marks the outside.
            QRgb pixel = inside ? page.pixel(x, y) : qRgb(255, 255, 255);
            // Inside must never read as white, or the shape would lose that pixel.
            if (inside && qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255) {
                pixel = qRgb(254, 254, 254);
            }
            result.setPixel(x, y, pixel);
        }
    }
    return result;
}

void DrawQuestionMark(QImage& image, const QRectF& box, const QColor& color, qreal stroke) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath hook;
    const QRectF arc(box.left() + w * 0.18, box.top() + h * 0.04, w * 0.64, h * 0.46);
    hook.arcMoveTo(arc, 160);
    // Angles count anticlockwise from three o'clock, so the negative sweep runs clockwise from 160
    // over the top to -90, the lowest point of the oval. That point is at half the box's width, so
    // the next line drops straight down as the stem.
    hook.arcTo(arc, 160, -250);
    hook.lineTo(box.left() + w * 0.5, box.top() + h * 0.66);
    painter.drawPath(hook);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal dot = stroke * 1.1;
    painter.drawEllipse(QPointF(box.left() + w * 0.5, box.top() + h * 0.9), dot / 2 + 0.3, dot / 2 + 0.3);
}

QImage DialogBackground(QSize size, int footer_top) {
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    QLinearGradient accent(0, 0, size.width(), 0);
    accent.setColorAt(0.0, kNavy);
    accent.setColorAt(1.0, kSky);
    painter.fillRect(QRect(0, 0, size.width(), 4), accent);
    painter.fillRect(QRect(0, footer_top, size.width(), size.height() - footer_top), kFooter);
    // Drawn after the footer because it covers the footer's first row.
    painter.fillRect(QRect(0, footer_top, size.width(), 1), kLilac);
    return image;
}

void DrawProductMark(QPainter& painter, const QRectF& box) {
    // Four rounded patches; the lower right one, in lilac, is the patch being put in place.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal gap = box.width() * 0.1;
    // Only the box's width sets the sizes, so the box should be square. A width of 40 gives a gap
    // of 4 and cells of 18.
    const qreal cell = (box.width() - gap) / 2.0;
    const qreal r = cell * 0.25;
    const QColor colors[3] = {QColor(255, 255, 255, 240), QColor(255, 255, 255, 140),
                              QColor(255, 255, 255, 140)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(colors[i]);
        painter.drawRoundedRect(
            QRectF(box.left() + (i % 2) * (cell + gap), box.top() + (i / 2) * (cell + gap), cell, cell), r,
            r);
    }
    painter.setBrush(kLilac);
    // The gap counts 1.6 times here, so the patch sits off the grid: in a box of 40 it starts at
    // 24.4 instead of 22 and reaches 2.4 past the edge.
    painter.drawRoundedRect(QRectF(box.left() + cell + gap * 1.6, box.top() + cell + gap * 1.6, cell, cell),
                            r, r);
    painter.restore();
}

QImage BannerBackground(QSize size, int banner_height) {
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, size.width(), banner_height);
    band.setColorAt(0.0, kNavy);
    band.setColorAt(0.65, QColor(50, 100, 196));
    band.setColorAt(1.0, kSky);
    painter.fillRect(QRect(0, 0, size.width(), banner_height), band);
    // Soft rings on the right of the banner.
    painter.setClipRect(QRect(0, 0, size.width(), banner_height));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        // Each ring is wider and fainter than the one before: widths 10, 16, 22, 28 with alpha 26,
        // 22, 18, 14.
        painter.setPen(QPen(QColor(255, 255, 255, 26 - i * 4), 10.0 + i * 6));
        const qreal r = 70.0 + i * 46;
        painter.drawEllipse(QPointF(size.width() - 90.0, banner_height * 0.2), r, r);
    }
    // The clip kept the large rings inside the banner; left on, it would also cut away the edge
    // rows below.
    painter.setClipping(false);
    painter.fillRect(QRect(0, banner_height, size.width(), 2), QColor(255, 255, 255, 90));
    // Covers the first of the two light rows, so it must come second. Callers that paint below the
    // banner start at `banner_height` + 2 to keep both.
    painter.fillRect(QRect(0, banner_height, size.width(), 1), kSky.darker(115));
    DrawProductMark(painter, QRectF(22, (banner_height - 40) / 2.0, 40, 40));
    return image;
}

namespace {

// `drop` shifts the arrow alone; the tray stays put, so frames with different drops show only the
// arrow moving.
void DrawUpdateGlyph(QPainter& painter, int size, qreal drop) {
    const qreal s = size;
    // The floor keeps strokes visible on small icons: it applies below 16 pixels, while 48 gives
    // 4.8.
    const qreal stroke = qMax(1.6, s * 0.1);
    QPen pen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // An arrow coming down into a tray.
    const qreal cx = s * 0.5;
    const qreal top = s * 0.2 + drop;
    const qreal tip = s * 0.58 + drop;
    painter.drawLine(QPointF(cx, top), QPointF(cx, tip));
    painter.drawLine(QPointF(cx - s * 0.17, tip - s * 0.17), QPointF(cx, tip));
    painter.drawLine(QPointF(cx + s * 0.17, tip - s * 0.17), QPointF(cx, tip));
    QPainterPath tray;
    tray.moveTo(s * 0.22, s * 0.6);
    tray.lineTo(s * 0.22, s * 0.76);
    tray.lineTo(s * 0.78, s * 0.76);
    tray.lineTo(s * 0.78, s * 0.6);
    painter.setPen(QPen(kLilac, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tray);
}

}  // namespace

QImage IconTile(int size, IconGlyph glyph) {
    QImage image = Transparent(QSize(size, size));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Small tiles get a navy outline and the half-pixel inset that keeps it sharp. Larger ones
    // have no outline, only a 4 percent margin: 1.92 pixels at 48.
    const qreal inset = size <= 16 ? 0.5 : s * 0.04;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, kSky);
    fill.setColorAt(1.0, kNavy);
    painter.setPen(size <= 16 ? QPen(kNavy, 1.0) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, s * 0.22, s * 0.22);
    switch (glyph) {
        case IconGlyph::Update:
            DrawUpdateGlyph(painter, size, 0);
            break;
        case IconGlyph::BusyUp:
            DrawUpdateGlyph(painter, size, -s * 0.06);
            break;
        case IconGlyph::BusyDown:
            DrawUpdateGlyph(painter, size, s * 0.06);
            break;
        case IconGlyph::Help:
            // A second painter cannot begin on an image that still has an active one, so this one
            // ends before DrawQuestionMark opens its own.
            painter.end();
            DrawQuestionMark(image, QRectF(s * 0.3, s * 0.18, s * 0.4, s * 0.64), Qt::white,
                             qMax(1.6, s * 0.11));
            break;
    }
    return image;
}

}  // namespace skin_drawing
