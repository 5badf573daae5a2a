#pragma once
// Where a dialog's window goes and how big its client area is. The dialogs are given the outer size of a
// window with a caption and a thin frame; the client area is that less the frame, which makes each
// background bitmap exactly as high as the client area.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace client {

// What the caption and the frame take of a dialog's outer size: 3 pixels on each side, and the caption.
inline constexpr QSize kDialogFrameSize(6, 22);

// The client area of a window whose outer size is `outer`.
QSize DialogClientSize(QSize outer);

// The top left corner of an `outer`-sized window centred over `desktop` (its available area).
QPoint CentredOrigin(const QRect& desktop, QSize outer);

}  // namespace client
