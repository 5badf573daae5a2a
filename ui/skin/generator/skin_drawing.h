#pragma once
// The drawing kit the skin images are made from: the palette, button faces and their masks, bars,
// backgrounds and the product's icon tiles.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>

namespace skin_drawing {

// The product's colours.
inline const QColor kNavy{28, 68, 156};
inline const QColor kSky{88, 146, 231};
inline const QColor kLilac{214, 206, 226};
inline const QColor kWhite{255, 255, 255};
// Derived shades.
inline const QColor kSidebar{244, 242, 249};
inline const QColor kFooter{247, 246, 251};
inline const QColor kTrack{240, 238, 246};
inline const QColor kEdge{176, 166, 200};
inline const QColor kGlyph{86, 100, 146};

// A transparent image of `size` and one filled with `fill`.
QImage Transparent(QSize size);
QImage Filled(QSize size, const QColor& fill);

// A button face: a rounded rectangle with a vertical gradient from `top` to `bottom`, a one-pixel
// `border` and, when `ring` is valid, a second ring just inside (the focus look). Outside is transparent.
struct FaceLook {
    QColor top;
    QColor bottom;
    QColor border;
    QColor ring = {};
};
QImage Face(QSize size, qreal radius, const FaceLook& look);

// A round face for radio buttons; `dot` valid draws the checked mark.
QImage RoundFace(QSize size, const QColor& border, const QColor& dot);

// The window shape of a face: black where the face is at least half covered, white elsewhere.
QImage MaskOf(const QImage& face);

// A face that is its own mask: the face over white where it covers, pure white elsewhere.
QImage FaceOnWhite(const QImage& face);

// A glyph drawn centred on `image`: a question mark, in `color`.
void DrawQuestionMark(QImage& image, const QRectF& box, const QColor& color, qreal stroke);

// A dialog background: white page, a gradient accent strip along the top and a footer band from
// `footer_top` down, behind the buttons.
QImage DialogBackground(QSize size, int footer_top);

// A window background with a banner of `banner_height` pixels along the top; white below.
QImage BannerBackground(QSize size, int banner_height);

// The product mark (a patchwork tile) drawn into `box`.
void DrawProductMark(QPainter& painter, const QRectF& box);

// Icon tiles: the rounded gradient square with its glyph, at `size` pixels.
enum class IconGlyph { Update, Help, BusyUp, BusyDown };
QImage IconTile(int size, IconGlyph glyph);

}  // namespace skin_drawing
