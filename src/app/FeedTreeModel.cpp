/*
 * A Qt item model over a tree of TFeedNode. Each node owns its children through unique_ptr, below
 * an invisible root. load rebuilds the tree from rows in nested-set order, byId_ maps ids to
 * nodes, and specials_ keeps the first node of each special type. insertNode, moveNode, removeNode
 * and removeChildren change the tree inside the matching begin/end notifications, and additions
 * and removals update byId_. Each index carries its node as its internal pointer, so a node must
 * not be freed while a view still holds its index. applyCounts refreshes counts and pictures and
 * sums children into folders, and folderIds and selectedFeedIds turn a selection into the ids to
 * show.
 */
#include "app/FeedTreeModel.h"

#include "app/BRImages.h"
#include "dialogs/PlainText.h"

#include <QFont>
#include <QMimeData>
#include <algorithm>

namespace brontle {

// A linear search among the siblings. A node without a parent, or one not found among them, gives
// 0.
int TFeedNode::row() const {
    if (!parent)
        return 0;
    const auto& siblings = parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return 0;
}

// The user's title wins unless it is empty or equals the address, so a feed renamed to its own
// address shows its feed title.
QString NodeCaption(const TFeedNode& node) {
    if (!node.userTitle.isEmpty() && node.userTitle != QString::fromStdString(node.address))
        return node.userTitle;
    return node.title;
}

int FolderImage(const TFeedNode& node) {
    // displayOption 1 always means own items, 0 means own items only when itemCount > 0, and any
    // other value never does.
    bool ownItems = node.displayOption == 1 || (node.displayOption == 0 && node.itemCount > 0);
    if (ownItems)
        return node.hasUnreadComments ? kImageFolderOwnItemsUnreadComments : kImageFolderOwnItems;
    return node.hasUnreadComments ? kImageFolderUnreadComments : kImageFolder;
}

// Called from NodeFromRow before any counts arrive: itemCount is 0 and hasUnreadComments is false
// then, so a new folder gets kImageFolder unless its displayOption is 1. Unlisted types get
// kImageReserved.
int ImageForType(const TFeedNode& node) {
    switch (node.type) {
    case ntFeed:
        return kImageFeed;
    case ntFolder:
        return FolderImage(node);
    case ntNewsbox:
        return kImageNewsbox;
    case ntDeletedItems:
        return kImageDeletedItems;
    case ntFeeds:
        return kImageFeeds;
    case ntSearchFolders:
    case ntSearchFolder:
        return kImageSearchFolders;
    case ntWeblogAccounts:
        return kImageWeblogAccounts;
    case ntItems:
        return kImageItems;
    case ntWeblogAccount:
        return kImageWeblogAccount;
    default:
        return kImageReserved;
    }
}

namespace {

// A node with the row's columns and the picture of its type, not yet in the tree.
std::unique_ptr<TFeedNode> NodeFromRow(const TFeedRow& row, TFeedNode* parent) {
    auto node = std::make_unique<TFeedNode>();
    node->title = QString::fromStdString(row.title);
    node->userTitle = QString::fromStdString(row.userTitle);
    node->description = QString::fromStdString(row.description);
    node->id = row.id;
    node->type = row.type;
    node->displayOption = std::uint8_t(row.displayOption);
    node->address = row.address;
    node->left = row.left;
    node->right = row.right;
    node->parent = parent;
    // Set last, after type and displayOption, which ImageForType reads.
    node->image = ImageForType(*node);
    return node;
}

} // namespace

TFeedTreeModel::TFeedTreeModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<TFeedNode>()) {}

TFeedTreeModel::~TFeedTreeModel() = default;

// After the reset every old node is freed, so indexes taken before it must not be used.
void TFeedTreeModel::clear() {
    beginResetModel();
    root_ = std::make_unique<TFeedNode>();
    byId_.clear();
    specials_.clear();
    endResetModel();
}

// Rows must come sorted by left, each with a right bound that encloses its descendants. A stack
// holds the open ancestors with their right bounds. For A(1,6), B(2,3), C(4,5), D(7,8): A goes
// under the root and is pushed as (A,6); B and C find A on top and go under it; D has right 8 > 6,
// so A is popped and D goes under the root.
std::vector<int> TFeedTreeModel::load(const std::vector<TFeedRow>& rows) {
    beginResetModel();
    root_ = std::make_unique<TFeedNode>();
    byId_.clear();
    specials_.clear();
    std::vector<int> toExpand;
    std::vector<std::pair<TFeedNode*, int>> stack;
    // The root's bound is only a start value. The size() > 1 test never pops the root, so a row
    // with no open ancestor lands at the top level.
    stack.emplace_back(root_.get(), rows.empty() ? 0 : rows.front().right);
    for (const TFeedRow& row : rows) {
        if (row.type == ntReserved)
            continue;
        // Pops ancestors whose right bound is smaller than this row's, because they cannot enclose
        // it.
        while (stack.back().second < row.right && stack.size() > 1)
            stack.pop_back();
        TFeedNode* parent = stack.back().first;
        auto node = NodeFromRow(row, parent);
        // Ids of expanded rows are collected in row order for the caller to expand after the
        // reset.
        if (row.expanded)
            toExpand.push_back(row.id);
        TFeedNode* raw = node.get();
        parent->children.push_back(std::move(node));
        byId_.insert(raw->id, raw);
        // The first node of a special type wins; a later node of the same type is in byId_ only.
        if (IsSpecialNode(raw->type) && !specials_.contains(NodeTypeCode(raw->type)))
            specials_.insert(NodeTypeCode(raw->type), raw);
        // Only a row whose bounds leave room inside (left + 1 < right) can have children, so
        // leaves are not pushed.
        if (row.left + 1 < row.right)
            stack.emplace_back(raw, row.right);
    }
    endResetModel();
    return toExpand;
}

TFeedNode* TFeedTreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TFeedNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TFeedTreeModel::indexOf(const TFeedNode* node) const {
    // The root and detached nodes have no index; an invalid index stands for the root.
    if (!node || node == root_.get() || !node->parent)
        return {};
    return createIndex(node->row(), 0, const_cast<TFeedNode*>(node));
}

QModelIndex TFeedTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    TFeedNode* p = parent.isValid() ? node(parent) : root_.get();
    if (!p || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex TFeedTreeModel::parent(const QModelIndex& child) const {
    TFeedNode* n = node(child);
    // Top-level nodes report an invalid parent, as Qt expects for children of the root.
    if (!n || !n->parent || n->parent == root_.get())
        return {};
    return indexOf(n->parent);
}

int TFeedTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    TFeedNode* p = parent.isValid() ? node(parent) : root_.get();
    return p ? int(p->children.size()) : 0;
}

int TFeedTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TFeedTreeModel::data(const QModelIndex& index, int role) const {
    TFeedNode* n = node(index);
    if (!n)
        return {};
    // A newsbox is never bold and never shows a count, whatever its unread count is.
    const bool showsCount = n->unreadCount > 0 && n->type != ntNewsbox;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return NodeCaption(*n);
    case Qt::DecorationRole:
        return TreeImage(n->image);
    case Qt::FontRole:
        if (showsCount) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ToolTipRole:
        return n->type == ntFeed ? FeedToolTip(n->id, n->address) : QVariant();
    case IdRole:
        return n->id;
    case TypeRole:
        return NodeTypeCode(n->type);
    case UnreadCountRole:
        return n->unreadCount;
    case ImageRole:
        return n->image;
    case CountTextRole:
        // 12 unread items give "(12)"; zero gives an empty string.
        return showsCount ? QStringLiteral("(%1)").arg(n->unreadCount) : QString();
    default:
        return {};
    }
}

bool TFeedTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TFeedNode* n = node(index);
    // Only feeds, folders and search folders pass the editable test in flags.
    if (!n || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    // Stored first: a store error ends the edit here, so the tree never shows a name the
    // database does not have.
    emit renamed(n, text);
    n->userTitle = text;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TFeedTreeModel::flags(const QModelIndex& index) const {
    TFeedNode* n = node(index);
    // An empty area stands for the root and accepts drops.
    if (!n)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Search folders can be renamed but not dragged.
    if (n->type == ntFeed || n->type == ntFolder || n->type == ntSearchFolder)
        f |= Qt::ItemIsEditable;
    if (n->type == ntFeed || n->type == ntFolder)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

Qt::DropActions TFeedTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QStringList TFeedTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kNodeMimeType), QString::fromLatin1(kItemMimeType)};
}

// Indexes without a node are skipped; nodes 4 and 9 give "4, 9". Only kNodeMimeType is filled in,
// although mimeTypes also lists kItemMimeType.
QMimeData* TFeedTreeModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    for (const QModelIndex& i : indexes)
        if (TFeedNode* n = node(i))
            ids << QString::number(n->id);
    auto* data = new QMimeData;
    data->setData(kNodeMimeType, ids.join(", ").toLatin1());
    return data;
}

// A null node counts as not special.
bool TFeedTreeModel::isSpecial(const TFeedNode* n) const {
    return n && (n->type == ntDeletedItems || n->type == ntWeblogAccounts ||
                 n->type == ntReserved || n->type == ntItems || n->type == ntSearchFolders);
}

// Strict ancestry: the walk starts at n's parent, so a node is not below itself.
bool TFeedTreeModel::isBelow(const TFeedNode* n, const TFeedNode* ancestor) {
    for (const TFeedNode* p = n ? n->parent : nullptr; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// Iterative pre-order without the root. Children are pushed in reverse, so the first child is
// taken first.
std::vector<TFeedNode*> TFeedTreeModel::preorder() const {
    std::vector<TFeedNode*> out;
    out.reserve(size_t(byId_.size()));
    std::vector<TFeedNode*> pending;
    for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        TFeedNode* n = pending.back();
        pending.pop_back();
        out.push_back(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return out;
}

// Registers a whole subtree, replacing any entry that has the same id.
void TFeedTreeModel::index(TFeedNode* n) {
    byId_.insert(n->id, n);
    for (auto& child : n->children)
        index(child.get());
}

// Children are unindexed first. The byId_ entry is removed only while it still points to this
// node, so a newer node with the same id keeps its entry. The whole of specials_ is scanned for
// entries pointing here.
void TFeedTreeModel::unindex(TFeedNode* n) {
    for (auto& child : n->children)
        unindex(child.get());
    if (byId_.value(n->id) == n)
        byId_.remove(n->id);
    for (auto it = specials_.begin(); it != specials_.end();) {
        if (it.value() == n)
            it = specials_.erase(it);
        else
            ++it;
    }
}

// Mode 1 places the node before the target, 2 after it, 3 as the target's first child, and any
// other value as its last child. A move onto itself or into its own subtree does nothing.
void TFeedTreeModel::moveNode(TFeedNode* n, TFeedNode* target, int mode) {
    if (!n || !target || n == target || isBelow(target, n))
        return;
    TFeedNode* newParent = (mode == 1 || mode == 2) ? target->parent : target;
    // Only the root as target, with mode 1 or 2, ends here.
    if (!newParent)
        return;
    int k = mode == 1   ? target->row()
            : mode == 2 ? target->row() + 1
            : mode == 3 ? 0
                        : int(newParent->children.size());
    TFeedNode* oldParent = n->parent;
    const int r = n->row();
    // Inserting at r or r + 1 in the same parent would leave the node where it is.
    if (oldParent == newParent && (k == r || k == r + 1))
        return;
    // beginMoveRows refuses moves Qt considers invalid; the tree is then left unchanged.
    if (!beginMoveRows(indexOf(oldParent), r, r, indexOf(newParent), k))
        return;
    std::unique_ptr<TFeedNode> owned = std::move(oldParent->children[size_t(r)]);
    oldParent->children.erase(oldParent->children.begin() + r);
    // k was counted before the removal, and removing row r shifts later rows up. For [a,n,b,c,d]
    // with n at 1 and k = 4 (before d), n is inserted at 3, which is again before d.
    if (oldParent == newParent && k > r)
        --k;
    owned->parent = newParent;
    newParent->children.insert(newParent->children.begin() + k, std::move(owned));
    endMoveRows();
}

TFeedNode* TFeedTreeModel::insertNode(const TFeedRow& row, TFeedNode* target, int mode) {
    // A null target appends the node to the root; otherwise the modes are those of moveNode.
    TFeedNode* parent = !target ? root_.get() : (mode == 1 || mode == 2) ? target->parent : target;
    int k = !target     ? int(parent->children.size())
            : mode == 1 ? target->row()
            : mode == 2 ? target->row() + 1
            : mode == 3 ? 0
                        : int(parent->children.size());
    auto n = NodeFromRow(row, parent);
    TFeedNode* raw = n.get();
    beginInsertRows(indexOf(parent), k, k);
    parent->children.insert(parent->children.begin() + k, std::move(n));
    // Only the new node is registered; NodeFromRow gives it no children.
    byId_.insert(raw->id, raw);
    endInsertRows();
    return raw;
}

void TFeedTreeModel::removeNode(TFeedNode* n) {
    if (!n || !n->parent)
        return;
    TFeedNode* parent = n->parent;
    const int r = n->row();
    beginRemoveRows(indexOf(parent), r, r);
    // Unindexed before the erase, because the erase frees the whole subtree.
    unindex(n);
    parent->children.erase(parent->children.begin() + r);
    endRemoveRows();
}

void TFeedTreeModel::removeChildren(TFeedNode* n) {
    if (!n || n->children.empty())
        return;
    // One notification covers all the children.
    beginRemoveRows(indexOf(n), 0, int(n->children.size()) - 1);
    for (auto& child : n->children)
        unindex(child.get());
    n->children.clear();
    endRemoveRows();
}

void TFeedTreeModel::nodeChanged(TFeedNode* n) {
    QModelIndex i = indexOf(n);
    if (i.isValid())
        emit dataChanged(i, i);
}

// An empty feedIds means every node. A null counts leaves counts and comment flags alone, and a
// negative image keeps the pictures. reloadTitle runs only for nodes flagged titleReload while the
// image is kImageFeed; if it returns nothing, the flag stays set.
void TFeedTreeModel::applyCounts(const std::vector<int>& feedIds, int image,
                                 const TFeedCounts* counts,
                                 const std::function<std::optional<QString>(int)>& reloadTitle) {
    const std::unordered_set<int> wanted(feedIds.begin(), feedIds.end());
    // A snapshot of the order, so the second pass can walk it bottom-up.
    const std::vector<TFeedNode*> nodes = preorder();
    for (TFeedNode* n : nodes) {
        if (!wanted.empty() && !wanted.count(n->id))
            continue;
        bool changed = false;
        if (n->titleReload && image == kImageFeed && reloadTitle) {
            if (std::optional<QString> title = reloadTitle(n->id)) {
                n->title = *title;
                n->titleReload = false;
                changed = true;
            }
        }
        if (counts) {
            // itemCount changes only when a total is present, and its change alone does not emit.
            // A missing unread entry counts as 0.
            if (auto it = counts->total.find(n->id); it != counts->total.end())
                n->itemCount = it->second;
            auto unread = counts->unread.find(n->id);
            int value = unread == counts->unread.end() ? 0 : unread->second;
            changed |= value != n->unreadCount;
            n->unreadCount = value;
        }
        // State pictures belong to feeds; a folder or special node keeps its own picture.
        if (image >= 0 && n->type == ntFeed && n->image != image) {
            n->image = image;
            changed = true;
        }
        if (counts) {
            bool comments = counts->unreadComments.count(n->id) > 0;
            if (comments != n->hasUnreadComments)
                changed = true;
            n->hasUnreadComments = comments;
            // Only the plain feed picture is swapped for the unread-comments one, so other state
            // pictures stay while comments are unread.
            if (comments && n->image == kImageFeed)
                n->image = kImageFeedUnreadComments;
            else if (!comments && n->image == kImageFeedUnreadComments)
                n->image = kImageFeed;
        }
        if (changed)
            nodeChanged(n);
    }
    // Folders from the deepest up: the sums of their children. Pre-order reversed visits every
    // child before its parent.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        TFeedNode* n = *it;
        // This pass covers every node with children, not only the wanted ones. Search-folder roots
        // and newsboxes keep their own counts.
        if (n->children.empty() || n->type == ntSearchFolders || n->type == ntNewsbox)
            continue;
        // Children with 3, 0 and 5 unread give the parent 8.
        int sum = 0;
        bool comments = false;
        for (const auto& child : n->children) {
            sum += child->unreadCount;
            comments = comments || child->hasUnreadComments;
        }
        bool changed = sum != n->unreadCount || comments != n->hasUnreadComments;
        n->unreadCount = sum;
        n->hasUnreadComments = comments;
        // Only folders change their picture from the sums, through itemCount and the comment flag.
        if (n->type == ntFolder) {
            int folderImage = FolderImage(*n);
            changed |= folderImage != n->image;
            n->image = folderImage;
        }
        if (changed)
            nodeChanged(n);
    }
}

void TFeedTreeModel::folderIds(const TFeedNode* folder, std::vector<int>& out) const {
    auto childIds = [&] {
        for (const auto& child : folder->children) {
            if (child->type == ntFeed)
                out.push_back(child->id);
            else if (child->isFolderLike())
                folderIds(child.get(), out);
        }
    };
    // Option 1 gives the folder's own id, option 2 gives the children's ids and then the folder's,
    // and option 0 gives its own id when it has items and otherwise the children's. Any other
    // value gives nothing. Child feeds add their ids, folder-like children recurse with their own
    // option, and other children are ignored.
    switch (folder->displayOption) {
    case 1:
        out.push_back(folder->id);
        break;
    case 2:
        childIds();
        out.push_back(folder->id);
        break;
    case 0:
        if (folder->itemCount > 0)
            out.push_back(folder->id);
        else
            childIds();
        break;
    default:
        break;
    }
}

std::vector<int> TFeedTreeModel::selectedFeedIds(const std::vector<TFeedNode*>& selection,
                                                 TFeedNode* focused, bool preferFocused) const {
    std::vector<int> ids;
    // When preferFocused is set, a focused node outside the selection wins, and only its ids are
    // returned.
    if (preferFocused && focused &&
        std::find(selection.begin(), selection.end(), focused) == selection.end()) {
        if (focused->isFolderLike())
            folderIds(focused, ids);
        else if (focused->type == ntFeed || focused->type == ntDeletedItems)
            ids.push_back(focused->id);
        return ids;
    }
    for (TFeedNode* n : selection) {
        if (n->isFolderLike()) {
            folderIds(n, ids);
        } else if (n->type == ntFeed || n->type == ntWeblogAccount) {
            ids.push_back(n->id);
        } else if (n->type == ntDeletedItems) {
            // Deleted items in the selection ends the walk and discards the ids gathered so far: a
            // selection of feed 5, then deleted items 2, gives just {2}.
            return {n->id};
        }
    }
    return ids;
}

} // namespace brontle
