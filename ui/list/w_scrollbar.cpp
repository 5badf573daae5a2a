#include "ui/list/w_scrollbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "ui/list/qt_repeat_timer.h"
#include "ui/skin/skin.h"

namespace ui {

SkinScrollBar::SkinScrollBar(ScrollAxis axis, ScrollBarOwner& owner, QWidget* parent,
                             std::unique_ptr<RepeatTimer> timer)
    : QWidget(parent),
      timer_(timer ? std::move(timer) : std::make_unique<QtRepeatTimer>([this](int id) { OnTimer(id); })),
      model_(axis, owner, *timer_) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SkinScrollBar::UpdateThumb() {
    model_.UpdateThumb();
    update();
}

void SkinScrollBar::OnTimer(int id) {
    model_.OnTimer(id);
    update();
}

int SkinScrollBar::Along(const QPoint& point) const {
    return model_.Axis() == ScrollAxis::kVertical ? point.y() : point.x();
}

int SkinScrollBar::Across(const QPoint& point) const {
    return model_.Axis() == ScrollAxis::kVertical ? point.x() : point.y();
}

void SkinScrollBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    DrawSkin(painter);
}

void SkinScrollBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.SetLength(model_.Axis() == ScrollAxis::kVertical ? height() : width());
    UpdateThumb();
}

void SkinScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    model_.Press(Along(point), Across(point));
    update();
}

void SkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    model_.Move(Along(point), Across(point));
    update();
}

void SkinScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    model_.Release(Along(point), Across(point));
    update();
}

CWVerticleScrollbar::CWVerticleScrollbar(ScrollBarOwner& owner, QWidget* parent,
                                         std::unique_ptr<RepeatTimer> timer)
    : SkinScrollBar(ScrollAxis::kVertical, owner, parent, std::move(timer)) {}

void CWVerticleScrollbar::DrawSkin(QPainter& painter) const {
    constexpr int kPiece = SkinScrollBarModel::kArrowSize;
    const int length = height();
    // The track runs one pixel under the down arrow, which is drawn over it.
    painter.drawPixmap(QRect(0, 0, kPiece, kPiece), LoadSkinBitmap(kUpArrowBitmap));
    painter.drawPixmap(QRect(0, kPiece, kPiece, length - 2 * kPiece + 1), LoadSkinBitmap(kTrackBitmap));
    painter.drawPixmap(QRect(0, length - kPiece, kPiece, kPiece), LoadSkinBitmap(kDownArrowBitmap));
    if (Model().ThumbVisible()) {
        painter.drawPixmap(QRect(0, Model().Thumb(), kPiece, kPiece), LoadSkinBitmap(kThumbBitmap));
    }
}

CWHorizontalScrollbar::CWHorizontalScrollbar(ScrollBarOwner& owner, QWidget* parent,
                                             std::unique_ptr<RepeatTimer> timer)
    : SkinScrollBar(ScrollAxis::kHorizontal, owner, parent, std::move(timer)) {}

void CWHorizontalScrollbar::DrawSkin(QPainter& painter) const {
    const QPixmap left = LoadSkinBitmap(kLeftArrowBitmap);
    const QPixmap track = LoadSkinBitmap(kTrackBitmap);
    const QPixmap right = LoadSkinBitmap(kRightArrowBitmap);
    const int length = width();
    painter.drawPixmap(0, 0, left);
    // The track reaches under the right arrow, which is drawn over it.
    painter.drawPixmap(QRect(left.width(), 0, length - right.width(), track.height()), track);
    painter.drawPixmap(length - right.width(), 0, right);
    if (Model().ThumbVisible()) {
        painter.drawPixmap(Model().Thumb(), 0, LoadSkinBitmap(kThumbBitmap));
    }
}

}  // namespace ui
