#pragma once
// The feed tree's rules that need no window: which context-menu entries a node offers, which
// drops it accepts, and where a drop puts the dragged nodes.
#include "app/FeedTreeModel.h"

#include <vector>

namespace brontle {

class TReaderCommands;

// Visible and enabled states of the context menu's entries for one node.
struct TFeedMenuState {
    bool deleteVisible = true;
    bool deleteEnabled = true;
    bool emptyDeletedVisible = false;
    bool synchroniseVisible = false;
    bool markAllVisible = true;
    bool rename = true;
    bool refreshComments = true;
    bool properties = true;
    bool openHome = true;
    bool openInNewWindow = true;
    bool refresh = true;
    bool operator==(const TFeedMenuState&) const = default;
};

TFeedMenuState FeedContextMenuState(const TFeedTreeModel& model, const TFeedNode& node);
// Shows, hides, enables and disables the commands of the context menu.
void ApplyFeedMenuState(const TFeedMenuState& state, TReaderCommands& commands);

enum class TDropPosition { Above, Below, On };

// Tree nodes dragged onto `target`. `dragged` is the selection being dragged and `focused` the
// node the drag started from.
bool CanDropNodes(const TFeedTreeModel& model, const TFeedNode* target, TDropPosition position,
                  const std::vector<TFeedNode*>& dragged, const TFeedNode* focused);
// Items from the item list: only onto a folder, with the pointer on it.
bool CanDropItems(const TFeedNode* target, TDropPosition position);

// Attach mode of a drop: above = before (1), below = after (2), on a feed = after (2), on any
// other node = first child (3).
int DropAttachMode(const TFeedNode& target, TDropPosition position);

// The next leaf to read after the focused node, walking the tree forward without wrapping: a
// node is passed by when it is selected, when unreadOnly is set and it has no unread items, or
// when the walk has just come up from its children; any other node with children is entered.
// Nothing when the walk reaches the root.
TFeedNode* NextNodeToRead(TFeedNode* focused, const std::vector<TFeedNode*>& selected,
                          bool unreadOnly);

} // namespace brontle
