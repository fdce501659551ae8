#pragma once
// The tree of folders and feeds: the rows of table Feed arranged as a nested set.
//
// Each row carries a left index LI and a right index RI with LI < RI, all values distinct; row B
// lies inside row A exactly when A.LI < B.LI and B.RI < A.RI, its parent is the nearest such A,
// and siblings are ordered by LI. Numbers may be free (gaps): a node is empty when no row lies
// inside it, never because RI = LI + 1. Every operation here keeps these rules.
//
// The operations run on the given connection (this thread's by default) and each keeps its own
// transaction (a savepoint inside a caller's transaction).
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// A tree operation that cannot be done (an unknown node, a special folder...).
struct ETreeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kEmptyDeletedItemsQuestion =
    "Are you sure you want to permanently delete all items and feeds in the \"Deleted Items\" "
    "folder?";

// One node as the tree view loads it, with its place in the tree.
struct TBRTreeRow {
    int id = -1;
    std::string title;
    std::string userEditedTitle;
    int leftIndex = 0;
    int rightIndex = 0;
    bool expanded = false;
    TBRNodeType type = ntFeed;
    int displayOption = 0;
    std::string uri;
    std::string description;
    int depth = 0;        // 0 for top-level rows
    int parentIndex = -1; // index of the parent in the loaded list, -1 at the top
    bool hasChildren = false;

    const std::string& DisplayTitle() const {
        return userEditedTitle.empty() ? title : userEditedTitle;
    }
};

// Id, type and indices of one row.
struct TBRNodeBounds {
    int id = -1;
    TBRNodeType type = ntFeed;
    int leftIndex = 0;
    int rightIndex = 0;
};

// Every row in tree order (LI), the reserved type left out.
std::vector<TBRTreeRow> LoadTreeRows(Connection& connection = SharedConnection());

std::optional<TBRNodeBounds> ReadNodeBounds(int id, Connection& connection = SharedConnection());
// The first row of that type in tree order ("SELECT Id, LI, RI FROM Feed WHERE Type = ").
std::optional<TBRNodeBounds> FindNodeOfType(TBRNodeType type,
                                            Connection& connection = SharedConnection());
// The parent row of a node, or nothing for a top-level row or an unknown id.
std::optional<TBRNodeBounds> ParentOf(int id, Connection& connection = SharedConnection());

// Makes the root "Newsbox" with "Deleted Items", "Feeds", "Search Folders" and "Items" after the
// last row, unless a root exists. True when the tree was made; false (rolled back) on errors.
bool CreateDefaultTree(Connection& connection = SharedConnection());

// Where AddNode puts a new node when no target is given, by the focused node: into "Feeds" as
// its first child when the focused node is the root or a special folder that takes no
// subscriptions; first child of a folder, "Feeds" or "Items"; otherwise right after the focused
// node. Nothing when "Feeds" is needed but missing.
struct TBRPlacement {
    int targetId = -1;
    int mode = amLastChild;
};
// A weblog account and Search Folders hold no feeds or folders: with one of them focused, a new
// feed or folder goes to the top of "Feeds" (a new search folder still goes after a focused
// search folder).
std::optional<TBRPlacement> PlaceNewNode(int focusedId, TBRNodeType focusedType,
                                         std::optional<int> feedsId,
                                         TBRNodeType newType = ntFeed);

struct TAddNodeOptions {
    int targetNodeId = -1;  // given: the new node becomes its last child
    int focusedNodeId = -1; // the tree's focused node; -1: the first node
    // Makes the object for the new node (a weblog account's own class); default TBRFeed.
    std::function<std::unique_ptr<TBRFeed>()> makeNode;
    // Asked to refresh a new feed at once.
    std::function<void(int feedId)> queueRefresh;
};

// Stores a new node and places it. Nothing for an address that is blank. The address is the
// title too (and a search folder's query); a user name or password marks the node as needing
// authentication. The insert is tried once more when it fails; the whole addition is one
// transaction, so a failure leaves no stray row. A node that lands inside "Deleted Items" is
// flagged deleted. The node returned carries its final indices.
std::unique_ptr<TBRFeed> AddNode(const std::string& address, TBRNodeType type,
                                 const std::string& password, const std::string& userName,
                                 const std::string& displayTitle,
                                 const TAddNodeOptions& options = {},
                                 Connection& connection = SharedConnection());

// The object AddNode stores for these values, not yet placed: marked new, the address as title
// and address (and a search folder's query), the display title as the user-edited title, and a
// user name or password marking it as needing authentication. Nothing for a blank address.
// `makeNode` makes the object (a weblog account's own class); default TBRFeed.
std::unique_ptr<TBRFeed>
MakeNewNode(const std::string& address, TBRNodeType type, const std::string& password,
            const std::string& userName, const std::string& displayTitle,
            const std::function<std::unique_ptr<TBRFeed>()>& makeNode = {});

// One node of a forest of new nodes for AddSubtree, with the nodes to go inside it.
struct TBRNewNode {
    std::unique_ptr<TBRFeed> node;
    std::vector<TBRNewNode> children;
};

// Stores a whole forest of new nodes as the last children of `parentId`, keeping the forest's
// nesting and order. Room is made once for all of them (everything from the parent's right index
// on shifts by twice the number of nodes) and the rows are inserted with their final indices, so
// the cost does not grow with the nodes already added. The new rows are flagged deleted exactly
// when the parent is "Deleted Items" or lies inside it; no other row's flag is touched. Runs in a
// savepoint of the caller's transaction (a transaction of its own without one): any failure
// raises and leaves the table as it was. Each object gets its id and indices; the new ids come
// back in document order (a node before its children). Nothing is queued for refresh: the caller
// does that once its transaction is committed. A node object that carries items has them saved
// too; the caller then holds ItemInsertLock() around its transaction. Throws ETreeError, before
// any change, for an unknown parent or a forest entry without an object.
std::vector<int> AddSubtree(int parentId, std::vector<TBRNewNode>& forest,
                            Connection& connection = SharedConnection());

// Moves a node with its subtree to the place `mode` (TBRAttachMode) names relative to the
// target, in one statement inside one transaction. Nothing changes when the target is the node
// itself or lies inside it, or when the node is there already. Returns true when rows moved;
// false when nothing was to be done or on any error (rolled back, not raised).
bool MoveNode(int nodeId, int targetId, int mode, Connection& connection = SharedConnection());
// The same, raising ETreeError for unknown nodes or modes and the engine's errors.
bool MoveNodeOrThrow(int nodeId, int targetId, int mode,
                     Connection& connection = SharedConnection());

enum class TDeleteAction {
    MovedToDeletedItems, // now the first child of "Deleted Items"
    DeletedPermanently,  // it was a direct child of "Deleted Items" and the question said yes
    Kept,                // the question said no, or the move failed
    Skipped,             // a special folder, which is never deleted
};
struct TDeleteOutcome {
    int id = -1;
    TDeleteAction action = TDeleteAction::Kept;
};
// Asked before a permanent deletion; true means yes.
using DeleteQuestion = std::function<bool(const std::string& question)>;

// The question asked before a direct child of "Deleted Items" is deleted for good.
std::string PermanentDeleteQuestion(const std::string& displayTitle, TBRNodeType type);

// Deletes the nodes in turn: a direct child of "Deleted Items" for good after the question, any
// other node by moving it to be the first child of "Deleted Items"; then renews the deleted
// flags. Without a "Deleted Items" folder nothing happens. Throws ETreeError before changing
// anything when an id is unknown.
std::vector<TDeleteOutcome> DeleteNodes(const std::vector<int>& ids, const DeleteQuestion& ask,
                                        Connection& connection = SharedConnection());

// Deletes a node and everything inside it for good (items, comments, enclosures and weblog rows
// go with them) and closes the range it occupied.
void DeleteSubtree(int id, Connection& connection = SharedConnection());

// Deletes every node inside a folder for good, keeps the items stored under the folder itself as
// removed items (so their feeds do not fetch them again), and leaves the folder with
// RI = LI + 1; no other row's indices change.
void EmptyFolder(int id, Connection& connection = SharedConnection());

// IsDeleted = true exactly for the rows inside "Deleted Items".
void UpdateDeletedFlags(Connection& connection = SharedConnection());

void SetFolderExpanded(int id, bool expanded, Connection& connection = SharedConnection());

// Item counts by feed id for one item status (listed items only); feeds without items are
// missing from the map.
std::map<int, int> ReadStatusCounts(int status, Connection& connection = SharedConnection());

// The unread figure the tree shows for each loaded row: a node with children shows the sum of
// its children's figures ("Search Folders" keeps its own), any other node its own count.
std::vector<int> TreeUnreadTotals(const std::vector<TBRTreeRow>& rows,
                                  const std::map<int, int>& ownCounts);

} // namespace brontle
