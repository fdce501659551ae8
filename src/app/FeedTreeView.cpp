#include "app/FeedTreeView.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace brontle {

namespace {
constexpr int kCountGap = 4;

QString CountText(const QModelIndex& index) {
    return index.data(TFeedTreeModel::CountTextRole).toString();
}
} // namespace

void TFeedTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QString count = CountText(index);
    if (count.isEmpty())
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (!style)
        return;
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int captionWidth = QFontMetrics(opt.font).horizontalAdvance(opt.text);
    QFont plain = option.font;
    plain.setBold(false);
    QRect countRect = textRect;
    countRect.setLeft(textRect.left() + captionWidth + kCountGap);
    if (countRect.width() <= 0)
        return;
    painter->save();
    painter->setFont(plain);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                             : opt.palette.color(QPalette::Link));
    painter->drawText(countRect, Qt::AlignLeft | Qt::AlignVCenter, count);
    painter->restore();
}

QSize TFeedTreeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString count = CountText(index);
    if (!count.isEmpty()) {
        QFont plain = option.font;
        plain.setBold(false);
        size.rwidth() += kCountGap + QFontMetrics(plain).horizontalAdvance(count);
    }
    return size;
}

TFeedTreeView::TFeedTreeView(QWidget* parent) : QTreeView(parent) {
    setObjectName("vstFeeds");
    setHeaderHidden(true);
    setItemDelegate(new TFeedTreeDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAutoExpandDelay(600);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

TFeedNode* TFeedTreeView::focusedNode() const {
    auto* m = qobject_cast<TFeedTreeModel*>(model());
    return m ? m->node(currentIndex()) : nullptr;
}

std::vector<TFeedNode*> TFeedTreeView::selectedNodesInSelectionOrder() const {
    std::vector<TFeedNode*> out;
    auto* m = qobject_cast<TFeedTreeModel*>(model());
    if (!m || !selectionModel())
        return out;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (TFeedNode* n = m->node(i))
            out.push_back(n);
    return out;
}

std::vector<TFeedNode*> TFeedTreeView::selectedNodesInTreeOrder() const {
    std::vector<TFeedNode*> selected = selectedNodesInSelectionOrder();
    auto* m = qobject_cast<TFeedTreeModel*>(model());
    if (!m)
        return selected;
    std::vector<TFeedNode*> ordered;
    for (TFeedNode* n : m->preorder())
        if (std::find(selected.begin(), selected.end(), n) != selected.end())
            ordered.push_back(n);
    return ordered;
}

bool TFeedTreeView::acceptable(QDropEvent* event, TFeedNode** target,
                               TDropPosition* position) const {
    const QMimeData* mime = event->mimeData();
    const bool nodes = mime->hasFormat(TFeedTreeModel::kNodeMimeType) && event->source() == this;
    const bool items = mime->hasFormat(TFeedTreeModel::kItemMimeType);
    if (!nodes && !items)
        return false;
    auto* m = qobject_cast<TFeedTreeModel*>(model());
    QModelIndex index = indexAt(event->position().toPoint());
    *target = m ? m->node(index) : nullptr;
    if (!*target)
        return false;
    switch (dropIndicatorPosition()) {
    case AboveItem:
        *position = TDropPosition::Above;
        break;
    case BelowItem:
        *position = TDropPosition::Below;
        break;
    case OnItem:
        *position = TDropPosition::On;
        break;
    default:
        return false;
    }
    return dropCheck_ && dropCheck_(*target, *position, !nodes);
}

void TFeedTreeView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(TFeedTreeModel::kNodeMimeType) ||
        mime->hasFormat(TFeedTreeModel::kItemMimeType)) {
        QTreeView::dragEnterEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TFeedTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event); // indicator, auto-scroll and opening closed nodes
    TFeedNode* target = nullptr;
    TDropPosition position = TDropPosition::On;
    if (acceptable(event, &target, &position)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TFeedTreeView::dropEvent(QDropEvent* event) {
    TFeedNode* target = nullptr;
    TDropPosition position = TDropPosition::On;
    const bool ok = acceptable(event, &target, &position);
    setState(NoState);
    viewport()->update();
    if (!ok) {
        event->ignore();
        return;
    }
    // The pane moves the rows itself; the drag source must not remove anything afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (event->mimeData()->hasFormat(TFeedTreeModel::kNodeMimeType) && event->source() == this)
        emit nodesDropped(target, position);
    else
        emit itemsDropped(target, event->mimeData()->data(TFeedTreeModel::kItemMimeType));
}

void TFeedTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    emit contextMenuAt(index, event->globalPos());
}

void TFeedTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (index.isValid())
        emit nodeDoubleClicked(index);
}

void TFeedTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState) {
        event->accept();
        emit deleteKeyPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace brontle
