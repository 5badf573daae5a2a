/*
 * Describes skin bitmaps and icons as two constant tables and hands them out as spans. A bitmap
 * row joins a set, a number, a width and height and a text with a function that takes the size and
 * returns the image; an icon row has no size, so its function takes one from the caller. Nothing
 * is painted until such a function is called. The functions here either combine the shared drawing
 * kit's faces, masks and backgrounds or paint a picture of their own, often at fixed coordinates
 * that fit the size in the row. Pieces shown together, such as track and fill or a button and its
 * mask, rely on the same colours, radius and size, so they have to change together.
 */
#include "ui/skin/generator/skin_table.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/skin/generator/skin_drawing.h"

using namespace skin_drawing;

namespace {

// Faces of the light push buttons (their captions are dark).
const FaceLook kPushNormal{QColor(253, 253, 255), QColor(237, 234, 245), kEdge};
// Hover turns the border and the fill blue but keeps the light-to-dark direction of the normal
// look.
const FaceLook kPushHover{QColor(246, 250, 255), QColor(222, 234, 252), kSky};
// The gradient is turned round, darker at the top, which makes the button look pushed in.
const FaceLook kPushPressed{QColor(212, 226, 249), QColor(231, 239, 252), kNavy};
// The fill is the same as in the normal look; only the navy border and the half-transparent sky
// ring show the focus.
const FaceLook kPushFocus{QColor(253, 253, 255), QColor(237, 234, 245), kNavy, QColor(88, 146, 231, 150)};
// The two greys are close together, so the face looks almost flat. The action button's disabled
// row uses this look too.
const FaceLook kPushDisabled{QColor(246, 246, 248), QColor(238, 238, 242), kLilac};

// Faces of the wide action buttons (their captions are sky blue).
const FaceLook kActionNormal{QColor(254, 254, 255), QColor(239, 245, 255), kSky};
const FaceLook kActionHover{QColor(240, 246, 255), QColor(224, 236, 253), QColor(64, 120, 214)};
// Darker at the top, like the pressed push button, so both kinds of button sink the same way.
const FaceLook kActionPressed{QColor(216, 229, 251), QColor(233, 241, 253), kNavy};
// Keeps the normal action fill, so gaining the focus changes only the border and the ring.
const FaceLook kActionFocus{QColor(254, 254, 255), QColor(239, 245, 255), kNavy, QColor(88, 146, 231, 150)};

// A face and its mask must be drawn with the same radius, or the mask's corners would not follow
// the face. The OS-update button uses 5 instead, in its two faces and its mask alike.
constexpr qreal kRadius = 4.0;

QImage WithQuestionMark(QImage face) {
    // The box is centred on a 21 x 22 face: 6 + 9 / 2 = 10.5 across and 4 + 14 / 2 = 11 down.
    // Another button size needs another box.
    DrawQuestionMark(face, QRectF(6, 4, 9, 14), kNavy, 2.0);
    return face;
}

QImage MainBackground(QSize size) {
    // The coordinates below are fixed for an image of 700 x 510; only the banner and the sidebar
    // fill follow `size`.
    constexpr int kBanner = 84;
    QImage image = BannerBackground(size, kBanner);
    QPainter painter(&image);
    // Starts two rows below the banner, at row 86, to keep the edge lines that BannerBackground
    // drew on rows 84 and 85.
    painter.fillRect(QRect(0, kBanner + 2, size.width(), size.height() - kBanner - 2), kSidebar);
    // The pages' area, framed.
    painter.fillRect(QRect(161, 91, 539, 419), kLilac);
    // One pixel smaller on each side than the lilac rectangle before it, which leaves a one-pixel
    // frame. That frame ends at 161 + 539 = 700 and 91 + 419 = 510, flush with the right and
    // bottom edges of the window image.
    painter.fillRect(QRect(162, 92, 537, 417), kWhite);
    // A seam between the menu and the buttons below it.
    painter.fillRect(QRect(12, 424, 138, 1), kLilac);
    return image;
}

QImage MenuHighlight(QSize size) {
    // The image is opaque, so its corners take the sidebar's colour and blend into the menu column
    // of the main background.
    QImage image = Filled(size, kSidebar);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLilac, 1.0));
    painter.setBrush(kWhite);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    // The navy marker at the left keeps 7 pixels free above and below, so it grows with the label:
    // 16 pixels tall at height 30, 36 at 50 and 56 at 70. The radius is half its width, which
    // rounds both ends.
    painter.drawRoundedRect(QRectF(1.5, 7, 2.5, size.height() - 14), 1.25, 1.25);
    return image;
}

QImage ProgressTrack(QSize size) {
    // White corners match the white page the track lies on.
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLilac, 1.0));
    painter.setBrush(kTrack);
    // At a height of 10 the frame is 9 tall, so a radius of 4.5 turns both ends into half circles.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 4.5, 4.5);
    return image;
}

// The fill's colour on row `y` of five.
QColor FillRow(int y) {
    // The rows go from light at the top to dark at the bottom, which makes the bar look rounded.
    static const QColor rows[5] = {QColor(136, 180, 242), QColor(98, 154, 234), QColor(76, 132, 222),
                                   QColor(56, 106, 202), QColor(44, 88, 182)};
    // The index is not checked: `y` must be 0 to 4, so the fill and cap bitmaps have to stay 5
    // pixels tall.
    return rows[y];
}

QImage ProgressFill(QSize size) {
    QImage image = Filled(size, kWhite);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The colour depends on the row alone, so a piece one pixel wide can be stretched to
            // any length without showing a seam.
            image.setPixelColor(x, y, FillRow(y));
        }
    }
    return image;
}

// A cap of the fill: column `outer` has its corners rounded off into the track.
QImage ProgressCap(QSize size, int outer) {
    // Starting from the plain fill makes the cap's rows meet those of the stretched middle part
    // without a step.
    QImage image = ProgressFill(size);
    // The average of two colours per channel, rounded down.
    auto blend = [](const QColor& a, const QColor& b) {
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    };
    // Mixes with the track's colour, not white, because the fill lies on the track. The top corner
    // becomes (188, 209, 244), halfway between (136, 180, 242) and (240, 238, 246). `outer` is 0
    // for the left cap and 1 for the right one.
    image.setPixelColor(outer, 0, blend(FillRow(0), kTrack));
    // The bottom corner starts from the darkest row and becomes (142, 163, 214).
    image.setPixelColor(outer, size.height() - 1, blend(FillRow(size.height() - 1), kTrack));
    return image;
}

QImage Separator(QSize size) {
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    QLinearGradient line(0, 0, size.width(), 0);
    line.setColorAt(0.0, QColor(232, 228, 240));
    // The line is paler at its two ends and reaches full lilac after 15 percent of the width, 75
    // pixels at a width of 500.
    line.setColorAt(0.15, kLilac);
    line.setColorAt(0.85, kLilac);
    line.setColorAt(1.0, QColor(232, 228, 240));
    painter.fillRect(image.rect(), line);
    return image;
}

QImage Bullet(QSize size) {
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(0.5, 1.0);
    // The tip is halfway down the 9-pixel height, so the triangle, from 1 to 8, is centred on the
    // line.
    arrow.lineTo(5.5, 4.5);
    arrow.lineTo(0.5, 8.0);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSky);
    painter.drawPath(arrow);
    return image;
}

// Scroll bar pieces; `vertical` false turns them a quarter round (the border then runs along the top).
QImage ScrollTrack(QSize size, bool vertical) {
    QImage image = Filled(size, QColor(247, 246, 251));
    QPainter painter(&image);
    // The border is the left column of a vertical bar or the top row of a horizontal one. Along
    // the bar all pixels are alike, so the one-pixel track pieces can be stretched.
    painter.fillRect(vertical ? QRect(0, 0, 1, size.height()) : QRect(0, 0, size.width(), 1),
                     QColor(230, 226, 238));
    return image;
}

// An arrow piece pointing at `angle` degrees (0 up, 90 right, 180 down, 270 left).
QImage ScrollArrow(QSize size, bool vertical, qreal angle) {
    // Arrows are painted on a piece of track, so border and ground run on without a break where
    // the pieces meet.
    QImage image = ScrollTrack(size, vertical);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border takes one pixel, so the centre moves half a pixel away from it: in a vertical 17
    // x 17 piece the origin is (9, 8.5), the middle of the 16 columns beside the border.
    painter.translate(size.width() / 2.0 + (vertical ? 0.5 : 0.0),
                      size.height() / 2.0 + (vertical ? 0.0 : 0.5));
    // The origin has to be moved before the turn, so that the chevron turns about the piece's
    // centre. Positive angles turn clockwise on screen.
    painter.rotate(angle);
    QPainterPath chevron;
    // The points are relative to the origin and draw the chevron pointing up; the rotation makes
    // the other three directions from it.
    chevron.moveTo(-3.5, 2.0);
    chevron.lineTo(0.0, -1.5);
    chevron.lineTo(3.5, 2.0);
    painter.setPen(QPen(kGlyph, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    return image;
}

QImage ScrollThumb(QSize size, bool vertical) {
    QImage image = ScrollTrack(size, vertical);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body is centred on the same shifted axis as the arrows: 3.5 + 11 / 2 = 9 across a
    // vertical bar. The horizontal body has the same numbers with the axes swapped.
    const QRectF body = vertical ? QRectF(3.5, 1.5, 11, 14) : QRectF(1.5, 3.5, 14, 11);
    // The gradient runs across the bar, not along it: left to right when vertical, top to bottom
    // when horizontal.
    QLinearGradient fill(body.topLeft(), vertical ? body.topRight() : body.bottomLeft());
    fill.setColorAt(0.0, QColor(132, 176, 241));
    fill.setColorAt(1.0, kSky);
    painter.setPen(QPen(QColor(70, 124, 214), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, 4, 4);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    for (int i = -1; i <= 1; ++i) {
        // Three grip lines at 6, 8.5 and 11, spaced evenly around the body's middle.
        const qreal at = 8.5 + i * 2.5;
        if (vertical) {
            painter.drawLine(QPointF(6.5, at), QPointF(11.5, at));
        } else {
            painter.drawLine(QPointF(at, 6.5), QPointF(at, 11.5));
        }
    }
    return image;
}

// The list's tick boxes and marker, 25 pixels apart on red, the colour the list leaves out.
QImage TickStrip(QSize size) {
    // The art is drawn on a transparent ground first. Smoothing it straight onto the red would
    // leave reddish edge pixels that differ from the left-out colour and so would stay visible.
    QImage art = Transparent(size);
    {
        // The painter must be finished before the loop below reads the art, hence the block.
        QPainter painter(&art);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int cell = 0; cell < 2; ++cell) {
            // Each box is centred in its 25-pixel cell: 6.5 + 12 / 2 = 12.5, so the boxes start at
            // 6.5 and 31.5.
            const QRectF box(cell * 25 + 6.5, 1.5, 12, 12);
            const bool ticked = cell == 1;
            painter.setPen(QPen(ticked ? kNavy : QColor(150, 140, 178), 1.0));
            painter.setBrush(ticked ? kSky : kWhite);
            painter.drawRoundedRect(box, 2.5, 2.5);
            if (ticked) {
                QPainterPath tick;
                tick.moveTo(box.left() + 2.8, box.top() + 6.2);
                tick.lineTo(box.left() + 5.2, box.top() + 8.6);
                tick.lineTo(box.left() + 9.4, box.top() + 3.4);
                painter.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(tick);
            }
        }
        // The marker: an exclamation mark on a round badge.
        const QPointF c(50 + 12.5, 7.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kNavy);
        painter.drawEllipse(c, 6.5, 6.5);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(c.x() - 1.0, c.y() - 4.2, 2.0, 5.0), 1.0, 1.0);
        painter.drawEllipse(QPointF(c.x(), c.y() + 3.0), 1.1, 1.1);
    }
    // Whatever the art covers at least half becomes opaque over white; the rest is the left-out red.
    QImage strip(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = art.pixel(x, y);
            const int a = qAlpha(p);
            // The same half-coverage limit as in MaskOf: each pixel is either fully kept or fully
            // left out.
            if (a < 128) {
                // The red must be exact, as a near match would not count as left out.
                strip.setPixel(x, y, qRgb(255, 0, 0));
                continue;
            }
            // Un-premultiply onto white.
            auto over = [a](int c) { return c + (255 - a); };
            // For this image format pixel() returns the stored premultiplied channels, so adding
            // the uncovered part is the whole blend with white. Navy (28, 68, 156) at alpha 128 is
            // stored as about (14, 34, 78) and becomes (141, 161, 205). A premultiplied channel is
            // never above its alpha, so the sum stays within 255.
            strip.setPixel(x, y, qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p))));
        }
    }
    return strip;
}

// The confirmation picture: a page with a warning badge.
QImage ConfirmPicture(QSize size) {
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(6.5, 6.5);
    page.lineTo(34.5, 6.5);
    // Cuts the page's upper right corner off at a slant, 12 pixels each way. The half-pixel
    // coordinates keep the straight outlines sharp.
    page.lineTo(46.5, 18.5);
    page.lineTo(46.5, 64.5);
    page.lineTo(6.5, 64.5);
    page.closeSubpath();
    QLinearGradient fill(0, 6, 0, 64);
    fill.setColorAt(0.0, QColor(250, 251, 255));
    fill.setColorAt(1.0, QColor(234, 238, 250));
    painter.setPen(QPen(kEdge, 1.0));
    painter.setBrush(fill);
    painter.drawPath(page);
    painter.setBrush(kLilac);
    QPainterPath fold;
    fold.moveTo(34.5, 6.5);
    fold.lineTo(34.5, 18.5);
    // The closing edge runs back along the slant of the page, so this triangle looks like the
    // corner turned over. It is drawn after the page, whose outline it covers there.
    fold.lineTo(46.5, 18.5);
    fold.closeSubpath();
    painter.drawPath(fold);
    painter.setPen(QPen(kLilac, 2.0, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        // Four text lines at 26, 33, 40 and 47; the last stops at 28 instead of 40, like the end
        // of a paragraph.
        painter.drawLine(QPointF(13, 26 + i * 7), QPointF(i == 3 ? 28 : 40, 26 + i * 7));
    }
    const QPointF c(37, 68);
    // The white outline separates the badge from the page it overlaps. With radius 14 plus half
    // the pen it spans 22 to 52 and 53 to 83, inside the 55 x 88 picture.
    painter.setPen(QPen(kWhite, 2.0));
    painter.setBrush(kNavy);
    painter.drawEllipse(c, 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWhite);
    painter.drawRoundedRect(QRectF(c.x() - 2, c.y() - 9, 4, 11), 2, 2);
    painter.drawEllipse(QPointF(c.x(), c.y() + 6), 2.2, 2.2);
    return image;
}

// The restart picture: a computer with a round arrow.
QImage RestartPicture(QSize size) {
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tower(4.5, 1.5, 23, 47);
    QLinearGradient fill(tower.topLeft(), tower.topRight());
    fill.setColorAt(0.0, QColor(246, 248, 255));
    fill.setColorAt(1.0, QColor(226, 232, 248));
    painter.setPen(QPen(kNavy, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(tower, 3, 3);
    // The arrow's centre is on the tower's middle axis, 4.5 + 23 / 2 = 16, as is the round button
    // below.
    const QPointF c(16, 15);
    QPainterPath arrow;
    const QRectF ring(c.x() - 6.5, c.y() - 6.5, 13, 13);
    arrow.arcMoveTo(ring, 120);
    // The positive sweep runs anticlockwise from 120 degrees by 280 and ends at 400, which is 40
    // degrees. That leaves an 80-degree gap at the top for the arrow head.
    arrow.arcTo(ring, 120, 280);
    painter.setPen(QPen(kSky, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    // The head is placed from the arc's real end, about (21, 10.8), so it follows a change of
    // centre or radius. Its slant is fixed in the offsets below and suits this end angle only.
    const QPointF end = arrow.currentPosition();
    QPainterPath head;
    head.moveTo(end + QPointF(-3.5, -2.5));
    head.lineTo(end + QPointF(1.5, -3.5));
    head.lineTo(end + QPointF(0.5, 1.5));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSky);
    painter.drawPath(head);
    painter.setPen(QPen(kLilac.darker(115), 1.0));
    painter.drawLine(QPointF(9, 31.5), QPointF(23, 31.5));
    painter.drawLine(QPointF(9, 35.5), QPointF(23, 35.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSky);
    painter.drawEllipse(QPointF(16, 42.5), 1.8, 1.8);
    return image;
}

// A set and a number together identify a row: 136, for example, occurs for both the client and the
// notifier with different pictures. Masks are drawn from one look only, because the states of a
// button share size and radius and so cover the same pixels. Rows described as "also its shape" go
// through FaceOnWhite instead and need no separate mask. Before changing a row's width or height,
// check its function for fixed coordinates.
const SkinBitmapEntry kBitmaps[] = {
    // The client's main window.
    {SkinSet::Client, 129, 700, 510, "main window background: banner, menu column, framed page area",
     MainBackground},
    {SkinSet::Client, 145, 149, 30, "menu highlight behind a one-line label", MenuHighlight},
    {SkinSet::Client, 209, 149, 50, "menu highlight behind a two-line label", MenuHighlight},
    {SkinSet::Client, 208, 149, 70, "menu highlight behind a three-line label", MenuHighlight},
    {SkinSet::Client, 135, 66, 22, "home-page button, normal",
     [](QSize s) { return Face(s, kRadius, kPushNormal); }},
    {SkinSet::Client, 134, 66, 22, "home-page button, pressed and hover",
     [](QSize s) { return Face(s, kRadius, kPushHover); }},
    {SkinSet::Client, 136, 66, 22, "home-page button, disabled; also its shape (white outside)",
     [](QSize s) { return FaceOnWhite(Face(s, kRadius, kPushDisabled)); }},
    {SkinSet::Client, 131, 21, 22, "help button, normal",
     [](QSize s) { return WithQuestionMark(Face(s, kRadius, kPushNormal)); }},
    {SkinSet::Client, 130, 21, 22, "help button, pressed, hover and disabled",
     [](QSize s) { return WithQuestionMark(Face(s, kRadius, kPushHover)); }},
    {SkinSet::Client, 137, 21, 22, "help button mask (black inside, white outside)",
     [](QSize s) { return MaskOf(Face(s, kRadius, kPushNormal)); }},
    {SkinSet::Client, 133, 139, 29, "OS-update button, normal",
     [](QSize s) { return Face(s, 5, kPushNormal); }},
    {SkinSet::Client, 132, 139, 29, "OS-update button, pressed, hover and disabled",
     [](QSize s) { return Face(s, 5, kPushHover); }},
    {SkinSet::Client, 138, 139, 29, "OS-update button mask",
     [](QSize s) { return MaskOf(Face(s, 5, kPushNormal)); }},
    // The wide action button of the update pages and the restart page.
    {SkinSet::Client, 143, 216, 25, "action button, normal",
     [](QSize s) { return Face(s, kRadius, kActionNormal); }},
    {SkinSet::Client, 139, 216, 25, "action button, pressed",
     [](QSize s) { return Face(s, kRadius, kActionPressed); }},
    {SkinSet::Client, 142, 216, 25, "action button, hover",
     [](QSize s) { return Face(s, kRadius, kActionHover); }},
    {SkinSet::Client, 140, 216, 25, "action button, disabled",
     [](QSize s) { return Face(s, kRadius, kPushDisabled); }},
    {SkinSet::Client, 141, 216, 25, "action button, focus",
     [](QSize s) { return Face(s, kRadius, kActionFocus); }},
    {SkinSet::Client, 144, 216, 25, "action button mask",
     [](QSize s) { return MaskOf(Face(s, kRadius, kActionNormal)); }},
    // The standard push button of the dialogs and the settings page.
    {SkinSet::Client, 162, 90, 25, "push button, normal",
     [](QSize s) { return Face(s, kRadius, kPushNormal); }},
    {SkinSet::Client, 158, 90, 25, "push button, pressed",
     [](QSize s) { return Face(s, kRadius, kPushPressed); }},
    {SkinSet::Client, 161, 90, 25, "push button, hover",
     [](QSize s) { return Face(s, kRadius, kPushHover); }},
    {SkinSet::Client, 159, 90, 25, "push button, disabled",
     [](QSize s) { return Face(s, kRadius, kPushDisabled); }},
    {SkinSet::Client, 160, 90, 25, "push button, focus",
     [](QSize s) { return Face(s, kRadius, kPushFocus); }},
    {SkinSet::Client, 163, 90, 25, "push button mask",
     [](QSize s) { return MaskOf(Face(s, kRadius, kPushNormal)); }},
    // The restart dialog's buttons.
    {SkinSet::Client, 215, 116, 25, "restart button, normal",
     [](QSize s) { return Face(s, kRadius, kPushNormal); }},
    {SkinSet::Client, 214, 116, 25, "restart button, pressed",
     [](QSize s) { return Face(s, kRadius, kPushPressed); }},
    {SkinSet::Client, 217, 116, 25, "restart button, hover",
     [](QSize s) { return Face(s, kRadius, kPushHover); }},
    {SkinSet::Client, 219, 116, 25, "restart button, disabled",
     [](QSize s) { return Face(s, kRadius, kPushDisabled); }},
    {SkinSet::Client, 218, 116, 25, "restart button, focus",
     [](QSize s) { return Face(s, kRadius, kPushFocus); }},
    {SkinSet::Client, 216, 116, 25, "restart button mask",
     [](QSize s) { return MaskOf(Face(s, kRadius, kPushNormal)); }},
    // Radio buttons.
    {SkinSet::Client, 155, 12, 12, "radio button, normal (also hover, disabled, focus)",
     [](QSize s) { return RoundFace(s, QColor(118, 108, 158), {}); }},
    {SkinSet::Client, 156, 12, 12, "radio button, pressed and checked",
     [](QSize s) { return RoundFace(s, kNavy, kSky); }},
    {SkinSet::Client, 157, 12, 12, "radio button mask",
     [](QSize s) { return MaskOf(RoundFace(s, kNavy, {})); }},
    // Dialogs.
    {SkinSet::Client, 178, 500, 220, "small dialog background",
     [](QSize s) { return DialogBackground(s, 166); }},
    {SkinSet::Client, 212, 500, 250, "item details dialog background",
     [](QSize s) { return DialogBackground(s, 202); }},
    {SkinSet::Client, 192, 700, 510, "licence dialog background: banner, white page, footer",
     [](QSize s) {
         // With a banner of 96 the edge lines take rows 96 and 97 and the page stays white down to
         // row 447.
         QImage image = BannerBackground(s, 96);
         QPainter painter(&image);
         painter.fillRect(QRect(0, 448, s.width(), s.height() - 448), kFooter);
         // Has to follow the footer fill, since it replaces the footer's first row. The footer
         // itself is 510 - 448 = 62 rows tall.
         painter.fillRect(QRect(0, 448, s.width(), 1), kLilac);
         return image;
     }},
    {SkinSet::Client, 211, 55, 88, "confirmation picture: a page with a warning badge", ConfirmPicture},
    {SkinSet::Client, 213, 32, 51, "restart picture: a computer with a round arrow", RestartPicture},
    // Progress bars.
    {SkinSet::Client, 179, 460, 10, "progress track of the small dialogs", ProgressTrack},
    {SkinSet::Client, 195, 503, 10, "progress track of the check page", ProgressTrack},
    {SkinSet::Client, 180, 1, 5, "progress fill, stretched", ProgressFill},
    {SkinSet::Client, 181, 2, 5, "progress fill, left cap", [](QSize s) { return ProgressCap(s, 0); }},
    {SkinSet::Client, 182, 2, 5, "progress fill, right cap", [](QSize s) { return ProgressCap(s, 1); }},
    // Page decoration.
    {SkinSet::Client, 193, 500, 1, "separator line above the status lines", Separator},
    {SkinSet::Client, 194, 6, 9, "bullet in front of a status line", Bullet},
    // The list's images and scroll bars.
    {SkinSet::Client, 170, 76, 16, "list images 25 wide on red: empty box, ticked box, marker", TickStrip},
    {SkinSet::Client, 169, 17, 17, "vertical scroll bar, up arrow",
     [](QSize s) { return ScrollArrow(s, true, 0); }},
    {SkinSet::Client, 166, 17, 1, "vertical scroll bar, track (stretched)",
     [](QSize s) { return ScrollTrack(s, true); }},
    {SkinSet::Client, 165, 17, 17, "vertical scroll bar, down arrow",
     [](QSize s) { return ScrollArrow(s, true, 180); }},
    {SkinSet::Client, 167, 17, 17, "vertical scroll bar, thumb",
     [](QSize s) { return ScrollThumb(s, true); }},
    {SkinSet::Client, 174, 17, 17, "horizontal scroll bar, left arrow",
     [](QSize s) { return ScrollArrow(s, false, 270); }},
    {SkinSet::Client, 176, 1, 17, "horizontal scroll bar, track (stretched)",
     [](QSize s) { return ScrollTrack(s, false); }},
    {SkinSet::Client, 175, 17, 17, "horizontal scroll bar, right arrow",
     [](QSize s) { return ScrollArrow(s, false, 90); }},
    {SkinSet::Client, 177, 17, 17, "horizontal scroll bar, thumb",
     [](QSize s) { return ScrollThumb(s, false); }},
    // The notifier's restart prompt.
    {SkinSet::Notifier, 136, 390, 200, "restart prompt background",
     [](QSize s) { return DialogBackground(s, 152); }},
    {SkinSet::Notifier, 130, 116, 25, "restart prompt button, normal; also its shape (white outside)",
     [](QSize s) { return FaceOnWhite(Face(s, kRadius, kPushNormal)); }},
    {SkinSet::Notifier, 131, 116, 25, "restart prompt button, pressed",
     [](QSize s) { return Face(s, kRadius, kPushPressed); }},
    {SkinSet::Notifier, 133, 116, 25, "restart prompt button, hover",
     [](QSize s) { return Face(s, kRadius, kPushHover); }},
    {SkinSet::Notifier, 134, 116, 25, "restart prompt button, disabled",
     [](QSize s) { return Face(s, kRadius, kPushDisabled); }},
};

// The icon is drawn afresh for each size asked for, not scaled, so IconTile can adjust outline and
// stroke to small sizes. The two busy frames differ from the resting icon only in the arrow's
// height, 6 percent of the size up or down, so switching between them makes the arrow bob over a
// still tray.
const SkinIconEntry kIcons[] = {
    {SkinSet::Client, 128, "the client's icon: an update arrow into a tray",
     [](int size) { return IconTile(size, IconGlyph::Update); }},
    {SkinSet::Notifier, 128, "the notifier's icon",
     [](int size) { return IconTile(size, IconGlyph::Update); }},
    {SkinSet::Notifier, 129, "busy animation, first frame",
     [](int size) { return IconTile(size, IconGlyph::BusyUp); }},
    {SkinSet::Notifier, 130, "busy animation, second frame",
     [](int size) { return IconTile(size, IconGlyph::BusyDown); }},
    {SkinSet::HelpViewer, 128, "the help viewer's icon: a question mark",
     [](int size) { return IconTile(size, IconGlyph::Help); }},
};

}  // namespace

// The span points straight at the constant array, which lives as long as the program, so callers
// may keep it. Entries come in the order written above.
std::span<const SkinBitmapEntry> SkinBitmapTable() {
    return kBitmaps;
}

// A view of the icon table on the same terms: no copy is made, and the number of entries follows
// the array.
std::span<const SkinIconEntry> SkinIconTable() {
    return kIcons;
}
