#include "app/FeedTreeRules.h"

#include "app/ReaderCommands.h"
#include "sync/BRSyncAccounts.h"

#include <QAction>
#include <algorithm>

namespace brontle {

TFeedMenuState FeedContextMenuState(const TFeedTreeModel& model, const TFeedNode& node) {
    TFeedMenuState s;
    const bool deletedItems = node.type == ntDeletedItems;
    s.deleteVisible = !deletedItems;
    s.emptyDeletedVisible = deletedItems;
    s.synchroniseVisible = false;
    s.markAllVisible = true;

    const bool special = model.isSpecial(&node);
    const bool enable = !special;
    s.rename = s.refreshComments = s.properties = s.openHome = s.openInNewWindow = s.refresh =
        enable;
    if (special)
        s.deleteVisible = false;
    // Only a feed (and a weblog account) has a home page of its own to open.
    if (node.type != ntFeed && node.type != ntWeblogAccount)
        s.openHome = s.openInNewWindow = false;

    if (node.type == ntFeeds) {
        s.deleteEnabled = false;
        s.properties = false;
        s.rename = false;
        // Where a Tiny Tiny RSS account is added: its folder goes under "Feeds".
        s.synchroniseVisible = true;
    } else {
        // The root holds everything; moving it into its own Deleted Items folder means nothing.
        s.deleteEnabled = node.type != ntNewsbox;
        if (node.type == ntWeblogAccount) {
            s.rename = false;
            s.refresh = false;
            s.refreshComments = false;
            s.properties = true;
            s.synchroniseVisible = true;
            s.markAllVisible = false;
        } else if ((node.type == ntFolder || node.type == ntFeed) && SyncAccountOfNode(node.id)) {
            // A Tiny Tiny RSS account's folder, and the folders and feeds the server gave it.
            s.synchroniseVisible = true;
        }
    }
    return s;
}

void ApplyFeedMenuState(const TFeedMenuState& s, TReaderCommands& c) {
    auto set = [&](const char* id, bool visible, bool enabled) {
        if (QAction* a = c.find(QString::fromLatin1(id))) {
            a->setVisible(visible);
            a->setEnabled(enabled);
        }
    };
    set("blbFeedContextMenuDelete", s.deleteVisible, s.deleteEnabled);
    set("blbFeedContextMenuEmptyDeletedItemsFolder", s.emptyDeletedVisible, true);
    set("blbFeedContextMenuSynchronise", s.synchroniseVisible, true);
    set("blbFeedContextMarkAllAsRead", s.markAllVisible, true);
    set("blbFeedContextMarkAllAsUnread", s.markAllVisible, true);
    set("blbRename", true, s.rename);
    set("blbRefreshComments", true, s.refreshComments);
    set("blbProperties", true, s.properties);
    set("blbOpenFeedHome", true, s.openHome);
    set("blbOpenHomePageInNewWindow", true, s.openInNewWindow);
    set("blbRefresh", true, s.refresh);
    // The rules run over the items of feeds and folders, where the items can be marked.
    set("blbApplyRulesNow", s.markAllVisible, true);
}

bool CanDropNodes(const TFeedTreeModel& model, const TFeedNode* target, TDropPosition position,
                  const std::vector<TFeedNode*>& dragged, const TFeedNode* focused) {
    if (!target)
        return false;
    if (position != TDropPosition::On) {
        // Beside any node, except beside the root: there is only one top of the tree.
        return target->type != ntNewsbox;
    }
    if (target->type == ntItems)
        return true;
    const TBRNodeType t = target->type;
    if (t != ntFeed && t != ntFolder && t != ntDeletedItems && t != ntSearchFolders && t != ntFeeds)
        return false;
    if (t == ntDeletedItems) {
        return std::none_of(dragged.begin(), dragged.end(), [&](const TFeedNode* n) {
            return model.isSpecial(n) || n->type == ntFeeds || n->type == ntNewsbox;
        });
    }
    if (focused && (target == focused || TFeedTreeModel::isBelow(target, focused)))
        return false;
    return true;
}

bool CanDropItems(const TFeedNode* target, TDropPosition position) {
    return target && position == TDropPosition::On && target->type == ntFolder;
}

int DropAttachMode(const TFeedNode& target, TDropPosition position) {
    switch (position) {
    case TDropPosition::Above:
        return 1;
    case TDropPosition::Below:
        return 2;
    case TDropPosition::On:
        return target.type == ntFeed ? 2 : 3;
    }
    return 3;
}

TFeedNode* NextNodeToRead(TFeedNode* focused, const std::vector<TFeedNode*>& selected,
                          bool unreadOnly) {
    TFeedNode* node = focused;
    bool cameUp = false;
    while (node && node->parent && node->type != ntNewsbox) {
        const bool isSelected = std::find(selected.begin(), selected.end(), node) != selected.end();
        if (isSelected || (unreadOnly && node->unreadCount <= 0) || cameUp) {
            TFeedNode* parent = node->parent;
            const std::size_t next = std::size_t(node->row()) + 1;
            if (next < parent->children.size()) {
                node = parent->children[next].get();
                cameUp = false;
            } else {
                node = parent;
                cameUp = true;
            }
            continue;
        }
        if (!node->children.empty()) {
            node = node->children.front().get();
            continue;
        }
        return node;
    }
    return nullptr;
}

} // namespace brontle
