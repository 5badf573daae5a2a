#pragma once
// The base of the client's small modal dialogs: the caption, the window kind, the fixed size centred
// over the desktop, the background bitmap painted from the top left, and the shared OK and Cancel
// handlers with their result codes.

#include <QDialog>
#include <QPixmap>
#include <QSize>

#include "client/pages/dialog_results.h"

class QPainter;

namespace client {

inline constexpr char kDialogCaption[] = "Norvane Patchwell";

class SkinDialog : public QDialog {
    Q_OBJECT

public:
    // Whether the window has a system menu and its close box.
    enum class SystemMenu { kWith, kWithout };
    // What Escape and Enter (both Enter keys) do: the dialog's usual meaning (Enter ends with kIdOk,
    // Escape with kIdCancel), or nothing at all.
    enum class Keys { kDialogDefault, kSwallowEnterEscape };
    // Above other windows only while it is active, or always.
    enum class Stacking { kNormal, kTopmost };

    // `background` is the skin bitmap painted under the controls.
    SkinDialog(int background, SystemMenu menu, Keys keys, QWidget* parent = nullptr);

    // The shared click handlers: end with kIdOk or kIdCancel.
    void OnOK();
    void OnCancel();

    // The close box (and Escape where the keys keep their meaning) ends with kIdCancel, and accept()
    // with kIdOk, so exec() returns the dialog's own codes.
    void accept() override;
    void reject() override;

    const QPixmap& background() const { return background_; }

protected:
    // Gives the window the outer size `outer` (its client area DialogClientSize(outer), fixed),
    // centres it over the desktop and sets its stacking. Call at the end of the set-up.
    void PlaceWindow(QSize outer, Stacking stacking);

    // Paints the background bitmap at (0, 0) as wide and high as the client area, then PaintOver.
    void paintEvent(QPaintEvent* event) override;
    // What a dialog draws over its background, under its controls.
    virtual void PaintOver(QPainter& painter);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPixmap background_;
    Keys keys_;
};

}  // namespace client
