#pragma once
// The sort order of the item list and the kind of groups each sort column cuts it into.
//
// The list sorts only by a fixed set of FeedItem columns. The setting SortBy names one of them;
// since its value ends up inside an ORDER BY clause, it is only ever used through TItemSort,
// which holds a column from that fixed set and nothing else: an unknown name falls back to the
// default column and never reaches a statement.
#include <array>
#include <string>
#include <string_view>

namespace brontle {

inline constexpr std::string_view kDefaultSortBy = "PublishedDate";

// The columns the item list can be sorted by, spelled as in the schema.
inline constexpr std::array<std::string_view, 8> kSortableItemColumns = {
    "FeedItemStatus", "ContainsEnclosures", "Title", "PublishedDate", "FirstSeen", "Author",
    "Subject",        "FlagStatus",
};

// The schema spelling of a sortable column named in any letter case, or empty.
std::string_view SortableItemColumn(std::string_view name);

// A checked sort order: a sortable column and a direction. Equal sort values are ordered by item
// id in the same direction, so the order is total and the same in every query.
class TItemSort {
public:
    // The default order: PublishedDate, newest first.
    TItemSort() = default;
    // An unknown column falls back to the default column; the direction is kept.
    TItemSort(std::string_view sortBy, bool ascending);

    // Always one of kSortableItemColumns.
    std::string_view Column() const { return column_; }
    bool Ascending() const { return ascending_; }
    // " ASC" or " DESC".
    std::string_view Direction() const { return ascending_ ? " ASC" : " DESC"; }

    bool operator==(const TItemSort&) const = default;

private:
    std::string_view column_ = kDefaultSortBy;
    bool ascending_ = false;
};

// The order the settings ask for: SortBy (checked as above) and SortByDir (true = ascending).
TItemSort CurrentItemSort();

// "FeedItem.<column> ASC, FeedItem.ID ASC" or "... DESC, FeedItem.ID DESC".
std::string BuildItemOrderBy(const TItemSort& sort);
// The same for the order the settings ask for.
std::string BuildItemOrderBy();

// How a list sorted by a column is cut into groups.
enum class TItemGrouping {
    Status,     // one group per status value, captioned with the status label
    Flag,       // "Flagged" / "Unflagged"
    Enclosures, // "With Enclosures" / "No Enclosures"
    Value,      // one group per value, captioned with the value (empty for none)
    DateBucket, // "Today", "Yesterday", "This Week", "This Month", "Last Month", "Older"
};
TItemGrouping GroupingOf(const TItemSort& sort);

inline constexpr std::string_view kCaptionFlagged = "Flagged";
inline constexpr std::string_view kCaptionUnflagged = "Unflagged";
inline constexpr std::string_view kCaptionWithEnclosures = "With Enclosures";
inline constexpr std::string_view kCaptionNoEnclosures = "No Enclosures";

} // namespace brontle
