/*
 * Keeps the feed tree as nested sets in the Feed table: each node has a left index LI and a right
 * index RI, and its descendants are exactly the rows whose indices lie strictly between them.
 * Reads walk the rows in LI order. Writes open a Transaction and shift whole index ranges with
 * single UPDATEs. Adding stores a node past every existing index and then moves it into place.
 * After nodes enter or leave Deleted Items, UpdateDeletedFlags resets IsDeleted from containment.
 */
#include "store/BRTree.h"

#include <algorithm>
#include <limits>

namespace brontle {

namespace {

// Expects the columns Id, Type, LI and RI in that order, as every SELECT handed to it lists them.
TBRNodeBounds BoundsFrom(Statement& q) {
    TBRNodeBounds b;
    b.id = static_cast<int>(q.Int(0));
    b.type = NodeTypeOfCode(q.Int(1));
    b.leftIndex = static_cast<int>(q.Int(2));
    b.rightIndex = static_cast<int>(q.Int(3));
    return b;
}

// Throws ETreeError for an unknown id, so the callers that use it stop before any write of theirs.
TBRNodeBounds RequireNode(int id, Connection& c) {
    auto node = ReadNodeBounds(id, c);
    if (!node)
        throw ETreeError("There is no node with id " + std::to_string(id) + ".");
    return *node;
}

// One past the largest RI, with an empty result counting as 0, so the first node gets index 1. An
// index from here lies outside every existing node.
int NextFreeIndex(Connection& c) {
    return static_cast<int>(c.QueryInt("SELECT MAX(RI) FROM Feed").value_or(0)) + 1;
}

// The new left index of a node placed by `mode` relative to the target.
int PositionFor(int mode, const TBRNodeBounds& target) {
    // Example: for a target at 4..9, before gives 4, after gives 10, first child gives 5 and last
    // child gives 9. These are positions in the numbering as it is before the node leaves its old
    // place.
    switch (mode) {
    case amBefore:
        return target.leftIndex;
    case amAfter:
        return target.rightIndex + 1;
    case amFirstChild:
        return target.leftIndex + 1;
    case amLastChild:
        return target.rightIndex;
    default:
        throw ETreeError("Unknown attach mode " + std::to_string(mode) + ".");
    }
}

} // namespace

std::optional<TBRNodeBounds> ReadNodeBounds(int id, Connection& c) {
    Statement q = c.Cached("SELECT Id, Type, LI, RI FROM Feed WHERE Id = :Id");
    q.Bind("Id", id);
    if (!q.Step())
        return std::nullopt;
    return BoundsFrom(q);
}

// When several rows share a type, the one with the smallest LI is returned: the outermost,
// earliest in document order.
std::optional<TBRNodeBounds> FindNodeOfType(TBRNodeType type, Connection& c) {
    Statement q = c.Cached("SELECT Id, Type, LI, RI FROM Feed WHERE Type = :Type ORDER BY LI");
    q.Bind("Type", type);
    if (!q.Step())
        return std::nullopt;
    return BoundsFrom(q);
}

// Needs no parent column. For a node 5..6 inside 4..9 inside 1..14, both ancestors match LI < 5
// and RI > 6, and ordering by LI descending picks 4..9. A top-level node has no parent.
std::optional<TBRNodeBounds> ParentOf(int id, Connection& c) {
    auto node = ReadNodeBounds(id, c);
    if (!node)
        return std::nullopt;
    // The ancestors are the rows around the node; the nearest one starts last.
    Statement q = c.Cached("SELECT Id, Type, LI, RI FROM Feed WHERE LI < :L AND RI > :R "
                           "ORDER BY LI DESC LIMIT 1");
    q.Bind("L", node->leftIndex).Bind("R", node->rightIndex);
    if (!q.Step())
        return std::nullopt;
    return BoundsFrom(q);
}

// Builds the rows in document order with their depth and the position of their parent in the
// vector. `open` is the chain of rows whose range holds the current row; a row whose RI lies
// before the current LI has ended and is popped. Example: after 1..14 and 2..3, the row 4..5 pops
// 2..3 and gets depth 1 with parent 1..14.
std::vector<TBRTreeRow> LoadTreeRows(Connection& c) {
    Statement q = c.Cached("SELECT Title, UserEditedTitle, LI, RI, Id, FolderExpand, Type, "
                           "FolderDisplayOption, Uri, Description FROM Feed ORDER BY LI");
    std::vector<TBRTreeRow> all;
    std::vector<size_t> open; // indices of the rows whose range we are inside
    while (q.Step()) {
        TBRTreeRow row;
        row.title = q.Text(0);
        row.userEditedTitle = q.Text(1);
        row.leftIndex = static_cast<int>(q.Int(2));
        row.rightIndex = static_cast<int>(q.Int(3));
        row.id = static_cast<int>(q.Int(4));
        row.expanded = q.Int(5) != 0;
        row.type = NodeTypeOfCode(q.Int(6));
        row.displayOption = static_cast<int>(q.Int(7));
        row.uri = q.Text(8);
        row.description = q.Text(9);
        while (!open.empty() && all[open.back()].rightIndex < row.leftIndex)
            open.pop_back();
        row.depth = static_cast<int>(open.size());
        row.parentIndex = open.empty() ? -1 : static_cast<int>(open.back());
        all.push_back(std::move(row));
        open.push_back(all.size() - 1);
    }
    // Drop the reserved rows; their children hang on the reserved row's parent.
    std::vector<TBRTreeRow> rows;
    std::vector<int> newIndex(all.size(), -1);
    // Parents come earlier in LI order, so newIndex already holds the kept parent's new position.
    // Each reserved ancestor that is skipped lowers the depth by one.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].type == ntReserved)
            continue;
        int parent = all[i].parentIndex;
        int depthLoss = 0;
        while (parent >= 0 && all[static_cast<size_t>(parent)].type == ntReserved) {
            parent = all[static_cast<size_t>(parent)].parentIndex;
            ++depthLoss;
        }
        TBRTreeRow row = std::move(all[i]);
        row.depth -= depthLoss;
        row.parentIndex = parent >= 0 ? newIndex[static_cast<size_t>(parent)] : -1;
        newIndex[i] = static_cast<int>(rows.size());
        // hasChildren is set only through kept rows, so a folder whose only children are reserved
        // rows with no children of their own shows none.
        if (row.parentIndex >= 0)
            rows[static_cast<size_t>(row.parentIndex)].hasChildren = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Returns false without writing when a row of Type 2 already exists. It also returns false when
// any statement throws, and then the Transaction is never committed.
bool CreateDefaultTree(Connection& c) {
    try {
        Transaction transaction(c);
        if (c.QueryInt("SELECT Id FROM Feed WHERE Type = 2")) {
            transaction.Commit();
            return false;
        }
        int a = NextFreeIndex(c);
        Statement insert = c.Prepare("INSERT INTO Feed (Title, Type, LI, RI, FolderExpand) "
                                     "VALUES (:Title, :Type, :LI, :RI, :FolderExpand)");
        struct Special {
            const char* title;
            TBRNodeType type;
            int left;
            int right;
            bool expanded;
        };
        // a+9 to a+12 stay free inside the root.
        const Special specials[] = {{"Newsbox", ntNewsbox, a, a + 13, true},
                                    {"Deleted Items", ntDeletedItems, a + 1, a + 2, false},
                                    {"Feeds", ntFeeds, a + 3, a + 4, false},
                                    {"Search Folders", ntSearchFolders, a + 5, a + 6, false},
                                    {"Items", ntItems, a + 7, a + 8, false}};
        // With a = 1: Newsbox takes 1..14 and holds Deleted Items 2..3, Feeds 4..5, Search Folders
        // 6..7 and Items 8..9, all past every existing index.
        for (const auto& s : specials) {
            insert.Reset();
            insert.Bind("Title", s.title)
                .Bind("Type", s.type)
                .Bind("LI", s.left)
                .Bind("RI", s.right)
                .Bind("FolderExpand", s.expanded)
                .Execute();
        }
        transaction.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Chooses the place from the focused node. A focused search folder counts as the Search Folders
// container unless another search folder is being added. Newsbox, Deleted Items, weblog account
// nodes, Search Folders and reserved nodes send the new node to the first child of Feeds, or
// nowhere when there is no Feeds node. Folders, Feeds and Items take it as their first child, and
// any other node gets it right after itself.
std::optional<TBRPlacement> PlaceNewNode(int focusedId, TBRNodeType focusedType,
                                         std::optional<int> feedsId, TBRNodeType newType) {
    if (focusedType == ntSearchFolder && newType != ntSearchFolder)
        focusedType = ntSearchFolders;
    switch (focusedType) {
    case ntNewsbox: // next to the root would be outside the tree
    case ntDeletedItems:
    case ntWeblogAccounts:
    case ntWeblogAccount: // next to an account would be inside "Weblog Accounts"
    case ntSearchFolders:
    case ntReserved:
        if (!feedsId)
            return std::nullopt;
        return TBRPlacement{*feedsId, amFirstChild};
    case ntFolder:
    case ntFeeds:
    case ntItems:
        return TBRPlacement{focusedId, amFirstChild};
    default:
        return TBRPlacement{focusedId, amAfter};
    }
}

// Returns nullptr for an address made only of blanks, tabs and line breaks. When makeNode is empty
// or returns null, a plain TBRFeed is used. Authentication is marked only when a user name or a
// password was given.
std::unique_ptr<TBRFeed> MakeNewNode(const std::string& address, TBRNodeType type,
                                     const std::string& password, const std::string& userName,
                                     const std::string& displayTitle,
                                     const std::function<std::unique_ptr<TBRFeed>()>& makeNode) {
    if (address.find_first_not_of(" \t\r\n") == std::string::npos)
        return nullptr;
    std::unique_ptr<TBRFeed> node = makeNode ? makeNode() : nullptr;
    if (!node)
        node = std::make_unique<TBRFeed>();
    node->isNew = true;
    node->uri = address;
    node->title = address;
    if (type == ntSearchFolder)
        node->description = address;
    node->userEditedTitle = displayTitle;
    node->type = type;
    if (!userName.empty() || !password.empty()) {
        node->requiresAuthentication = true;
        node->userName = userName;
        node->password = password;
    }
    return node;
}

// Stores the node first as a new top-level node past every existing index, which needs no other
// row to move, and then moves it into place. All of this runs inside one outer Transaction.
std::unique_ptr<TBRFeed> AddNode(const std::string& address, TBRNodeType type,
                                 const std::string& password, const std::string& userName,
                                 const std::string& displayTitle, const TAddNodeOptions& options,
                                 Connection& c) {
    std::unique_ptr<TBRFeed> node =
        MakeNewNode(address, type, password, userName, displayTitle, options.makeNode);
    if (!node)
        return nullptr;

    Transaction transaction(c);
    auto insert = [&] {
        RefreshCache(c);
        node->leftIndex = NextFreeIndex(c); // a new last top-level node, outside the root
        node->rightIndex = node->leftIndex + 1;
        Transaction attempt(c);
        if (!node->Save(&c))
            throw EDatabaseError("The new node could not be stored.");
        attempt.Commit();
    };
    // A failed first attempt is retried once with isNew set again and a fresh index. A second
    // failure propagates, and the outer Transaction is not committed.
    try {
        insert();
    } catch (const std::exception&) {
        node->isNew = true;
        insert();
    }

    std::optional<TBRPlacement> placement;
    // An explicit target takes the node as its last child. Otherwise the focused node decides
    // through PlaceNewNode, or the first row by LI other than the new one when nothing usable has
    // focus.
    if (options.targetNodeId >= 0) {
        placement = TBRPlacement{options.targetNodeId, amLastChild};
    } else {
        std::optional<TBRNodeBounds> focused;
        if (options.focusedNodeId >= 0)
            focused = ReadNodeBounds(options.focusedNodeId, c);
        if (!focused) {
            Statement first = c.Cached("SELECT Id, Type, LI, RI FROM Feed WHERE Id <> :Id "
                                       "ORDER BY LI LIMIT 1");
            first.Bind("Id", node->id);
            if (first.Step())
                focused = BoundsFrom(first);
        }
        if (focused) {
            auto feeds = FindNodeOfType(ntFeeds, c);
            placement = PlaceNewNode(focused->id, focused->type,
                                     feeds ? std::optional<int>(feeds->id) : std::nullopt,
                                     node->type);
        }
    }
    // Without a placement, the node stays where the insert put it, after every other node.
    if (placement)
        MoveNodeOrThrow(node->id, placement->targetId, placement->mode, c);
    // A node placed inside "Deleted Items" (next to a deleted feed) is deleted as well.
    UpdateDeletedFlags(c);
    transaction.Commit();

    RefreshCache(c);
    // The move shifted the node's indices in the table, so the object reads them back.
    if (auto bounds = ReadNodeBounds(node->id, c)) {
        node->leftIndex = bounds->leftIndex;
        node->rightIndex = bounds->rightIndex;
    }
    // Only feeds are queued for a refresh, and only when a callback was given.
    if (type == ntFeed && options.queueRefresh)
        options.queueRefresh(node->id);
    return node;
}

namespace {

// The nodes of a forest in document order (a node before its children), each with the index its
// right end gets relative to the first new left index; left ends are numbered on the way down,
// right ends on the way up, so the forest fills its range without a gap.
struct TPlacedNode {
    TBRFeed* node;
    int left;
    int right;
};

// Numbers a forest with one counter shared by left and right ends, using an explicit stack instead
// of recursion. Example: [A[B], C] gives A 0..3, B 1..2 and C 4..5, six numbers for three nodes.
// The top level has no owner, so finishing it assigns no right index.
std::vector<TPlacedNode> NumberForest(std::vector<TBRNewNode>& forest) {
    std::vector<TPlacedNode> placed;
    struct Level {
        std::vector<TBRNewNode>* nodes;
        size_t next;
        size_t owner; // index in `placed` of the node these are the children of
    };
    constexpr size_t kNone = static_cast<size_t>(-1);
    // Past this many nodes twice the count no longer fits the indices.
    constexpr size_t kMaxNodes = static_cast<size_t>(std::numeric_limits<int>::max() / 4);
    std::vector<Level> levels{{&forest, 0, kNone}};
    int counter = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.nodes->size()) {
            if (level.owner != kNone)
                placed[level.owner].right = counter++;
            levels.pop_back();
            continue;
        }
        TBRNewNode& entry = (*level.nodes)[level.next++];
        if (!entry.node)
            throw ETreeError("A new node of the subtree has no object to store.");
        if (placed.size() >= kMaxNodes)
            throw ETreeError("The subtree has too many nodes.");
        placed.push_back({entry.node.get(), counter++, 0});
        // push_back may reallocate `levels`, which would leave the reference `level` dangling
        // after this line.
        levels.push_back({&entry.children, 0, placed.size() - 1}); // `level` is not used again
    }
    return placed;
}

} // namespace

// Numbering runs before the Transaction, so a forest with a node that has no object, or with too
// many nodes, throws before anything is read or written. The new nodes become the parent's last
// children.
std::vector<int> AddSubtree(int parentId, std::vector<TBRNewNode>& forest, Connection& c) {
    std::vector<TPlacedNode> placed = NumberForest(forest);
    RefreshCache(c);
    Transaction transaction(c);
    const TBRNodeBounds parent = RequireNode(parentId, c);
    std::vector<int> ids;
    if (placed.empty()) {
        transaction.Commit();
        return ids;
    }
    // Example: a parent at 4..9 and two new nodes give a width of 4. The parent becomes 4..13 and
    // the new rows take 9..12.
    const int pos = parent.rightIndex; // the first index of the parent's last-child place
    const int width = static_cast<int>(placed.size()) * 2;

    // Containment does not change when room is made, so this holds for the new rows too.
    bool deleted = false;
    if (auto d = FindNodeOfType(ntDeletedItems, c))
        deleted = parent.id == d->id ||
                  (d->leftIndex < parent.leftIndex && parent.rightIndex < d->rightIndex);

    // Every row that has an index at or past pos has its right index there too.
    c.Cached("UPDATE Feed SET LI = CASE WHEN LI >= :Pos THEN LI + :W ELSE LI END, RI = RI + :W "
             "WHERE RI >= :Pos")
        .Bind("Pos", pos)
        .Bind("W", width)
        .Execute();

    ids.reserve(placed.size());
    try {
        for (TPlacedNode& p : placed) {
            p.node->isNew = true;
            p.node->leftIndex = pos + p.left;
            p.node->rightIndex = pos + p.right;
            p.node->isDeleted = deleted;
            if (!p.node->Save(&c))
                throw EDatabaseError("The new node could not be stored.");
            ids.push_back(p.node->id);
        }
        // The range made free above now holds the new rows and nothing else.
        if (deleted)
            c.Cached("UPDATE Feed SET IsDeleted = True WHERE LI BETWEEN :First AND :Last")
                .Bind("First", pos)
                .Bind("Last", pos + width - 1)
                .Execute();
        transaction.Commit();
    } catch (...) {
        // The rows are gone with the rollback; the objects are new again.
        for (TPlacedNode& p : placed) {
            // Clearing the ids and setting isNew again lets a later call save the same objects
            // anew.
            p.node->isNew = true;
            p.node->id = -1;
        }
        throw;
    }
    return ids;
}

// Moves a subtree by renumbering only the rows between its old and its new place. Returns false
// without committing when the target is the node itself or lies inside it, or when the node
// already sits at that position. Throws for an unknown id or mode.
bool MoveNodeOrThrow(int nodeId, int targetId, int mode, Connection& c) {
    RefreshCache(c);
    Transaction transaction(c);
    TBRNodeBounds node = RequireNode(nodeId, c);
    TBRNodeBounds target = RequireNode(targetId, c);
    const int L = node.leftIndex, R = node.rightIndex;
    const int tL = target.leftIndex, tR = target.rightIndex;
    if ((L == tL && R == tR) || (L < tL && tR < R))
        return false; // onto itself or into its own subtree
    const int pos = PositionFor(mode, target);
    const int width = R - L + 1;
    // Any pos from L to R+1 leaves the order as it is; for example, placing a node after its
    // previous sibling gives pos = L.
    if (pos >= L && pos <= R + 1)
        return false; // already in that place

    // One pass over the rows between the old and the new place: the subtree shifts to pos, the
    // rows it passes shift by its width the other way, everything else stays.
    int lo, hi, shiftSubtree, shiftOthers, first, last;
    // Moving right: with siblings A 2..3, B 4..5 and C 6..7, placing A after C gives pos 8. Rows
    // 4..7 shift by -2 and A by 8-1-3 = 4, giving B 2..3, C 4..5, A 6..7. Moving left, placing C
    // before A gives pos 2: rows 2..5 shift by +2 and C by 2-6 = -4.
    if (pos > R) {
        lo = R + 1;
        hi = pos - 1;
        shiftOthers = -width;
        shiftSubtree = pos - 1 - R;
        first = L;
        last = pos - 1;
    } else {
        lo = pos;
        hi = L - 1;
        shiftOthers = width;
        shiftSubtree = pos - L;
        first = pos;
        last = R;
    }
    // The WHERE limits the update to rows with an end in First..Last. Ancestors that enclose both
    // places keep their indices, because the total width does not change.
    Statement move = c.Cached("UPDATE Feed SET "
                              "LI = CASE WHEN LI BETWEEN :L AND :R THEN LI + :Sub "
                              "WHEN LI BETWEEN :Lo AND :Hi THEN LI + :Other ELSE LI END, "
                              "RI = CASE WHEN RI BETWEEN :L AND :R THEN RI + :Sub "
                              "WHEN RI BETWEEN :Lo AND :Hi THEN RI + :Other ELSE RI END "
                              "WHERE LI BETWEEN :First AND :Last OR RI BETWEEN :First AND :Last");
    move.Bind("L", L)
        .Bind("R", R)
        .Bind("Sub", shiftSubtree)
        .Bind("Lo", lo)
        .Bind("Hi", hi)
        .Bind("Other", shiftOthers)
        .Bind("First", first)
        .Bind("Last", last)
        .Execute();
    transaction.Commit();
    return true;
}

// Every exception from the move becomes false, so a caller cannot tell an error from a refused
// move.
bool MoveNode(int nodeId, int targetId, int mode, Connection& c) {
    try {
        return MoveNodeOrThrow(nodeId, targetId, mode, c);
    } catch (const std::exception&) {
        return false;
    }
}

std::string PermanentDeleteQuestion(const std::string& displayTitle, TBRNodeType type) {
    return "Are you sure you want to permanently delete all the items and feeds in the \"" +
           displayTitle + "\" " + (type == ntFolder ? "folder" : "feed") + "?";
}

// Checks that every id exists before changing anything, so an unknown id throws with nothing done.
// A special node is skipped, and a direct child of Deleted Items is offered for permanent
// deletion. Any other node is moved there as first child. A declined question or a failed move
// leaves the node Kept. Without a Deleted Items node, the result is empty.
std::vector<TDeleteOutcome> DeleteNodes(const std::vector<int>& ids, const DeleteQuestion& ask,
                                        Connection& c) {
    std::vector<TDeleteOutcome> outcomes;
    auto deletedItems = FindNodeOfType(ntDeletedItems, c);
    if (!deletedItems)
        return outcomes;
    for (int id : ids)
        RequireNode(id, c);

    for (int id : ids) {
        TDeleteOutcome outcome{id, TDeleteAction::Kept};
        auto node = ReadNodeBounds(id, c);
        auto parent = ParentOf(id, c);
        if (node && IsSpecialNode(node->type)) {
            outcome.action = TDeleteAction::Skipped;
        } else if (node && parent && parent->id == deletedItems->id) {
            Statement q = c.Cached("SELECT Title, UserEditedTitle FROM Feed WHERE Id = :Id");
            q.Bind("Id", id);
            q.Step();
            // The user-edited title is shown whenever it is not empty.
            std::string shown = q.Text(1).empty() ? q.Text(0) : q.Text(1);
            q.Reset();
            if (ask && ask(PermanentDeleteQuestion(shown, node->type))) {
                DeleteSubtree(id, c);
                outcome.action = TDeleteAction::DeletedPermanently;
            }
        } else if (node && MoveNode(id, deletedItems->id, amFirstChild, c)) {
            outcome.action = TDeleteAction::MovedToDeletedItems;
        }
        outcomes.push_back(outcome);
    }
    UpdateDeletedFlags(c);
    return outcomes;
}

// Removes the items of every feed in the node's range, then the rows, then closes the gap. Rows
// after the range lose the width on both ends, while ancestors lose it only on RI, since their LI
// lies before L.
void DeleteSubtree(int id, Connection& c) {
    Transaction transaction(c);
    TBRNodeBounds node = RequireNode(id, c);
    const int L = node.leftIndex, R = node.rightIndex, width = R - L + 1;
    c.Cached("DELETE FROM FeedItem WHERE FeedId IN (SELECT Id FROM Feed WHERE LI >= :L AND "
             "RI <= :R)")
        .Bind("L", L)
        .Bind("R", R)
        .Execute();
    c.Cached("DELETE FROM Feed WHERE LI >= :L AND RI <= :R").Bind("L", L).Bind("R", R).Execute();
    c.Cached("UPDATE Feed SET LI = LI - :W WHERE LI > :R").Bind("W", width).Bind("R", R).Execute();
    c.Cached("UPDATE Feed SET RI = RI - :W WHERE RI > :R").Bind("W", width).Bind("R", R).Execute();
    transaction.Commit();
}

// Marks the items of the folder and of everything in it as removed instead of deleting them,
// deletes the descendant rows and shrinks the folder to LI..LI+1. Other rows keep their indices,
// so the rest of the old range stays unused.
void EmptyFolder(int id, Connection& c) {
    Transaction transaction(c);
    TBRNodeBounds node = RequireNode(id, c);
    const int L = node.leftIndex, R = node.rightIndex;
    c.Cached("UPDATE FeedItem SET IsRemoved = True WHERE FeedId IN (SELECT Id FROM Feed WHERE "
             "LI >= :L AND RI <= :R)")
        .Bind("L", L)
        .Bind("R", R)
        .Execute();
    c.Cached("DELETE FROM Feed WHERE LI > :L AND RI < :R").Bind("L", L).Bind("R", R).Execute();
    c.Cached("UPDATE Feed SET RI = LI + 1 WHERE Id = :Id").Bind("Id", id).Execute();
    transaction.Commit();
}

// Rows strictly inside Deleted Items get IsDeleted true and rows outside its range get false,
// while the Deleted Items row itself keeps its flag. IS NOT also matches rows whose flag is NULL.
void UpdateDeletedFlags(Connection& c) {
    auto deletedItems = FindNodeOfType(ntDeletedItems, c);
    if (!deletedItems)
        return;
    Transaction transaction(c);
    // Only rows whose flag changes are written.
    c.Cached("UPDATE Feed SET IsDeleted = True WHERE LI > :L AND RI < :R AND IsDeleted IS NOT 1")
        .Bind("L", deletedItems->leftIndex)
        .Bind("R", deletedItems->rightIndex)
        .Execute();
    c.Cached("UPDATE Feed SET IsDeleted = False WHERE LI NOT BETWEEN :L AND :R AND "
             "IsDeleted IS NOT 0")
        .Bind("L", deletedItems->leftIndex)
        .Bind("R", deletedItems->rightIndex)
        .Execute();
    transaction.Commit();
}

void SetFolderExpanded(int id, bool expanded, Connection& c) {
    c.Cached("UPDATE Feed SET FolderExpand = :Expanded WHERE Id = :Id")
        .Bind("Expanded", expanded)
        .Bind("Id", id)
        .Execute();
}

// Maps each FeedId to the count of its items with the given status that are neither archived nor
// removed. Rows with a NULL FeedId are skipped, and feeds with no such items are absent from the
// map.
std::map<int, int> ReadStatusCounts(int status, Connection& c) {
    Statement q = c.StoredQuery("procSelectFeedItemCountAll");
    q.Bind("prmFeedItemStatus", status);
    std::map<int, int> counts;
    while (q.Step())
        if (!q.IsNull(0))
            counts[static_cast<int>(q.Int(0))] = static_cast<int>(q.Int(1));
    return counts;
}

// Walks the rows backwards; document order puts children after their parent, so each parent's
// child sum is complete when reached. A node with children shows the sum of its children and
// ignores its own count, except Search Folders, which keeps its own. A leaf shows its own count,
// or 0 when it has none. Example: a folder with feeds of 3 and 5 shows 8.
std::vector<int> TreeUnreadTotals(const std::vector<TBRTreeRow>& rows,
                                  const std::map<int, int>& ownCounts) {
    std::vector<int> totals(rows.size(), 0);
    std::vector<int> childSums(rows.size(), 0);
    for (size_t k = rows.size(); k-- > 0;) {
        const TBRTreeRow& row = rows[k];
        auto own = ownCounts.find(row.id);
        int ownCount = own == ownCounts.end() ? 0 : own->second;
        totals[k] = row.hasChildren && row.type != ntSearchFolders ? childSums[k] : ownCount;
        if (row.parentIndex >= 0)
            childSums[static_cast<size_t>(row.parentIndex)] += totals[k];
    }
    return totals;
}

} // namespace brontle
