#pragma once

#include <QWidget>
#include <memory>

#include "ui/list/scroll_bar_model.h"

namespace ui {

// A scroll bar drawn from skin images beside the list it scrolls. The behaviour is
// SkinScrollBarModel's; this widget feeds it the mouse and the timers and paints it.
class SkinScrollBar : public QWidget {
    Q_OBJECT

public:
    // Without `timer` the bar repeats on Qt timers.
    SkinScrollBar(ScrollAxis axis, ScrollBarOwner& owner, QWidget* parent,
                  std::unique_ptr<RepeatTimer> timer);

    // Places the thumb from the owner's scroll position and redraws.
    void UpdateThumb();
    void OnTimer(int id);
    const SkinScrollBarModel& Model() const { return model_; }

protected:
    virtual void DrawSkin(QPainter& painter) const = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Along(const QPoint& point) const;
    int Across(const QPoint& point) const;

    std::unique_ptr<RepeatTimer> timer_;
    SkinScrollBarModel model_;
};

// The vertical bar: up arrow, stretched track, down arrow, thumb; 17 pixels wide.
class CWVerticleScrollbar : public SkinScrollBar {
    Q_OBJECT

public:
    static constexpr int kWidth = 17;
    static constexpr int kUpArrowBitmap = 169;
    static constexpr int kTrackBitmap = 166;
    static constexpr int kDownArrowBitmap = 165;
    static constexpr int kThumbBitmap = 167;

    explicit CWVerticleScrollbar(ScrollBarOwner& owner, QWidget* parent = nullptr,
                                 std::unique_ptr<RepeatTimer> timer = nullptr);

protected:
    void DrawSkin(QPainter& painter) const override;
};

// The horizontal twin: left arrow, stretched track, right arrow, thumb, each at its image's size.
class CWHorizontalScrollbar : public SkinScrollBar {
    Q_OBJECT

public:
    static constexpr int kLeftArrowBitmap = 174;
    static constexpr int kTrackBitmap = 176;
    static constexpr int kRightArrowBitmap = 175;
    static constexpr int kThumbBitmap = 177;

    explicit CWHorizontalScrollbar(ScrollBarOwner& owner, QWidget* parent = nullptr,
                                   std::unique_ptr<RepeatTimer> timer = nullptr);

protected:
    void DrawSkin(QPainter& painter) const override;
};

}  // namespace ui
