#include "ui/list/w_list_ctrl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "ui/list/list_sort.h"
#include "ui/list/w_header_ctrl.h"
#include "ui/list/w_scrollbar.h"

namespace ui {
namespace {

constexpr int kCellPadding = 2;
constexpr int kTextPadding = 6;
constexpr int kRowPadding = 4;
constexpr int kWheelStep = 120;
constexpr int kLinesPerWheelStep = 3;

}  // namespace

CWListCtrl::CWListCtrl(QWidget* parent) : QWidget(parent), header_(new CWHeaderCtrl(this)) {
    setFocusPolicy(Qt::StrongFocus);
    LayoutHeader();
}

CWListCtrl::~CWListCtrl() {
    delete vertical_bar_.data();
}

int CWListCtrl::InsertColumn(int index, const std::u16string& heading, int width) {
    const int column = rows_.InsertColumn(index, heading, width);
    RowsChanged();
    return column;
}

bool CWListCtrl::SetColumnWidth(int column, int width) {
    const bool done = rows_.SetColumnWidth(column, width);
    RowsChanged();
    return done;
}

int CWListCtrl::InsertItem(int index, const std::u16string& text, int image) {
    const int row = rows_.InsertRow(index, text, image);
    if (selected_row_ >= row) {
        ++selected_row_;
    }
    RowsChanged();
    return row;
}

bool CWListCtrl::SetItemText(int row, int sub_item, const std::u16string& text) {
    const bool done = rows_.SetText(row, sub_item, text);
    update();
    return done;
}

bool CWListCtrl::SetItemImage(int row, int sub_item, int image) {
    const bool done = rows_.SetImage(row, sub_item, image);
    update();
    return done;
}

void CWListCtrl::DeleteAllItems() {
    rows_.DeleteAllRows();
    selected_row_ = -1;
    top_row_ = 0;
    RowsChanged();
}

void CWListCtrl::SortItems(int column, int sort_type) {
    CListCtrlSortClass(rows_, column).Sort(sort_type);
    selected_row_ = -1;
    RowsChanged();
}

void CWListCtrl::SetSmallImages(std::vector<QPixmap> images) {
    small_images_ = std::move(images);
    RowsChanged();
}

void CWListCtrl::SetFullRowSelect(bool on) {
    full_row_select_ = on;
    update();
}

void CWListCtrl::SetRedraw(bool on) {
    setUpdatesEnabled(on);
    if (on) {
        RowsChanged();
    }
}

int CWListCtrl::HeaderHeight() const {
    return CWHeaderCtrl::HeightFor(font());
}

int CWListCtrl::RowHeight() const {
    int image_height = 0;
    for (const QPixmap& image : small_images_) {
        image_height = std::max(image_height, image.height());
    }
    return std::max(QFontMetrics(font()).height(), image_height) + kRowPadding;
}

int CWListCtrl::RowsPerPage() const {
    return std::max((height() - HeaderHeight()) / RowHeight(), 0);
}

int CWListCtrl::ScrollLimit(ScrollAxis axis) const {
    if (axis == ScrollAxis::kHorizontal) {
        return std::max(rows_.TotalWidth() - width(), 0);
    }
    return std::max(rows_.RowCount() - std::max(RowsPerPage(), 1), 0);
}

int CWListCtrl::ScrollPosition(ScrollAxis axis) const {
    return axis == ScrollAxis::kHorizontal ? x_offset_ : top_row_;
}

void CWListCtrl::ScrollTo(int top_row, int x_offset) {
    top_row = std::clamp(top_row, 0, ScrollLimit(ScrollAxis::kVertical));
    x_offset = std::clamp(x_offset, 0, ScrollLimit(ScrollAxis::kHorizontal));
    if (top_row != top_row_ || x_offset != x_offset_) {
        top_row_ = top_row;
        x_offset_ = x_offset;
        update();
    }
    UpdateBar();
}

void CWListCtrl::Step(ScrollAxis axis, ScrollStep step) {
    const bool back = step == ScrollStep::kLineBack || step == ScrollStep::kPageBack;
    const bool page = step == ScrollStep::kPageBack || step == ScrollStep::kPageForward;
    if (axis == ScrollAxis::kVertical) {
        const int distance = page ? std::max(RowsPerPage(), 1) : 1;
        ScrollTo(top_row_ + (back ? -distance : distance), x_offset_);
    } else {
        const int distance = page ? width() : QFontMetrics(font()).averageCharWidth();
        ScrollTo(top_row_, x_offset_ + (back ? -distance : distance));
    }
}

void CWListCtrl::ScrollByPixels(int dx, int dy) {
    const int row_height = RowHeight();
    const long long half = dy < 0 ? -(row_height / 2) : row_height / 2;
    const long long rows = (static_cast<long long>(dy) + half) / row_height;
    const long long top = std::clamp<long long>(top_row_ + rows, 0, rows_.RowCount());
    const long long x = std::clamp<long long>(static_cast<long long>(x_offset_) + dx, 0, rows_.TotalWidth());
    ScrollTo(static_cast<int>(top), static_cast<int>(x));
}

QRect CWListCtrl::ItemRect(int row) const {
    if (row < 0 || row >= rows_.RowCount()) {
        return {};
    }
    const int row_height = RowHeight();
    return QRect(-x_offset_, HeaderHeight() + (row - top_row_) * row_height, rows_.TotalWidth(), row_height);
}

ListHit CWListCtrl::HitTest(const QPoint& point) const {
    const int header_height = HeaderHeight();
    if (!rect().contains(point) || point.y() < header_height) {
        return {};
    }
    const int row = top_row_ + (point.y() - header_height) / RowHeight();
    if (row >= rows_.RowCount()) {
        return {};
    }
    int left = -x_offset_;
    for (int column = 0; column < rows_.ColumnCount(); ++column) {
        const int right = left + rows_.ColumnWidth(column);
        if (point.x() >= left && point.x() < right) {
            return {row, column};
        }
        left = right;
    }
    return {row, -1};
}

bool CWListCtrl::SetupScrollbar(std::unique_ptr<RepeatTimer> timer) {
    if (parentWidget() == nullptr || vertical_bar_) {
        return false;
    }
    vertical_bar_ = new CWVerticleScrollbar(*this, parentWidget(), std::move(timer));
    vertical_bar_->setVisible(!isHidden());
    PlaceScrollbar();
    return true;
}

void CWListCtrl::PlaceScrollbar() {
    if (!vertical_bar_) {
        return;
    }
    const QRect list = geometry();
    vertical_bar_->setGeometry(list.x() + list.width(), list.y(), CWVerticleScrollbar::kWidth, list.height());
    vertical_bar_->UpdateThumb();
}

void CWListCtrl::UpdateBar() {
    if (vertical_bar_) {
        vertical_bar_->UpdateThumb();
    }
}

void CWListCtrl::RowsChanged() {
    if (selected_row_ >= rows_.RowCount()) {
        selected_row_ = -1;
    }
    ScrollTo(top_row_, x_offset_);
    update();
}

void CWListCtrl::LayoutHeader() {
    header_->setGeometry(0, 0, width(), HeaderHeight());
}

void CWListCtrl::Select(int row) {
    if (row != selected_row_) {
        selected_row_ = row;
        update();
    }
}

void CWListCtrl::PaintRow(QPainter& painter, int row, int top) const {
    const int row_height = RowHeight();
    const bool selected = row == selected_row_;
    if (selected && full_row_select_) {
        painter.fillRect(QRect(-x_offset_, top, rows_.TotalWidth(), row_height),
                         palette().color(QPalette::Highlight));
    }
    int left = -x_offset_;
    for (int column = 0; column < rows_.ColumnCount(); ++column) {
        const int width = rows_.ColumnWidth(column);
        const QRect cell(left, top, width, row_height);
        left += width;
        if (width == 0 || cell.right() < 0 || cell.left() >= this->width()) {
            continue;
        }
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        if (selected && !full_row_select_ && column == 0) {
            painter.fillRect(cell, palette().color(QPalette::Highlight));
        }
        int text_left = cell.left() + kTextPadding;
        const int image = rows_.Image(row, column);
        if (image >= 0 && image < static_cast<int>(small_images_.size())) {
            const QPixmap& pixmap = small_images_[image];
            painter.drawPixmap(cell.left() + kCellPadding, top + (row_height - pixmap.height()) / 2, pixmap);
            text_left = cell.left() + kCellPadding + pixmap.width() + kCellPadding;
        }
        const QString text = QString::fromStdU16String(rows_.Text(row, column));
        if (!text.isEmpty()) {
            const QRect text_rect(text_left, top, cell.right() + 1 - text_left - kCellPadding, row_height);
            const bool highlighted = selected && (full_row_select_ || column == 0);
            painter.setPen(palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text));
            painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(text, Qt::ElideRight, text_rect.width()));
        }
        painter.restore();
    }
}

void CWListCtrl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int header_height = HeaderHeight();
    // The header strip is left as it is, so what lies beneath it shows.
    const QRect items(0, header_height, width(), height() - header_height);
    painter.setClipRect(items);
    painter.fillRect(items, Qt::white);
    UpdateBar();
    const int row_height = RowHeight();
    for (int row = top_row_, top = header_height; row < rows_.RowCount() && top < height();
         ++row, top += row_height) {
        PaintRow(painter, row, top);
    }
}

void CWListCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutHeader();
    PlaceScrollbar();
    RowsChanged();
}

void CWListCtrl::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceScrollbar();
}

void CWListCtrl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (vertical_bar_) {
        vertical_bar_->show();
    }
}

void CWListCtrl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (vertical_bar_) {
        vertical_bar_->hide();
    }
}

void CWListCtrl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        LayoutHeader();
        RowsChanged();
    }
}

void CWListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    press_hit_ = HitTest(event->position().toPoint());
    Select(press_hit_.row);
}

void CWListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (release_ends_double_click_) {
        release_ends_double_click_ = false;
        return;
    }
    emit ItemClicked(press_hit_.row, press_hit_.sub_item);
}

void CWListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    release_ends_double_click_ = true;
    const ListHit hit = HitTest(event->position().toPoint());
    Select(hit.row);
    emit ItemDoubleClicked(hit.row, hit.sub_item);
}

void CWListCtrl::wheelEvent(QWheelEvent* event) {
    wheel_remainder_ += event->angleDelta().y();
    const int steps = wheel_remainder_ / kWheelStep;
    wheel_remainder_ -= steps * kWheelStep;
    ScrollTo(top_row_ - steps * kLinesPerWheelStep, x_offset_);
    event->accept();
}

void CWListCtrl::keyPressEvent(QKeyEvent* event) {
    const int count = rows_.RowCount();
    const int page = std::max(RowsPerPage(), 1);
    const int current = selected_row_;
    int target = current;
    switch (event->key()) {
        case Qt::Key_Up:
            target = current - 1;
            break;
        case Qt::Key_Down:
            target = current + 1;
            break;
        case Qt::Key_PageUp:
            target = current - page;
            break;
        case Qt::Key_PageDown:
            target = current + page;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = count - 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    if (count == 0) {
        return;
    }
    target = std::clamp(target, 0, count - 1);
    Select(target);
    if (target < top_row_) {
        ScrollTo(target, x_offset_);
    } else if (target >= top_row_ + page) {
        ScrollTo(target - page + 1, x_offset_);
    }
}

}  // namespace ui
