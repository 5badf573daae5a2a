#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/list/list_rows.h"
#include "ui/list/scroll_bar_model.h"

namespace ui {

class CWHeaderCtrl;
class CWVerticleScrollbar;

// Where a point of the list falls: a row and a sub-item, -1 for none.
struct ListHit {
    int row = -1;
    int sub_item = -1;
    bool operator==(const ListHit&) const = default;
};

// A report-view list drawn on white without border or native scroll bar. Rows scroll vertically by
// whole rows, columns horizontally by pixels. A half-height header strip that draws nothing sits on
// top; the drawn vertical bar stands beside the list in the list's parent once SetupScrollbar ran.
class CWListCtrl : public QWidget, public ScrollBarOwner {
    Q_OBJECT

public:
    explicit CWListCtrl(QWidget* parent = nullptr);
    ~CWListCtrl() override;

    const ListRows& Rows() const { return rows_; }

    int InsertColumn(int index, const std::u16string& heading, int width);
    bool SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const { return rows_.ColumnWidth(column); }

    int InsertItem(int index, const std::u16string& text, int image = ListRows::kNoImage);
    bool SetItemText(int row, int sub_item, const std::u16string& text);
    std::u16string GetItemText(int row, int sub_item) const { return rows_.Text(row, sub_item); }
    bool SetItemImage(int row, int sub_item, int image);
    int GetItemImage(int row, int sub_item) const { return rows_.Image(row, sub_item); }
    bool SetItemData(int row, std::uintptr_t data) { return rows_.SetItemData(row, data); }
    std::uintptr_t GetItemData(int row) const { return rows_.ItemData(row); }
    int GetItemCount() const { return rows_.RowCount(); }
    void DeleteAllItems();
    // Sorts by the texts of `column` with a CListCtrlSortClass sort type.
    void SortItems(int column, int sort_type);

    // The images sub-items show by index.
    void SetSmallImages(std::vector<QPixmap> images);
    void SetFullRowSelect(bool on);
    // Off while many rows are added; on again repaints.
    void SetRedraw(bool on);
    int SelectedRow() const { return selected_row_; }

    ListHit HitTest(const QPoint& point) const;
    // The whole row, in the list's coordinates; empty for a row that does not exist.
    QRect ItemRect(int row) const;
    int HeaderHeight() const;
    CWHeaderCtrl* Header() const { return header_; }

    // Creates the drawn vertical bar in the list's parent and places it; false when the list has no
    // parent or already has its bar. Without `timer` the bar's arrows repeat on Qt timers.
    bool SetupScrollbar(std::unique_ptr<RepeatTimer> timer = nullptr);
    // Puts the bar directly right of the list, as high as the list.
    void PlaceScrollbar();
    CWVerticleScrollbar* VerticalBar() const { return vertical_bar_; }

    int ScrollLimit(ScrollAxis axis) const override;
    int ScrollPosition(ScrollAxis axis) const override;
    void Step(ScrollAxis axis, ScrollStep step) override;
    // Vertically the distance is rounded to whole rows.
    void ScrollByPixels(int dx, int dy) override;
    int RowHeight() const override;

signals:
    // A click released on the list; row and sub-item as HitTest gives them.
    void ItemClicked(int row, int sub_item);
    void ItemDoubleClicked(int row, int sub_item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int RowsPerPage() const;
    void ScrollTo(int top_row, int x_offset);
    void Select(int row);
    void RowsChanged();
    void UpdateBar();
    void LayoutHeader();
    void PaintRow(QPainter& painter, int row, int top) const;

    ListRows rows_;
    std::vector<QPixmap> small_images_;
    bool full_row_select_ = false;
    int top_row_ = 0;
    int x_offset_ = 0;
    int selected_row_ = -1;
    int wheel_remainder_ = 0;
    ListHit press_hit_;
    bool release_ends_double_click_ = false;
    CWHeaderCtrl* header_;
    QPointer<CWVerticleScrollbar> vertical_bar_;
};

}  // namespace ui
