#include "client/dialogs/dialog_frame.h"

namespace client {

QSize DialogClientSize(QSize outer) {
    return (outer - kDialogFrameSize).expandedTo(QSize(0, 0));
}

QPoint CentredOrigin(const QRect& desktop, QSize outer) {
    return QPoint(desktop.left() + (desktop.width() - outer.width()) / 2,
                  desktop.top() + (desktop.height() - outer.height()) / 2);
}

}  // namespace client
