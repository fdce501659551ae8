#pragma once
// The item grid itself: a column header over rows of three heights that it paints from the
// pane's loaded page. It scrolls by whole rows (the top row is the scroll position), passes
// clicks, keys, the wheel and drags on to the pane, and keeps the columns' order within the
// movable positions.
#include "app/ItemListColumns.h"

#include <QAbstractScrollArea>
#include <QPoint>

class QHeaderView;

namespace brontle {

class TItemListPane;
class TItemListHeaderModel;

class TItemListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TItemListView(TItemListPane& pane, QWidget* parent = nullptr);

    QHeaderView* header() const { return header_; }

    // --- Rows ------------------------------------------------------------------------------------
    int topRow() const { return topRow_; }
    // Sets the top row (clamped); `quiet` skips the page load the scroll handler would run.
    void setTopRow(int row, bool quiet = false);
    int maxTopRow() const;
    int visibleRowCount() const;
    // The row at a viewport y, or -1.
    int rowAt(int y) const;
    // The row's rectangle in viewport coordinates (empty when not visible).
    QRect rowRect(int row) const;
    void ensureRowVisible(int row);
    // Recomputes the scroll range after the rows changed.
    void rowsChanged();
    void repaintRow(int row);

    // --- Columns ---------------------------------------------------------------------------------
    void applyColumnLayout(const TItemColumnLayout& layout);
    TItemColumnLayout columnLayout() const;
    void setColumnWidth(int logical, int width);
    int columnWidth(int logical) const;
    // The logical column at a viewport x, or -1.
    int columnAt(int x) const;
    // The cell's x range of a logical column in viewport coordinates.
    QRect cellRect(int row, int logical) const;
    // Fits the shown flexible columns from this display position on into the viewport's width.
    void fitColumns(int firstPosition);
    void setSortIndicator(int logical, bool ascending);
    void columnsChanged(); // header captions or images

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateGeometries();
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    void onSectionResized(int logical, int oldSize, int newSize);
    void paintItemRow(QPainter& p, int position, const QRect& rect);
    void paintPreviewRow(QPainter& p, int position, const QRect& rect);
    void paintGroupHeader(QPainter& p, int group, const QRect& rect);
    int spanLeft() const; // x where the rows' spanning part (position 2 on) starts
    int contentsRight() const;

    TItemListPane& pane_;
    TItemListHeaderModel* headerModel_ = nullptr;
    QHeaderView* header_ = nullptr;
    int topRow_ = 0;
    bool restoringMove_ = false;
    bool resizingByProgram_ = false;
    QPoint pressPos_;
    bool dragArmed_ = false;
    // A plain press on a row of a selection of several waits for the release: a drag starting
    // there carries the whole selection, a click without one selects the row alone.
    int deferredRow_ = -1;
    int deferredColumn_ = -1;
    int wheelRemainder_ = 0; // eighths of a degree not yet turned into rows (touchpads)
};

} // namespace brontle
