#pragma once
// What the window had selected when it closed (the tree's nodes, its focused node and the item
// list's current item), kept in a small file of the data folder so that the next start, a
// restart after Optimise Database included, comes back where the user was.
#include <QString>

#include <vector>

namespace brontle {

struct TLastSelection {
    std::vector<int> nodeIds; // selected tree nodes, the focused one first
    int itemId = -1;          // the list's current item, -1 for none
};

// Nothing (no nodes) when the file is missing or unreadable.
TLastSelection ReadLastSelection(const QString& file);
// A failure to write is not worth a message: the next start simply begins at the start page.
void WriteLastSelection(const QString& file, const TLastSelection& selection);

} // namespace brontle
