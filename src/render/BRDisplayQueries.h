#pragma once
// The three reads of one reading-pane display: the items to show (each with its feed's fields),
// their comments and their enclosures, in the shapes the data-document builder takes.
//
// Ids reach the statements only as " IN (" + decimal integers + ")"; the sort column only through
// TItemSort, which holds a column from a fixed list.
#include "render/BRBrowserUtils.h"
#include "store/BRDatabase.h"
#include "store/BRGridHelper.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace brontle {

// The rows of the given items joined with their feeds, in the list's order (sort column, then
// id). Ids without a row are left out. No ids: no rows. Raises EDatabaseError.
std::vector<TBRDisplayItemRow> LoadDisplayItemRows(const std::vector<int>& itemIds,
                                                   const TItemSort& sort, Connection& connection);

// The comments of the given items, sorted by item id, then publication date (then id, so equal
// dates keep one order). Raises EDatabaseError.
TCommentItems LoadDisplayComments(const std::vector<int>& itemIds, Connection& connection);

// The enclosures of the given items, sorted by item id (then id). Raises EDatabaseError.
TBRDisplayEnclosures LoadDisplayEnclosures(const std::vector<int>& itemIds, Connection& connection);

// Everything one display shows, read from one snapshot of the database, so that a refresh
// writing meanwhile cannot give an item comments it does not have yet. A failure of the comment
// read leaves the comments out; the other two raise. Stops between the reads, with nothing, once
// stop is requested.
struct TBRDisplayData {
    std::vector<TBRDisplayItemRow> rows;
    TCommentItems comments;
    TBRDisplayEnclosures enclosures;
};
std::optional<TBRDisplayData> LoadDisplayData(const std::vector<int>& itemIds,
                                              const TItemSort& sort, Connection& connection,
                                              std::stop_token stop = {});

namespace detail {
// The statements, for checks of their query plans. Each takes the item ids as the parameter
// ":ids", a JSON array of numbers.
std::string DisplayItemSql(const TItemSort& sort);
std::string DisplayCommentSql();
std::string DisplayEnclosureSql();
} // namespace detail

} // namespace brontle
