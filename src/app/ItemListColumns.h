#pragma once
// The item list's columns: the fixed table of the twenty columns by logical index, which of them
// may move, be resized or be switched on and off, the saved widths and positions, and the
// fitting of the flexible columns into the width of the list.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace brontle {

class TBROptions;

enum TItemColumn : int {
    kColNode = 0,
    kColNodeDisplay = 1,
    kColStatus = 2,
    kColEnclosures = 3,
    kColTitle = 4,
    kColPublishedDate = 5,
    kColFirstSeen = 6,
    kColAuthor = 7,
    kColSubject = 8,
    kColFlag = 9,
    kColId = 10,
    kColDescription = 11,
    kColPermalink = 12,
    kColFeedId = 13,
    kColGuid = 14,
    kColCommentRssLast = 15,
    kColPostStatus = 16,
    kColIsConflict = 17,
    kColIsArchived = 18,
    kColCommentsPostUrl = 19,
    kItemColumnCount = 20,
};

struct TItemColumnSpec {
    std::string_view name;   // "Title"; also the sort column's name in the store
    std::string_view header; // caption of the header, empty for image or hidden columns
    int defaultWidth;
    bool fixed;     // cannot be resized by the user and never scaled by fitting
    int minWidth;   // the width a shown fixed column is brought up to
    bool inMenu;    // gets a check button in the Columns menu
    int shownWidth; // the width the Columns menu gives it when switched on
};

const std::array<TItemColumnSpec, kItemColumnCount>& ItemColumnTable();
inline const TItemColumnSpec& ItemColumn(int logical) {
    return ItemColumnTable().at(std::size_t(logical));
}
// The logical index of a column name, or -1.
int ItemColumnByName(std::string_view name);

// Only columns 2 to 9 move, and only between positions 2 and 9.
inline bool IsMovableColumn(int logical) {
    return logical >= kColStatus && logical <= kColFlag;
}
inline bool IsMovablePosition(int position) {
    return position >= kColStatus && position <= kColFlag;
}
// Columns whose header a click sorts by.
inline bool IsSortableColumn(int logical) {
    return IsMovableColumn(logical);
}
// The status, flag and enclosure columns show no sort arrow.
inline bool ShowsSortArrow(int logical) {
    return logical != kColStatus && logical != kColFlag && logical != kColEnclosures;
}

// Widths by logical index and the display order (logical index at each position).
struct TItemColumnLayout {
    std::array<int, kItemColumnCount> widths{};
    std::array<int, kItemColumnCount> order{};

    // The designed layout.
    static TItemColumnLayout Defaults();
    // The five widths and eight positions of the settings over the defaults. Positions that do
    // not make a permutation of 2..9 are ignored.
    static TItemColumnLayout FromOptions(const TBROptions& options);
    void saveTo(TBROptions& options) const;

    int positionOf(int logical) const;
    // The layout after moving a column to a position, or false when the move is not allowed.
    bool move(int logical, int toPosition);
};

// Fitting: the shown (width > 0), not fixed columns from position `first` on share the room that
// the fixed columns and the columns before `first` leave of `available`. Fixed shown columns are
// first brought up to their minimum; each flexible column is scaled by room / their total width,
// rounded, and the rounding remainder goes to the last of them. Widths and flags by position.
std::vector<int> FitColumnWidths(std::vector<int> widths, const std::vector<bool>& fixed,
                                 const std::vector<int>& minWidths, int first, int available);

} // namespace brontle
