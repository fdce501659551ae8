/*
 * Applies the stored rules to items in the database, and previews a single rule without changing
 * anything. ForEachItem runs one query over the listed items, optionally within a node's subtree,
 * and builds a TRuleSubject for each row. It hands each one to a visitor, which can stop the query
 * by returning false. RunRules judges every item with the whole rule set, counts changes per rule,
 * and writes the collected changes in one transaction once the reading is done. PreviewRule
 * matches one rule against the newest items.
 */
#include "rules/BRRuleRun.h"

#include "rules/BRRuleEngine.h"
#include "rules/BRRuleScope.h"
#include "rules/BRRuleStore.h"
#include "store/BRFeedItems.h"
#include "store/BRItemOps.h"
#include "store/BRTree.h"

#include <stdexcept>

namespace brontle {

namespace {

// The listed items with what the conditions look at; "Deleted Items" and weblog posts left out.
// %WHERE% takes the caller's limit to part of the tree.
constexpr std::string_view kItemsSql =
    "SELECT i.Id, i.FeedId, i.Title, i.Description, i.Author, i.Subject, i.Permalink, "
    "i.PublishedDate, i.FeedItemStatus, i.FlagStatus, CASE WHEN i.ContainsEnclosures THEN "
    "(SELECT group_concat(Type, char(10)) FROM Enclosure AS e WHERE e.FeedItemId = i.Id) END, "
    "CASE WHEN f.UserEditedTitle IS NULL OR f.UserEditedTitle = '' THEN f.Title ELSE "
    "f.UserEditedTitle END "
    "FROM FeedItem AS i JOIN Feed AS f ON f.Id = i.FeedId "
    "WHERE i.IsRemoved = 0 AND i.IsArchived = 0 AND i.FeedItemStatus IN (0, 1, 2) "
    "AND NOT (f.LI BETWEEN :DeletedLeft AND :DeletedRight) AND f.LI BETWEEN :Left AND :Right ";

// Passed instead of an item's tree places when no rule has a scope, so the places are not looked
// up.
const std::vector<int> kNoPlaces;

// An item's id, its FeedId (used as the node for scope look-ups) and its read and flagged state.
struct TStoredItem {
    int id = -1;
    int nodeId = -1;
    TRuleItemState state;
};

// Calls `visit` for each listed item under the bounds, in the order given.
template <class Visit>
void ForEachItem(Connection& connection, int underNodeId, std::string_view order,
                 std::int64_t limit, Visit visit) {
    // With no node given, these bounds cover every LI, so the whole tree is read.
    int left = INT32_MIN;
    int right = INT32_MAX;
    if (underNodeId >= 0) {
        auto bounds = ReadNodeBounds(underNodeId, connection);
        if (!bounds)
            throw std::runtime_error("There is no node with the id " + std::to_string(underNodeId) +
                                     ".");
        left = bounds->leftIndex;
        right = bounds->rightIndex;
    }
    // Without a Deleted Items node, the bounds 1 and 0 make an empty BETWEEN range, so the NOT
    // excludes nothing.
    auto deleted = FindNodeOfType(ntDeletedItems, connection);
    std::string sql(kItemsSql);
    sql += order;
    // A limit of zero or below adds no LIMIT clause.
    if (limit > 0)
        sql += " LIMIT " + std::to_string(limit);
    ReadSnapshot snapshot(connection);
    Statement q = connection.Prepare(sql);
    q.Bind("DeletedLeft", deleted ? deleted->leftIndex : 1)
        .Bind("DeletedRight", deleted ? deleted->rightIndex : 0)
        .Bind("Left", left)
        .Bind("Right", right);
    // Taken once, so every item in the pass is measured against the same moment.
    const double now = DatabaseNow();
    TRuleScratch scratch;
    while (q.Step()) {
        const std::string title = q.Text(2), description = q.Text(3), author = q.Text(4),
                          subject = q.Text(5), link = q.Text(6), enclosures = q.Text(10),
                          feedTitle = q.Text(11);
        TRuleItemFields fields{title, description, author,     subject,
                               link,  feedTitle,   enclosures, q.Real(7)};
        TRuleSubject item(fields, now, &scratch);
        TStoredItem stored;
        stored.id = static_cast<int>(q.Int(0));
        stored.nodeId = static_cast<int>(q.Int(1));
        // Only the fisRead code counts as read; the other listed statuses count as unread.
        stored.state.read = q.Int(8) == FeedItemStatusCode(fisRead);
        stored.state.flagged = IsFlagged(static_cast<int>(q.Int(9)));
        // A false result ends the loop, and no further rows are read.
        if (!visit(stored, item))
            break;
    }
}

} // namespace

// Counts hold one entry per rule, in set order; judgement.changedBy is added to them index by
// index.
std::vector<TRuleRunCount> RunRules(int underNodeId, Connection& connection) {
    const TRuleSet rules(LoadRules(connection));
    std::vector<TRuleRunCount> counts;
    for (std::size_t i = 0; i < rules.Size(); ++i)
        counts.push_back({rules.Rule(i).id, rules.Rule(i).name, 0});
    if (rules.Empty())
        return counts;
    TRuleTreePlaces places(connection);
    std::vector<int> toRead, toFlag, toDelete;
    ForEachItem(connection, underNodeId, "ORDER BY i.Id", 0,
                [&](const TStoredItem& stored, TRuleSubject& item) {
                    const std::vector<int>& nodes =
                        rules.HasScopes() ? places.Of(stored.nodeId) : kNoPlaces;
                    const TRuleJudgement judgement = rules.Judge(item, nodes, stored.state);
                    for (std::size_t i = 0; i < judgement.changedBy.size(); ++i)
                        counts[i].changed += judgement.changedBy[i];
                    // Only items whose state would actually change are collected for reading and
                    // flagging; deletion is collected whenever the judgement asks for it.
                    if (judgement.state.read && !stored.state.read)
                        toRead.push_back(stored.id);
                    if (judgement.state.flagged && !stored.state.flagged)
                        toFlag.push_back(stored.id);
                    if (judgement.state.deleted)
                        toDelete.push_back(stored.id);
                    return true;
                });
    // All writes come after the query has finished, so no item changes while the items are still
    // being read, and they commit together.
    Transaction transaction(connection);
    MarkItemsRead(toRead, true, connection);
    SetItemsFlag(toFlag, kFlagFlagged, connection);
    DeleteItems(toDelete, false, connection);
    transaction.Commit();
    return counts;
}

// Refuses a faulty rule up front with "field: message", before any item is read.
std::vector<TRulePreviewMatch> PreviewRule(const TRule& rule, std::size_t newest,
                                           const std::function<bool()>& cancelled,
                                           Connection& connection) {
    if (auto fault = RuleFault(rule))
        throw std::invalid_argument(fault->field + ": " + fault->message);
    // The copy is made enabled; the caller's rule is left as it is.
    TRule shown = rule;
    shown.enabled = true;
    const TRuleSet rules({shown});
    TRuleTreePlaces places(connection);
    std::vector<TRulePreviewMatch> found;
    // Newest first by FirstSeen, with the id breaking ties; a `newest` of zero reads every listed
    // item.
    ForEachItem(connection, -1, "ORDER BY i.FirstSeen DESC, i.Id DESC",
                static_cast<std::int64_t>(newest),
                [&](const TStoredItem& stored, TRuleSubject& item) {
                    // Checked before each item; an empty function never cancels. Cancelling
                    // returns the matches found so far.
                    if (cancelled && cancelled())
                        return false;
                    const std::vector<int>& nodes =
                        rules.HasScopes() ? places.Of(stored.nodeId) : kNoPlaces;
                    // Index 0 is the only rule in the set. Matches only reports, so nothing is
                    // written.
                    if (rules.Matches(0, item, nodes))
                        found.push_back({stored.id, std::string(item.Text(TRuleField::Title))});
                    return true;
                });
    return found;
}

} // namespace brontle
