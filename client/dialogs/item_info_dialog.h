#pragma once
// The details of one row of an update list: name, size, kind, remarks, description, and a restart note
// with its picture when the item restarts the computer.

#include <QPixmap>
#include <QPlainTextEdit>

#include "client/dialogs/item_details.h"
#include "client/dialogs/skin_dialog.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/list/list_rows.h"

class MessageContents;

namespace client {

class CItemInfoDlg : public SkinDialog {
    Q_OBJECT

public:
    // Shows row `row` of `rows` (the page's update list).
    CItemInfoDlg(const MessageContents& texts, const ui::ListRows& rows, int row, QWidget* parent = nullptr);

    const ItemDetails& details() const { return details_; }
    const CFontStatic& titleLabel() const { return title_label_; }
    const CFontStatic& restartNote() const { return restart_note_; }
    QPlainTextEdit& detailsBox() { return details_box_; }
    CxSkinButton& okButton() { return ok_button_; }

protected:
    void PaintOver(QPainter& painter) override;
    // The details box takes Return (and keypad Enter) itself, so they do not end the dialog from there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ItemDetails details_;
    ItemDetailsLayout layout_;
    CFontStatic title_label_;
    CFontStatic restart_note_;
    QPlainTextEdit details_box_;
    CxSkinButton ok_button_;
    QPixmap restart_picture_;
};

}  // namespace client
