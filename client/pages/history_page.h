#pragma once
// The history page: the installations recorded so far, oldest first; it offers no action.

#include <QFont>
#include <QWidget>

class CFontStatic;
class MessageContents;

namespace ui {
class CWListCtrl;
}

namespace client {

class CUpdateLogDlg : public QWidget {
    Q_OBJECT

public:
    explicit CUpdateLogDlg(const MessageContents& texts, QWidget* parent = nullptr);

    // Refills the list from "UpdateHistory.xml".
    void FillHistoryList();

    ui::CWListCtrl* List() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MessageContents& texts_;
    ui::CWListCtrl* list_;
};

}  // namespace client
