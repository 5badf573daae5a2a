#pragma once
// The licence page of the main window: the terms shown read-only at any time.

#include <QPlainTextEdit>
#include <QWidget>

#include "client/pages/page_behaviour_key_filter.h"
#include "ui/controls/font_static.h"

class MessageContents;

namespace client {

class CShowEulaDlg : public QWidget {
    Q_OBJECT

public:
    // An empty launcher starts the installed help viewer on F1.
    explicit CShowEulaDlg(const MessageContents& texts, HelpLauncher help = {}, QWidget* parent = nullptr);

    const CFontStatic& heading() const { return heading_; }
    QPlainTextEdit& termsBox() { return terms_box_; }

private:
    CFontStatic heading_;
    CFontStatic sub_heading_;
    QPlainTextEdit terms_box_;
};

}  // namespace client
