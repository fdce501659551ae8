/*
 * Maps the rows of the item grid to list positions, preview rows and group headers, using
 * per-group tables instead of anything stored per row. The constructor and setCollapsed call
 * layout(), which rebuilds firstPosition_, headerRow_ and rowCount_ from the group sizes, collapse
 * flags and Auto-Preview, so the tables are current before any query. Grouped lookups such as
 * rowAt, groupOfPosition and rowOfPosition binary-search those tables. The shown-position walkers
 * skip a collapsed group in one step, and maxTopRow and visibleRowCount add row heights from
 * heightOf to fit a viewport. GroupHeaderText builds a header caption on its own, apart from the
 * layout.
 */
#include "app/ItemListRows.h"

#include <algorithm>

namespace brontle {

TItemListRows::TItemListRows(int itemCount, bool autoPreview, std::vector<int> groupSizes,
                             std::vector<bool> collapsed)
    : itemCount_(std::max(0, itemCount)), preview_(autoPreview), groupSizes_(std::move(groupSizes)),
      collapsed_(std::move(collapsed)) {
    // Pads or trims the flags to one per group, so indexing collapsed_ by any group index stays in
    // range.
    collapsed_.resize(groupSizes_.size(), false);
    layout();
}

void TItemListRows::layout() {
    if (groupSizes_.empty()) {
        firstPosition_.clear();
        headerRow_.clear();
        // With no groups there are no header rows: for example, 10 items with Auto-Preview give 20
        // rows.
        rowCount_ = itemCount_ * rowsPerItem();
        return;
    }
    firstPosition_.assign(groupSizes_.size(), 0);
    // The extra last entry is set after the loop to the row just past the final group, which
    // equals rowCount_.
    headerRow_.assign(groupSizes_.size() + 1, 0);
    int position = 0;
    int row = 0;
    for (std::size_t g = 0; g < groupSizes_.size(); ++g) {
        firstPosition_[g] = position;
        headerRow_[g] = row;
        position += groupSizes_[g];
        // Example with Auto-Preview and groups {3, 2}, the first collapsed: group 0 starts at row
        // 0 and adds only its 2 header rows, group 1 starts at row 2 and adds 2 + 2*2, so there
        // are 8 rows.
        row += headerRows() + (collapsed_[g] ? 0 : groupSizes_[g] * rowsPerItem());
    }
    headerRow_.back() = row;
    rowCount_ = row;
}

void TItemListRows::setCollapsed(int group, bool collapsed) {
    if (group < 0 || group >= groupCount())
        return;
    // layout() runs after every change because each header row below the group shifts.
    collapsed_[std::size_t(group)] = collapsed;
    layout();
}

int TItemListRows::groupOfPosition(int position) const {
    if (!grouped() || position < 0 || position >= itemCount_)
        return -1;
    // upper_bound finds the first group that starts after the position, so the group before it
    // holds the position. When empty groups share a start, this picks the last of them, which is
    // the non-empty one.
    auto it = std::upper_bound(firstPosition_.begin(), firstPosition_.end(), position);
    return int(it - firstPosition_.begin()) - 1;
}

TRowInfo TItemListRows::rowAt(int row) const {
    TRowInfo info;
    if (row < 0 || row >= rowCount_)
        return info;
    if (!grouped()) {
        info.position = row / rowsPerItem();
        // Without groups, even rows are items and odd rows are previews under Auto-Preview.
        // Without Auto-Preview every row is an item.
        info.kind = row % rowsPerItem() == 0 ? TRowKind::Item : TRowKind::Preview;
        return info;
    }
    // The sentinel entry is left out of the search, so a row never maps past the last group. Row 0
    // finds group 0 because headerRow_[0] is 0.
    auto it = std::upper_bound(headerRow_.begin(), headerRow_.end() - 1, row);
    const int g = int(it - headerRow_.begin()) - 1;
    info.group = g;
    const int offset = row - headerRow_[std::size_t(g)];
    if (offset == 0) {
        info.kind = TRowKind::GroupHeader;
        return info;
    }
    // Offset 1 is the spacer only with Auto-Preview. Without it, headerRows is 1 and offset 1 is
    // already the group's first item row.
    if (preview_ && offset == 1) {
        info.kind = TRowKind::GroupSpacer;
        return info;
    }
    const int inGroup = offset - headerRows();
    // Example with Auto-Preview: a group whose header is row 10 and whose first position is 4 maps
    // row 15 to offset 5, inGroup 3 and position 4 + 1 = 5, and it is a preview row because 3 is
    // odd.
    info.position = firstPosition_[std::size_t(g)] + inGroup / rowsPerItem();
    info.kind = inGroup % rowsPerItem() == 0 ? TRowKind::Item : TRowKind::Preview;
    return info;
}

int TItemListRows::heightOf(TRowKind kind) {
    switch (kind) {
    case TRowKind::Item:
        return kItemRowHeight;
    case TRowKind::Preview:
        return kPreviewRowHeight;
    case TRowKind::GroupHeader:
        return kGroupHeaderRowHeight;
    case TRowKind::GroupSpacer:
        return kGroupSpacerRowHeight;
    case TRowKind::None:
        break;
    }
    return 0;
}

int TItemListRows::rowOfPosition(int position) const {
    if (position < 0 || position >= itemCount_)
        return -1;
    if (!grouped())
        return position * rowsPerItem();
    const int g = groupOfPosition(position);
    // A collapsed group shows only its header, so its positions have no row.
    if (collapsed_[std::size_t(g)])
        return -1;
    return headerRow_[std::size_t(g)] + headerRows() +
           (position - firstPosition_[std::size_t(g)]) * rowsPerItem();
}

int TItemListRows::itemRowOf(int row) const {
    TRowInfo info = rowAt(row);
    if (info.kind == TRowKind::Item)
        return row;
    if (info.kind == TRowKind::Preview)
        return row - 1;
    return -1;
}

int TItemListRows::nextShownPosition(int position) const {
    // Clamping to -1 makes any negative start begin the search at position 0.
    int p = std::max(-1, position) + 1;
    while (p < itemCount_) {
        const int g = groupOfPosition(p);
        // g is -1 only when the list is not grouped, and then every position is shown.
        if (g < 0 || !collapsed_[std::size_t(g)])
            return p;
        p = firstPosition_[std::size_t(g)] + groupSizes_[std::size_t(g)]; // skip the group
    }
    return -1;
}

int TItemListRows::previousShownPosition(int position) const {
    // Clamping to itemCount_ makes a start past the end begin at the last position.
    int p = std::min(position, itemCount_) - 1;
    while (p >= 0) {
        const int g = groupOfPosition(p);
        if (g < 0 || !collapsed_[std::size_t(g)])
            return p;
        p = firstPosition_[std::size_t(g)] - 1;
    }
    return -1;
}

std::vector<int> TItemListRows::shownPositionsFrom(int position, int count) const {
    std::vector<int> out;
    // Starting one step back makes position its own first candidate, because nextShownPosition
    // excludes its argument.
    int p = nextShownPosition(std::max(0, position) - 1);
    while (p >= 0 && int(out.size()) < count) {
        out.push_back(p);
        p = nextShownPosition(p);
    }
    return out;
}

// Adds heights from the last row upward until they pass the viewport height; the row below the one
// that overflowed is the highest top that still shows the end. Example with 10 plain 19-pixel rows
// and a height of 50: rows 9 and 8 use 38, row 7 makes 57, so the result is 8. If even the last
// row overflows, the min keeps the result at rowCount_ - 1. If every row fits, the result is 0.
int TItemListRows::maxTopRow(int viewportHeight) const {
    int used = 0;
    int row = rowCount_ - 1;
    while (row >= 0) {
        used += rowHeight(row);
        if (used > viewportHeight)
            return std::min(rowCount_ - 1, row + 1);
        --row;
    }
    return 0;
}

int TItemListRows::visibleRowCount(int topRow, int viewportHeight) const {
    int count = 0;
    int used = 0;
    // A row is counted while any height is still unused, so the last counted row may be cut off.
    for (int row = std::max(0, topRow); row < rowCount_ && used < viewportHeight; ++row) {
        used += rowHeight(row);
        ++count;
    }
    return count;
}

std::string GroupHeaderText(const std::string& sortColumn, const std::string& caption, int count) {
    std::string label;
    if (sortColumn == "FeedItemStatus")
        label = "Status: ";
    else if (sortColumn == "ContainsEnclosures")
        label = "Enclosures: ";
    else if (sortColumn == "Title")
        label = "Title: ";
    else if (sortColumn == "PublishedDate" || sortColumn == "FirstSeen")
        label = "Date: ";
    else if (sortColumn == "Author")
        label = "Author: ";
    else if (sortColumn == "Subject")
        label = "Subject: ";
    else if (sortColumn == "FlagStatus")
        label = "Flag Status: ";
    // An unknown sort column gives no label. A count below 2, including zero, takes the singular
    // "item".
    return "\r" + label + (caption.empty() ? std::string("(none)") : caption) + " (" +
           std::to_string(count) + (count < 2 ? " item)" : " items)");
}

} // namespace brontle
