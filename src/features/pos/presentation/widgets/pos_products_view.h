#pragma once

#include "features/pos/presentation/widgets/pos_grid_shape.h"

#include <QAbstractItemView>

namespace norvale {

// The selling grid's view: cards in rows by the column table, or one row per product in list
// mode. Cells are placed by arithmetic and painted by the delegate only when they are on screen,
// so the view costs the same for ten products and for three hundred thousand.
class PosProductsView final : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int kListRowHeight = 78;
    // Kept free below the last row on a narrow screen, clear of the cart summary bar.
    static constexpr int kNarrowBottomSpace = 96;
    // Cells this far beyond the visible area are prepared (their variant prices asked for).
    static constexpr int kPrefetchDistance = 500;

    explicit PosProductsView(QWidget *parent = nullptr);

    void setListMode(bool list);
    bool isListMode() const { return m_list; }
    void setNarrowScreen(bool narrow);
    PosGridShape shape() const;
    int cellHeight() const;
    // The rows of the model on screen now, or within the prefetch distance.
    std::pair<int, int> rowsNear(int distance) const;
    // Where the add button of the row's cell is, in viewport coordinates.
    QRect addButtonRect(int row) const;

    // A new list lays the cells out at once, rather than after the first paint: the scroll bar
    // then appears before the cards are painted, so they are not painted at a width without
    // it and all painted again a frame later.
    void reset() override;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

Q_SIGNALS:
    void cellTapped(int row);
    void addPressed(int row);
    // After each paint: the rows the delegate was asked for, the prefetched ones included.
    void painted(int first, int last);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    int rowCountOfCells() const;
    QRect cellRect(int row) const;
    void setHovered(int row);

    bool m_list = false;
    bool m_narrow = false;
    int m_pressed = -1;
    bool m_pressedOnAdd = false;
    int m_hovered = -1;
};

} // namespace norvale
