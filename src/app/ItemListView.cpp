/*
 * Draws the item list in a scroll area whose rows are painted by hand, with a QHeaderView placed
 * above the viewport for column captions, order and widths. Row layout comes from the pane's
 * TItemListRows and cell text from the pane's loaded page. The view itself keeps the top row, the
 * scroll bars and the mouse state, and passes clicks, keys, sorting, drags and user resizes back
 * to the pane. The vertical scroll bar counts rows, not pixels, so rowsChanged has to run whenever
 * the rows or the viewport height change. Two flags, resizingByProgram_ and restoringMove_,
 * separate header signals caused by this code from those caused by the user.
 */
#include "app/ItemListView.h"

#include "app/ItemListImages.h"
#include "app/ItemListPane.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace brontle {

// The header's captions and pictures: twenty columns, no rows (the rows are painted by the view).
class TItemListHeaderModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    int columnCount(const QModelIndex& parent = {}) const override {
        // A valid parent would be a child index, and a flat table has no children.
        return parent.isValid() ? 0 : kItemColumnCount;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= kItemColumnCount)
            return {};
        if (role == Qt::DisplayRole) {
            if (section == kColEnclosures)
                return {}; // a picture, not a caption
            const std::string_view header = ItemColumn(section).header;
            // The header text is a string_view, so it is converted by its length rather than
            // relying on a terminating null.
            return QString::fromLatin1(header.data(), qsizetype(header.size()));
        }
        if (role == Qt::DecorationRole) {
            switch (section) {
            case kColStatus:
                return ItemListImage(kImgHeaderStatus);
            case kColEnclosures:
                return ItemListImage(kImgHeaderEnclosure);
            case kColFlag:
                return ItemListImage(kImgHeaderFlag);
            default:
                return {};
            }
        }
        if (role == Qt::ToolTipRole) {
            switch (section) {
            case kColStatus:
                return QStringLiteral("Status");
            case kColEnclosures:
                return QStringLiteral("Enclosures");
            case kColFlag:
                return QStringLiteral("Flag Status");
            default:
                return {};
            }
        }
        return {};
    }
};

namespace {

// Background of the sort column's cells in unselected item rows.
const QColor kSortShade(0xF5, 0xF5, 0xF5);
// Line under each item row without Auto-Preview, and under each preview row.
const QColor kRowLine(0xEA, 0xE9, 0xE1);
// Pen colour of group header captions.
const QColor kGroupText(0x37, 0x68, 0xB9);
// Two-pixel line under each group header.
const QColor kGroupLine(0x7B, 0xA4, 0xE0);

// A negative image index, a cell with no width or a null pixmap draws nothing.
void DrawImageCentred(QPainter& p, const QRect& cell, int image) {
    if (image < 0 || cell.width() <= 0)
        return;
    const QPixmap pixmap = ItemListImage(image);
    if (pixmap.isNull())
        return;
    // The device-independent size keeps the centring right when the pixmap has more pixels than it
    // covers on screen.
    const QSize size = pixmap.deviceIndependentSize().toSize();
    const QPoint at(cell.left() + (cell.width() - size.width()) / 2,
                    cell.top() + (cell.height() - size.height()) / 2);
    p.drawPixmap(at, pixmap);
}

} // namespace

TItemListView::TItemListView(TItemListPane& pane, QWidget* parent)
    : QAbstractScrollArea(parent), pane_(pane) {
    setObjectName("acgFeedItemGrid");
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);

    // The header is a child of the scroll area rather than its viewport; updateGeometries places
    // it in the top margin.
    headerModel_ = new TItemListHeaderModel(this);
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setObjectName("acgFeedItemHeader");
    header_->setModel(headerModel_);
    header_->setSectionsMovable(true);
    header_->setSectionsClickable(true);
    header_->setHighlightSections(false);
    header_->setStretchLastSection(false);
    header_->setMinimumSectionSize(1);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed columns can't be resized by dragging; the others can.
    for (int i = 0; i < kItemColumnCount; ++i)
        header_->setSectionResizeMode(i, ItemColumn(i).fixed ? QHeaderView::Fixed
                                                             : QHeaderView::Interactive);
    connect(header_, &QHeaderView::sectionMoved, this, &TItemListView::onSectionMoved);
    connect(header_, &QHeaderView::sectionResized, this, &TItemListView::onSectionResized);
    // A click on a caption passes the column's logical index to the pane for sorting.
    connect(header_, &QHeaderView::sectionClicked, this,
            [this](int logical) { pane_.sortByColumn(logical); });
    // The defaults go through the same path as a saved layout, so order, hidden columns and widths
    // are set before the first geometry update.
    applyColumnLayout(TItemColumnLayout::Defaults());
    updateGeometries();
}

// --- Geometry ----------------------------------------------------------------------------------

void TItemListView::updateGeometries() {
    // Reserves the header's height as the viewport's top margin and lays the header over that
    // margin at the viewport's width. The horizontal bar ranges over the pixels by which the
    // columns exceed the viewport, and the header takes the bar's value as its offset.
    const int height = header_->sizeHint().height();
    setViewportMargins(0, height, 0, 0);
    const QRect vg = viewport()->geometry();
    header_->setGeometry(vg.left(), vg.top() - height, vg.width(), height);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, header_->length() - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(20);
    header_->setOffset(h->value());
}

void TItemListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
    // After a resize, the columns are refitted from position 0, the vertical range is redone for
    // the new height, and the pane is asked for rows that may have come into view.
    fitColumns(0);
    rowsChanged();
    pane_.ensurePageLoaded(false);
}

int TItemListView::maxTopRow() const {
    return pane_.rows().maxTopRow(viewport()->height());
}

int TItemListView::visibleRowCount() const {
    return pane_.rows().visibleRowCount(topRow_, viewport()->height());
}

void TItemListView::rowsChanged() {
    QScrollBar* v = verticalScrollBar();
    const int max = maxTopRow();
    // Blocking the bar's signals keeps these range and value changes from reaching
    // scrollContentsBy.
    QSignalBlocker quiet(v);
    v->setRange(0, max);
    v->setSingleStep(1);
    // The page step is the number of rows that fit from the current top, at least 1, so paging
    // always moves.
    v->setPageStep(std::max(1, visibleRowCount()));
    // A taller viewport or fewer rows can lower the highest valid top, so the current top is
    // clamped into range.
    topRow_ = std::clamp(topRow_, 0, max);
    v->setValue(topRow_);
    viewport()->update();
}

void TItemListView::setTopRow(int row, bool quiet) {
    // When quiet is set, the pane is not asked to load the page for the new top.
    topRow_ = std::clamp(row, 0, maxTopRow());
    {
        QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(topRow_);
    }
    if (!quiet)
        pane_.ensurePageLoaded(false);
    viewport()->update();
}

// Called when a scroll bar moves. dx is in pixels, but the vertical value is a row index, so the
// new top is read from the bar instead of from dy.
void TItemListView::scrollContentsBy(int dx, int) {
    if (dx != 0) {
        header_->setOffset(horizontalScrollBar()->value());
        viewport()->update();
    }
    if (verticalScrollBar()->value() != topRow_) {
        topRow_ = verticalScrollBar()->value();
        pane_.ensurePageLoaded(false);
        viewport()->update();
    }
}

// Adds row heights from the top row down to find the row under a viewport y; beyond the last row
// or the viewport it gives -1. Example with plain 19-pixel rows: y 40 lies in 38..56, the third
// shown row.
int TItemListView::rowAt(int y) const {
    const TItemListRows& rows = pane_.rows();
    int top = 0;
    for (int row = topRow_; row < rows.rowCount(); ++row) {
        const int h = rows.rowHeight(row);
        if (y >= top && y < top + h)
            return row;
        top += h;
        if (top > viewport()->height())
            break;
    }
    return -1;
}

// A row above the top, or one starting below the viewport, gives an empty rect, and callers treat
// that as not shown.
QRect TItemListView::rowRect(int row) const {
    const TItemListRows& rows = pane_.rows();
    if (row < topRow_ || row >= rows.rowCount())
        return {};
    int top = 0;
    for (int r = topRow_; r < row; ++r) {
        top += rows.rowHeight(r);
        if (top > viewport()->height())
            return {};
    }
    return QRect(0, top, viewport()->width(), rows.rowHeight(row));
}

void TItemListView::ensureRowVisible(int row) {
    if (row < 0)
        return;
    if (row < topRow_) {
        setTopRow(row);
        return;
    }
    const TItemListRows& rows = pane_.rows();
    // The row and, with Auto-Preview, its preview row must fit below the top.
    const int last = row + (rows.rowAt(row).kind == TRowKind::Item && rows.autoPreview() ? 1 : 0);
    const int height = viewport()->height();
    int used = 0;
    for (int r = topRow_; r <= last && r < rows.rowCount(); ++r)
        used += rows.rowHeight(r);
    if (used <= height)
        return;
    // Otherwise the top moves up from last while the rows still fit, giving the lowest top that
    // shows last at the bottom. The min keeps the item row itself in view when the item and its
    // preview are taller together than the viewport.
    int top = last;
    used = rows.rowHeight(last);
    while (top > 0 && used + rows.rowHeight(top - 1) <= height) {
        --top;
        used += rows.rowHeight(top);
    }
    setTopRow(std::min(top, row));
}

void TItemListView::repaintRow(int row) {
    QRect r = rowRect(row);
    if (r.isEmpty())
        return;
    // The current row's frame reaches into the next row's edge; repaint a little around it.
    viewport()->update(
        r.adjusted(0, -1, 0, pane_.rows().autoPreview() ? kPreviewRowHeight + 1 : 1));
}

// --- Columns ------------------------------------------------------------------------------------

void TItemListView::applyColumnLayout(const TItemColumnLayout& layout) {
    // While both flags are set, the moves and resizes below are neither sprung back by
    // onSectionMoved nor reported to the pane by onSectionResized.
    resizingByProgram_ = true;
    restoringMove_ = true;
    // Each position is filled in turn from left to right, so a move never disturbs a position
    // already settled.
    for (int position = 0; position < kItemColumnCount; ++position) {
        const int logical = layout.order[std::size_t(position)];
        const int from = header_->visualIndex(logical);
        if (from != position)
            header_->moveSection(from, position);
    }
    // A width of 0 or less hides the column instead of sizing it.
    for (int logical = 0; logical < kItemColumnCount; ++logical)
        setColumnWidth(logical, layout.widths[std::size_t(logical)]);
    restoringMove_ = false;
    resizingByProgram_ = false;
    updateGeometries();
    viewport()->update();
}

TItemColumnLayout TItemListView::columnLayout() const {
    TItemColumnLayout layout;
    for (int position = 0; position < kItemColumnCount; ++position)
        layout.order[std::size_t(position)] = header_->logicalIndex(position);
    for (int logical = 0; logical < kItemColumnCount; ++logical)
        layout.widths[std::size_t(logical)] = columnWidth(logical);
    return layout;
}

void TItemListView::setColumnWidth(int logical, int width) {
    // The old flag is restored rather than cleared, so a call made inside applyColumnLayout or
    // fitColumns leaves that caller's flag set.
    const bool wasProgram = resizingByProgram_;
    resizingByProgram_ = true;
    if (width <= 0) {
        header_->setSectionHidden(logical, true);
    } else {
        header_->setSectionHidden(logical, false);
        header_->resizeSection(logical, width);
    }
    resizingByProgram_ = wasProgram;
    updateGeometries();
    viewport()->update();
}

int TItemListView::columnWidth(int logical) const {
    // A hidden column reads as width 0, the same value setColumnWidth takes to hide one, so
    // columnLayout and applyColumnLayout round-trip.
    return header_->isSectionHidden(logical) ? 0 : header_->sectionSize(logical);
}

int TItemListView::columnAt(int x) const {
    // x is in viewport coordinates, so the header's scroll offset is already accounted for.
    return header_->logicalIndexAt(x);
}

QRect TItemListView::cellRect(int row, int logical) const {
    QRect r = rowRect(row);
    if (r.isEmpty() || header_->isSectionHidden(logical))
        return {};
    return QRect(header_->sectionViewportPosition(logical), r.top(), header_->sectionSize(logical),
                 r.height());
}

// Collects widths, fixed flags and minimums in visual order, because FitColumnWidths works by
// position. Only widths that changed are applied, mapped back to logical columns.
void TItemListView::fitColumns(int firstPosition) {
    std::vector<int> widths(kItemColumnCount);
    std::vector<bool> fixed(kItemColumnCount);
    std::vector<int> minimum(kItemColumnCount);
    for (int position = 0; position < kItemColumnCount; ++position) {
        const int logical = header_->logicalIndex(position);
        widths[std::size_t(position)] = columnWidth(logical);
        fixed[std::size_t(position)] = ItemColumn(logical).fixed;
        minimum[std::size_t(position)] = ItemColumn(logical).minWidth;
    }
    const int available = viewport()->width();
    // A viewport with no width gives nothing to fit to, so the widths are left as they are.
    if (available <= 0)
        return;
    std::vector<int> fitted = FitColumnWidths(widths, fixed, minimum, firstPosition, available);
    resizingByProgram_ = true;
    for (int position = 0; position < kItemColumnCount; ++position)
        if (fitted[std::size_t(position)] != widths[std::size_t(position)])
            setColumnWidth(header_->logicalIndex(position), fitted[std::size_t(position)]);
    resizingByProgram_ = false;
    updateGeometries();
    viewport()->update();
}

void TItemListView::setSortIndicator(int logical, bool ascending) {
    // The arrow appears only where ShowsSortArrow allows it, but the sort column is set on the
    // header either way.
    header_->setSortIndicatorShown(ShowsSortArrow(logical));
    header_->setSortIndicator(logical, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    viewport()->update();
}

void TItemListView::columnsChanged() {
    // Only the header repaints; the rows keep their current picture.
    header_->viewport()->update();
}

void TItemListView::onSectionMoved(int logical, int oldVisual, int newVisual) {
    // Moves made by this code, including the spring-back below, skip the check.
    if (restoringMove_)
        return;
    if (!IsMovableColumn(logical) || !IsMovablePosition(newVisual)) {
        // Only the columns 2 to 9 move, and only among themselves: spring back.
        restoringMove_ = true;
        header_->moveSection(newVisual, oldVisual);
        restoringMove_ = false;
    }
    viewport()->update();
}

void TItemListView::onSectionResized(int logical, int, int) {
    // Geometry and a repaint follow every resize, by program or by user, because the header's
    // length and the cell positions change.
    updateGeometries();
    viewport()->update();
    if (resizingByProgram_)
        return;
    // A user resize fits the columns to its right.
    pane_.columnsResized(header_->visualIndex(logical) + 1);
}

int TItemListView::spanLeft() const {
    // The first shown column at or after position kColStatus, in visual order, sets where preview
    // and group header text begin. The result is 0 when none is shown.
    for (int position = kColStatus; position < kItemColumnCount; ++position) {
        const int logical = header_->logicalIndex(position);
        if (!header_->isSectionHidden(logical))
            return header_->sectionViewportPosition(logical);
    }
    return 0;
}

int TItemListView::contentsRight() const {
    // Rows are painted at least as wide as the viewport, and as far right as the scrolled columns
    // reach.
    return std::max(viewport()->width(), header_->length() - header_->offset());
}

// --- Painting -----------------------------------------------------------------------------------

void TItemListView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const TItemListRows& rows = pane_.rows();
    const int width = contentsRight();
    const int height = viewport()->height();
    int y = 0;
    // Where the current row's dotted frame goes, recorded during the loop and drawn after all
    // rows; with Auto-Preview the bottom moves down to the preview row.
    int currentTop = -1, currentBottom = -1;
    const int currentRow = pane_.currentRow();
    for (int row = topRow_; row < rows.rowCount() && y < height; ++row) {
        const TRowInfo info = rows.rowAt(row);
        const int h = TItemListRows::heightOf(info.kind);
        const QRect rect(0, y, width, h);
        switch (info.kind) {
        case TRowKind::Item:
            paintItemRow(p, info.position, rect);
            // With Auto-Preview, the item and its preview share one line, drawn under the preview.
            if (!rows.autoPreview()) {
                p.setPen(kRowLine);
                p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
            }
            if (row == currentRow) {
                currentTop = rect.top();
                currentBottom = rect.bottom();
            }
            break;
        case TRowKind::Preview:
            paintPreviewRow(p, info.position, rect);
            p.setPen(kRowLine);
            p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
            // currentRow + 1 is the current item's preview row when Auto-Preview is on.
            if (row == currentRow + 1)
                currentBottom = rect.bottom();
            break;
        case TRowKind::GroupHeader:
            paintGroupHeader(p, info.group, rect);
            break;
        default:
            break;
        }
        y += h;
    }
    // The frame is drawn when the current item row is on screen. When only its preview is at the
    // top, just the bottom line is drawn.
    if (currentTop >= 0 || (currentRow >= 0 && currentRow + 1 == topRow_ && currentBottom >= 0)) {
        QPen dotted(Qt::black, 1, Qt::DotLine);
        p.setPen(dotted);
        if (currentTop >= 0)
            p.drawLine(0, currentTop, width, currentTop);
        p.drawLine(0, currentBottom, width, currentBottom);
    }
}

void TItemListView::paintItemRow(QPainter& p, int position, const QRect& rect) {
    // When at gives null, the selection and sort backgrounds are still drawn, but the cells stay
    // empty.
    const TItemListRowText* text = pane_.page().at(position);
    const bool selected = pane_.isSelected(position);
    const QPalette& pal = palette();
    if (selected)
        p.fillRect(rect, pal.color(QPalette::Active, QPalette::Highlight));
    const int sortColumn = pane_.sortColumn();
    const int image = pane_.statusImageAt(position);
    QFont font = this->font();
    // Rows whose status image is kImgUnread are drawn bold.
    font.setBold(image == kImgUnread);
    p.setFont(font);
    p.setPen(pal.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
    // Columns are walked in visual order, skipping hidden ones and those scrolled wholly outside
    // the row.
    for (int v = 0; v < kItemColumnCount; ++v) {
        const int logical = header_->logicalIndex(v);
        if (header_->isSectionHidden(logical))
            continue;
        const QRect cell(header_->sectionViewportPosition(logical), rect.top(),
                         header_->sectionSize(logical), rect.height());
        if (cell.right() < 0 || cell.left() > rect.right())
            continue;
        if (!selected && logical == sortColumn)
            p.fillRect(cell, kSortShade);
        if (!text)
            continue;
        QString value;
        switch (logical) {
        case kColStatus:
            DrawImageCentred(p, cell, image);
            continue;
        case kColEnclosures:
            if (text->enclosures)
                DrawImageCentred(p, cell, kImgEnclosure);
            continue;
        case kColFlag:
            DrawImageCentred(p, cell, text->flagged ? kImgFlagged : kImgUnflagged);
            continue;
        case kColTitle:
            value = text->title;
            break;
        case kColPublishedDate:
            value = text->published;
            break;
        case kColFirstSeen:
            value = text->firstSeen;
            break;
        case kColAuthor:
            value = text->author;
            break;
        case kColSubject:
            value = text->subject;
            break;
        default:
            continue;
        }
        // Three pixels of padding on each side, with the text elided to the cell's width.
        const QRect textRect = cell.adjusted(3, 0, -3, 0);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(value, Qt::ElideRight, textRect.width()));
    }
}

void TItemListView::paintPreviewRow(QPainter& p, int position, const QRect& rect) {
    const bool selected = pane_.isSelected(position);
    const QPalette& pal = palette();
    if (selected)
        p.fillRect(rect, pal.color(QPalette::Active, QPalette::Highlight));
    const TItemListRowText* text = pane_.page().at(position);
    if (!text)
        return;
    // Preview text runs from the first shown column to the row's right edge. It is inset and
    // clipped so wrapped lines stay inside the row.
    QRect area(spanLeft(), rect.top(), rect.right() - spanLeft(), rect.height());
    area.adjust(4, 2, -4, -3);
    p.setFont(font());
    p.setPen(selected ? pal.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::blue));
    p.save();
    p.setClipRect(area);
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text->preview);
    p.restore();
}

void TItemListView::paintGroupHeader(QPainter& p, int group, const QRect& rect) {
    if (!header_->isSectionHidden(kColNodeDisplay)) {
        const QRect cell(header_->sectionViewportPosition(kColNodeDisplay), rect.top(),
                         header_->sectionSize(kColNodeDisplay), rect.height());
        // The picture reflects the group's collapse flag and is drawn only while kColNodeDisplay
        // is shown.
        DrawImageCentred(p, cell.adjusted(0, 8, 0, 0),
                         pane_.rows().collapsed(group) ? kImgGroupCollapsed : kImgGroupExpanded);
    }
    QFont font = this->font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(kGroupText);
    QString text = pane_.groupHeaderText(group);
    text.remove(QLatin1Char('\r')); // the line break puts the caption on the row's lower line
    // The caption sits on the row's bottom, 4 pixels above the two-pixel line drawn under it.
    const QRect area(spanLeft() + 4, rect.top(), rect.right() - spanLeft() - 8, rect.height() - 4);
    p.drawText(area, Qt::AlignLeft | Qt::AlignBottom,
               p.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    p.setPen(QPen(kGroupLine, 2));
    p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

// --- Input ---------------------------------------------------------------------------------------

void TItemListView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The press point is kept and a drag armed even if the click is deferred, so moving far enough
    // turns the press into a drag.
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (row < 0)
        return;
    pressPos_ = pos;
    dragArmed_ = true;
    const int column = columnAt(pos.x());
    // A plain press for which pressKeepsSelection is true is not passed on now. mouseReleaseEvent
    // sends it as a click later, unless a drag starts first.
    if (event->modifiers() == Qt::NoModifier && pane_.pressKeepsSelection(row, column)) {
        deferredRow_ = row;
        deferredColumn_ = column;
        return;
    }
    deferredRow_ = -1;
    pane_.cellClicked(row, column, event->modifiers());
}

void TItemListView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragArmed_ || !(event->buttons() & Qt::LeftButton))
        return;
    // A drag starts only once the pointer has moved the platform's start distance from the press.
    if ((event->position().toPoint() - pressPos_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    dragArmed_ = false;
    deferredRow_ = -1; // the press started a drag of the selection, not a click
    QMimeData* data = pane_.startDrag();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // QDrag takes ownership of the mime data. exec blocks until the drop ends, and dragFinished
    // runs whatever the outcome.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    pane_.dragFinished();
}

void TItemListView::mouseReleaseEvent(QMouseEvent* event) {
    dragArmed_ = false;
    if (deferredRow_ >= 0 && event->button() == Qt::LeftButton) {
        // The deferred row is cleared before the pane is called, so nothing stays pending if the
        // click leads back here.
        const int row = std::exchange(deferredRow_, -1);
        pane_.cellClicked(row, deferredColumn_, Qt::NoModifier);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TItemListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0)
        pane_.cellDoubleClicked(row);
}

void TItemListView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos().y());
    if (row >= 0)
        pane_.rightClicked(row, event->globalPos());
}

void TItemListView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A notch (120) moves three rows; touchpads send small deltas that add up to notches.
    if ((delta > 0) != (wheelRemainder_ > 0))
        wheelRemainder_ = 0;
    // The reset above drops a leftover from the other direction. Example: three touchpad deltas of
    // 50 reach 150, giving one step, a move of three rows up, with 30 kept; -150 gives -1 step and
    // keeps -30.
    wheelRemainder_ += delta;
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0)
        setTopRow(topRow_ - 3 * steps);
    event->accept();
}

void TItemListView::keyPressEvent(QKeyEvent* event) {
    // The pane gets each key first. Only keys it declines reach the scroll area's default
    // handling.
    if (pane_.keyPressed(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace brontle
