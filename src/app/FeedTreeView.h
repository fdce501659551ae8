#pragma once
// The tree control ("vstFeeds"): paints the unread count after each caption, and turns drags,
// drops, right clicks and double clicks into requests the pane decides on.
#include "app/FeedTreeRules.h"

#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

namespace brontle {

// Caption, then "(n)" in the palette's link colour (blue on a light theme), never bold.
class TFeedTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TFeedTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TFeedTreeView(QWidget* parent = nullptr);

    // Decides whether a drop is accepted; set by the pane.
    using DropCheck =
        std::function<bool(TFeedNode* target, TDropPosition position, bool itemsFromList)>;
    void setDropCheck(DropCheck check) { dropCheck_ = std::move(check); }

    // The nodes of the selection in tree order.
    std::vector<TFeedNode*> selectedNodesInTreeOrder() const;
    // The nodes of the selection in the order they were selected.
    std::vector<TFeedNode*> selectedNodesInSelectionOrder() const;
    TFeedNode* focusedNode() const;

signals:
    void nodesDropped(brontle::TFeedNode* target, brontle::TDropPosition position);
    void itemsDropped(brontle::TFeedNode* target, const QByteArray& itemIds);
    void contextMenuAt(const QModelIndex& index, const QPoint& globalPos);
    void nodeDoubleClicked(const QModelIndex& index);
    // Del outside a caption being edited.
    void deleteKeyPressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool acceptable(QDropEvent* event, TFeedNode** target, TDropPosition* position) const;

    DropCheck dropCheck_;
};

} // namespace brontle
