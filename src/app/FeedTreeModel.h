#pragma once
// The feed tree's nodes and the Qt model over them. The nodes mirror the rows of table `Feed` in
// `LI` order; everything here works without a database or a window, so the pane's rules (captions,
// counts, images, which ids a selection lists) are testable on their own.
#include "store/BRFeeds.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace brontle {

// One row of the tree query.
struct TFeedRow {
    std::string title;
    std::string userTitle;
    int left = 0;
    int right = 0;
    int id = -1;
    bool expanded = false;
    TBRNodeType type = ntFeed;
    int displayOption = 0;
    std::string address;
    std::string description;
};

struct TFeedNode {
    QString title;
    QString userTitle;
    QString description;
    int id = -1;
    int itemCount = 0;
    int unreadCount = 0;
    int image = -1;
    TBRNodeType type = ntFeed;
    std::uint8_t displayOption = 0;
    std::string address;
    bool hasUnreadComments = false;
    bool titleReload = false;
    int left = 0;
    int right = 0;

    TFeedNode* parent = nullptr;
    std::vector<std::unique_ptr<TFeedNode>> children;

    int row() const;
    bool isFolderLike() const { return type == ntFolder || type == ntFeeds; }
};

// The caption: the user title when set and not the address itself, else the title.
QString NodeCaption(const TFeedNode& node);
// A feed's tooltip: its address and, while its refreshes fail, since when and why.
QString FeedToolTip(int feedId, const std::string& address);
// Image of a folder from its display option, own items and unread comments.
int FolderImage(const TFeedNode& node);
// The image a node gets by its type when loaded.
int ImageForType(const TFeedNode& node);

// Counts read from the item tables for UpdateCounts.
struct TFeedCounts {
    std::unordered_map<int, int> unread;    // items with status 0, by feed id
    std::unordered_set<int> unreadComments; // feeds with items of status 1
    std::unordered_map<int, int> total;     // all items, by feed id
};

class TFeedTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        UnreadCountRole,
        ImageRole,
        CountTextRole, // "(n)" when shown, else empty
    };
    static constexpr const char* kNodeMimeType = "application/x-brontle-feed-ids";
    static constexpr const char* kItemMimeType = "application/x-brontle-item-ids";

    explicit TFeedTreeModel(QObject* parent = nullptr);
    ~TFeedTreeModel() override;

    // Builds the tree from rows in LI order; returns the ids of nodes to show expanded.
    std::vector<int> load(const std::vector<TFeedRow>& rows);
    void clear();

    // --- Qt model ---
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // --- Nodes ---
    TFeedNode* root() const { return root_.get(); }
    TFeedNode* node(const QModelIndex& index) const;
    TFeedNode* nodeById(int id) const { return byId_.value(id, nullptr); }
    QModelIndex indexOf(const TFeedNode* node) const;
    TFeedNode* deletedItems() const { return special(ntDeletedItems); }
    TFeedNode* feedsFolder() const { return special(ntFeeds); }
    TFeedNode* searchFolders() const { return special(ntSearchFolders); }
    TFeedNode* weblogAccounts() const { return special(ntWeblogAccounts); }
    TFeedNode* itemsFolder() const { return special(ntItems); }
    TFeedNode* newsbox() const { return special(ntNewsbox); }
    // Deleted Items, Weblog Accounts, the reserved node, Items and Search Folders.
    bool isSpecial(const TFeedNode* node) const;
    // True when `node` lies inside `ancestor` (not equal to it).
    static bool isBelow(const TFeedNode* node, const TFeedNode* ancestor);
    // Every node in pre-order.
    std::vector<TFeedNode*> preorder() const;

    // Mirrors a nested-set move: mode 1 before, 2 after, 3 first child, 4 last child.
    void moveNode(TFeedNode* node, TFeedNode* target, int mode);
    // Adds a node for a new row (mirroring a store insert) at the given place.
    TFeedNode* insertNode(const TFeedRow& row, TFeedNode* target, int mode);
    void removeNode(TFeedNode* node);
    void removeChildren(TFeedNode* node);
    // Repaints one node.
    void nodeChanged(TFeedNode* node);

    // The counts step: applies counts (when given) and the image to the nodes whose ids are
    // listed (all when empty), then sums folders bottom-up. `reloadTitle` reads a title again for
    // nodes marked for it when the image is the plain feed image.
    void applyCounts(const std::vector<int>& feedIds, int image, const TFeedCounts* counts,
                     const std::function<std::optional<QString>(int)>& reloadTitle = {});

    // The ids whose items the list shows for a selection (in selection order) and focus.
    std::vector<int> selectedFeedIds(const std::vector<TFeedNode*>& selection, TFeedNode* focused,
                                     bool preferFocused) const;
    // The ids a folder lists by its display option.
    void folderIds(const TFeedNode* folder, std::vector<int>& out) const;

signals:
    // A caption was edited in place; the pane stores it.
    void renamed(brontle::TFeedNode* node, const QString& newTitle);

private:
    TFeedNode* special(TBRNodeType type) const {
        return specials_.value(NodeTypeCode(type), nullptr);
    }
    void index(TFeedNode* node);
    void unindex(TFeedNode* node);

    std::unique_ptr<TFeedNode> root_;
    QHash<int, TFeedNode*> byId_;
    QHash<int, TFeedNode*> specials_; // by node type code
};

} // namespace brontle
