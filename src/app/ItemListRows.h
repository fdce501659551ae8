#pragma once
// The row layout of the item list: which grid row shows which item, preview or group header.
//
// The list holds N items in order (their list positions 0..N-1). Each item takes one row, and a
// second one for its preview with Auto-Preview on. With grouping, each group starts with a header
// row (followed by a one-pixel spacer row with Auto-Preview) and a collapsed group shows only its
// header. Nothing here is stored per row: a row is found from the group starts by a binary search,
// so a list of 100,000 items costs a few bytes per group.
//
// Rows are numbered from 0 (the grid's header is not a row here).
#include <cstddef>
#include <string>
#include <vector>

namespace brontle {

// Why the list is being rebuilt, which says what a rebuild keeps.
enum class TDisplayReason {
    NewList,      // a new list: no selection, top row 0, no current row
    KeepItems,    // the same items at the top and current again (by id); no selection
    Grouping,     // grouping was switched: selection, top and current kept
    Preview,      // Auto-Preview was switched: the same
    SameRows,     // the same rows: top, current and selection kept as they are
    ReselectIds,  // new items may have come: top, current and selection kept by id
    CompleteList, // the whole list after its first page: the same, the first page's rows in place
};

enum class TRowKind { Item, Preview, GroupHeader, GroupSpacer, None };

// Pixel heights of the row kinds.
inline constexpr int kItemRowHeight = 19;
inline constexpr int kPreviewRowHeight = 44;
inline constexpr int kGroupHeaderRowHeight = 35;
inline constexpr int kGroupSpacerRowHeight = 1;

struct TRowInfo {
    TRowKind kind = TRowKind::None;
    int position = -1; // the item's list position (Item and Preview)
    int group = -1;    // the group (any kind, when grouping)
};

class TItemListRows {
public:
    TItemListRows() = default;
    // itemCount items; groupSizes (summing to itemCount) when grouping, else empty.
    TItemListRows(int itemCount, bool autoPreview, std::vector<int> groupSizes,
                  std::vector<bool> collapsed = {});

    int rowCount() const { return rowCount_; }
    int itemCount() const { return itemCount_; }
    bool autoPreview() const { return preview_; }
    bool grouped() const { return !groupSizes_.empty(); }
    int groupCount() const { return int(groupSizes_.size()); }
    int groupSize(int group) const { return groupSizes_.at(std::size_t(group)); }
    bool collapsed(int group) const { return collapsed_.at(std::size_t(group)); }
    const std::vector<bool>& collapsedFlags() const { return collapsed_; }
    // The first list position of a group.
    int groupFirstPosition(int group) const { return firstPosition_.at(std::size_t(group)); }
    int groupHeaderRow(int group) const { return headerRow_.at(std::size_t(group)); }
    int groupOfPosition(int position) const;

    // Collapses or expands a group; the rows below move.
    void setCollapsed(int group, bool collapsed);

    TRowInfo rowAt(int row) const;
    static int heightOf(TRowKind kind);
    int rowHeight(int row) const { return heightOf(rowAt(row).kind); }
    // The item row of a list position, or -1 when its group is collapsed or it does not exist.
    int rowOfPosition(int position) const;
    // The item row that a row stands for (an item row for itself or its preview), else -1.
    int itemRowOf(int row) const;

    // The next or previous position whose row is shown (skipping collapsed groups), from a
    // position (exclusive); -1 when there is none. From -1 forward: the first shown position.
    int nextShownPosition(int position) const;
    int previousShownPosition(int position) const;
    // The shown positions from `position` on (itself included when shown), at most count.
    std::vector<int> shownPositionsFrom(int position, int count) const;

    // The last row that can be the top row for a viewport of this height: the rows from it to
    // the end just fit.
    int maxTopRow(int viewportHeight) const;
    // The rows from top that fit in the height (the last one may be cut), at least one when
    // any row is left.
    int visibleRowCount(int topRow, int viewportHeight) const;

private:
    int rowsPerItem() const { return preview_ ? 2 : 1; }
    int headerRows() const { return preview_ ? 2 : 1; }
    void layout();

    int itemCount_ = 0;
    bool preview_ = false;
    std::vector<int> groupSizes_;
    std::vector<bool> collapsed_;
    std::vector<int> firstPosition_; // per group
    std::vector<int> headerRow_;     // per group, and one past the last group
    int rowCount_ = 0;
};

// The group header's text: a line break, the label of the sort column, the caption (or "(none)"),
// " (", the count and " item)" or " items)".
std::string GroupHeaderText(const std::string& sortColumn, const std::string& caption, int count);

} // namespace brontle
