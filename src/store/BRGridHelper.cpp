/*
 * Turns a requested sort name into a column from the fixed sortable list, builds the ORDER BY
 * clause from that checked column, and picks how the sorted list is grouped.
 */
#include "store/BRGridHelper.h"

#include "common/BRStringUtils.h"

#include "settings/BROptions.h"

#include <cctype>

namespace brontle {

std::string_view SortableItemColumn(std::string_view name) {
    for (std::string_view column : kSortableItemColumns) {
        // The match ignores letter case but returns the list's own spelling, so "title" yields
        // "Title".
        if (SameTextIgnoreCase(column, name))
            return column;
    }
    return {};
}

TItemSort::TItemSort(std::string_view sortBy, bool ascending) : ascending_(ascending) {
    std::string_view column = SortableItemColumn(sortBy);
    // An empty lookup result means the name is unknown; the direction passed in is still kept.
    column_ = column.empty() ? kDefaultSortBy : column;
}

TItemSort CurrentItemSort() {
    TBROptions& options = Options();
    return TItemSort(options.GetSortBy(), options.GetSortByDir());
}

std::string BuildItemOrderBy(const TItemSort& sort) {
    std::string clause = "FeedItem.";
    clause += sort.Column();
    clause += sort.Direction();
    // For Title ascending this gives "FeedItem.Title ASC, FeedItem.ID ASC".
    clause += ", FeedItem.ID";
    clause += sort.Direction();
    return clause;
}

std::string BuildItemOrderBy() {
    return BuildItemOrderBy(CurrentItemSort());
}

TItemGrouping GroupingOf(const TItemSort& sort) {
    std::string_view c = sort.Column();
    if (c == "FeedItemStatus")
        return TItemGrouping::Status;
    if (c == "FlagStatus")
        return TItemGrouping::Flag;
    if (c == "ContainsEnclosures")
        return TItemGrouping::Enclosures;
    if (c == "PublishedDate" || c == "FirstSeen")
        return TItemGrouping::DateBucket;
    // Title, Author and Subject are the only columns left by this point.
    return TItemGrouping::Value; // Title, Author, Subject
}

} // namespace brontle
