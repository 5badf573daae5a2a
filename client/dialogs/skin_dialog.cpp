#include "client/dialogs/skin_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "client/dialogs/dialog_frame.h"
#include "ui/skin/skin.h"

namespace client {

namespace {

Qt::WindowFlags DialogFlags(SkinDialog::SystemMenu menu) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (menu == SkinDialog::SystemMenu::kWith) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

bool IsEnterOrEscape(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

SkinDialog::SkinDialog(int background, SystemMenu menu, Keys keys, QWidget* parent)
    : QDialog(parent, DialogFlags(menu)), background_(LoadSkinBitmap(background)), keys_(keys) {
    setWindowTitle(QString::fromLatin1(kDialogCaption));
    setModal(true);
    setSizeGripEnabled(false);
}

void SkinDialog::OnOK() {
    done(kIdOk);
}

void SkinDialog::OnCancel() {
    done(kIdCancel);
}

void SkinDialog::accept() {
    OnOK();
}

void SkinDialog::reject() {
    OnCancel();
}

void SkinDialog::PlaceWindow(QSize outer, Stacking stacking) {
    setFixedSize(DialogClientSize(outer));
    if (stacking == Stacking::kTopmost) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        move(CentredOrigin(screen->geometry(), outer));
    }
}

void SkinDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), background_, QRect(QPoint(0, 0), size()));
    PaintOver(painter);
}

void SkinDialog::PaintOver(QPainter&) {}

void SkinDialog::keyPressEvent(QKeyEvent* event) {
    if (!IsEnterOrEscape(event->key())) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (keys_ == Keys::kSwallowEnterEscape) {
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
    } else {
        OnOK();
    }
}

void SkinDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

}  // namespace client
