/*
 * Holds the item list's column table by logical index and the layout of widths and display order:
 * it builds the defaults, reads and writes the saved widths and positions, and moves a movable
 * column. FitColumnWidths scales the shown flexible columns to fill the room left in the list.
 */
#include "app/ItemListColumns.h"

#include "settings/BROptions.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brontle {

// A width of 0 keeps a column hidden: Received Date and Subject start hidden and get 64 when
// switched on in the Columns menu.
const std::array<TItemColumnSpec, kItemColumnCount>& ItemColumnTable() {
    // name, header, default width, fixed, minimum, in the Columns menu, width when switched on
    static const std::array<TItemColumnSpec, kItemColumnCount> table = {{
        {"Node", "", 0, true, 0, false, 0},
        {"NodeDisplay", "", 0, true, 0, false, 0},
        {"FeedItemStatus", "", 20, true, 20, false, 20},
        // The enclosure column has an image header, yet without a menu entry nobody could ever
        // show it; it gets one under its name.
        {"ContainsEnclosures", "Enclosures", 0, true, 12, true, 12},
        {"Title", "Title", 64, false, 0, true, 64},
        {"PublishedDate", "Published Date", 32, false, 0, true, 64},
        {"FirstSeen", "Received Date", 0, false, 0, true, 64},
        {"Author", "Author", 48, false, 0, true, 64},
        {"Subject", "Subject", 0, false, 0, true, 64},
        {"FlagStatus", "", 20, true, 20, false, 20},
        {"Id", "", 0, true, 0, false, 0},
        {"Description", "", 0, true, 0, false, 0},
        {"Permalink", "", 0, true, 0, false, 0},
        {"FeedId", "", 0, true, 0, false, 0},
        {"Guid", "", 0, true, 0, false, 0},
        {"CommentRssLast", "", 0, true, 0, false, 0},
        {"PostStatus", "", 0, true, 0, false, 0},
        {"IsConflict", "", 0, true, 0, false, 0},
        {"IsArchived", "", 0, true, 0, false, 0},
        {"CommentsPostUrl", "", 0, true, 0, false, 0},
    }};
    return table;
}

// A linear scan over the twenty names; an unknown name gives -1.
int ItemColumnByName(std::string_view name) {
    const auto& table = ItemColumnTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return int(i);
    return -1;
}

// Each column sits at the position equal to its logical index, with its default width.
TItemColumnLayout TItemColumnLayout::Defaults() {
    TItemColumnLayout layout;
    for (int i = 0; i < kItemColumnCount; ++i) {
        layout.widths[std::size_t(i)] = ItemColumn(i).defaultWidth;
        layout.order[std::size_t(i)] = i;
    }
    return layout;
}

TItemColumnLayout TItemColumnLayout::FromOptions(const TBROptions& options) {
    TItemColumnLayout layout = Defaults();
    // A negative saved width is clamped to 0, which hides the column.
    layout.widths[kColTitle] = std::max(0, options.GetTitleColWidth());
    layout.widths[kColPublishedDate] = std::max(0, options.GetPublishedDateColWidth());
    layout.widths[kColFirstSeen] = std::max(0, options.GetFirstSeenColWidth());
    layout.widths[kColAuthor] = std::max(0, options.GetAuthorColWidth());
    layout.widths[kColSubject] = std::max(0, options.GetSubjectColWidth());

    // The eight movable columns must land on eight distinct positions in 2..9, which makes them a
    // permutation of those slots. For example, if Title and Author were both saved at position 4,
    // Author finds the slot taken and the default order is kept, while the widths read above stay.
    const std::pair<int, int> saved[] = {
        {kColStatus, options.GetStatusColPos()},
        {kColEnclosures, options.GetEnclosuresColPos()},
        {kColTitle, options.GetTitleColPos()},
        {kColPublishedDate, options.GetPublishedDateColPos()},
        {kColFirstSeen, options.GetFirstSeenColPos()},
        {kColAuthor, options.GetAuthorColPos()},
        {kColSubject, options.GetSubjectColPos()},
        {kColFlag, options.GetFlagColPos()},
    };
    // The positions are written into a copy, so a check that fails halfway leaves layout.order
    // untouched.
    std::array<int, kItemColumnCount> order = layout.order;
    std::array<bool, kItemColumnCount> taken{};
    for (auto [logical, position] : saved) {
        // A hand-edited file must not tear the grid apart: anything but a clean permutation of
        // the movable positions leaves the designed order.
        if (!IsMovablePosition(position) || taken[std::size_t(position)])
            return layout;
        taken[std::size_t(position)] = true;
        order[std::size_t(position)] = logical;
    }
    layout.order = order;
    return layout;
}

// Writes the same five widths and eight positions that FromOptions reads.
void TItemColumnLayout::saveTo(TBROptions& options) const {
    options.SetTitleColWidth(widths[kColTitle]);
    options.SetPublishedDateColWidth(widths[kColPublishedDate]);
    options.SetFirstSeenColWidth(widths[kColFirstSeen]);
    options.SetAuthorColWidth(widths[kColAuthor]);
    options.SetSubjectColWidth(widths[kColSubject]);
    options.SetStatusColPos(positionOf(kColStatus));
    options.SetEnclosuresColPos(positionOf(kColEnclosures));
    options.SetTitleColPos(positionOf(kColTitle));
    options.SetPublishedDateColPos(positionOf(kColPublishedDate));
    options.SetFirstSeenColPos(positionOf(kColFirstSeen));
    options.SetAuthorColPos(positionOf(kColAuthor));
    options.SetSubjectColPos(positionOf(kColSubject));
    options.SetFlagColPos(positionOf(kColFlag));
}

// Gives -1 for a logical index that appears nowhere in order.
int TItemColumnLayout::positionOf(int logical) const {
    for (int p = 0; p < kItemColumnCount; ++p)
        if (order[std::size_t(p)] == logical)
            return p;
    return -1;
}

bool TItemColumnLayout::move(int logical, int toPosition) {
    if (!IsMovableColumn(logical) || !IsMovablePosition(toPosition))
        return false;
    const int from = positionOf(logical);
    if (from < 0)
        return false;
    auto begin = order.begin();
    // Example: with the default order, move(kColTitle, 7) rotates positions 4..7 from 4,5,6,7 to
    // 5,6,7,4, so Title lands at position 7 and the columns between shift one place left. A move
    // backwards shifts them one place right instead.
    if (from < toPosition)
        std::rotate(begin + from, begin + from + 1, begin + toPosition + 1);
    else if (from > toPosition)
        std::rotate(begin + toPosition, begin + from, begin + from + 1);
    return true;
}

std::vector<int> FitColumnWidths(std::vector<int> widths, const std::vector<bool>& fixed,
                                 const std::vector<int>& minWidths, int first, int available) {
    // widths, fixed and minWidths are indexed by position and must be the same length.
    const int n = int(widths.size());
    first = std::clamp(first, 0, n);
    // Only shown fixed columns are raised to their minimum; hidden ones stay at 0.
    for (int i = 0; i < n; ++i)
        if (fixed[std::size_t(i)] && widths[std::size_t(i)] > 0)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], minWidths[std::size_t(i)]);

    int room = available;
    long long flexibleTotal = 0;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        const int w = widths[std::size_t(i)];
        if (w <= 0)
            continue;
        // Fixed columns and the columns before first keep their widths and use up part of the
        // room; the others count as flexible.
        if (fixed[std::size_t(i)] || i < first) {
            room -= w;
        } else {
            flexibleTotal += w;
            last = i;
        }
    }
    // With no flexible column or no room left, the widths come back unscaled, apart from the
    // raised minimums.
    if (last < 0 || room <= 0 || flexibleTotal <= 0)
        return widths;
    int given = 0;
    for (int i = first; i < n; ++i) {
        int& w = widths[std::size_t(i)];
        if (w <= 0 || fixed[std::size_t(i)])
            continue;
        // Example: available 500 with two fixed columns of 20 gives room 460. Flexible widths 64,
        // 32 and 48 (total 144) scale to 204, 102 and 153, giving 459 in all.
        w = std::max(1, int(std::lround(double(w) * room / double(flexibleTotal))));
        given += w;
    }
    // The last flexible column absorbs the rounding difference: in the example above 153 becomes
    // 154, so the flexible columns fill exactly 460.
    widths[std::size_t(last)] = std::max(1, widths[std::size_t(last)] + room - given);
    return widths;
}

} // namespace brontle
