#pragma once

#include <QWidget>

namespace ui {

// The list's header strip: half as high as a usual header, and it draws nothing, so what lies beneath
// it shows; the pages draw their column frames and heading labels there. Clicks on it reach the list.
class CWHeaderCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CWHeaderCtrl(QWidget* parent = nullptr);

    // Half the height a header would have for `font`.
    static int HeightFor(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
