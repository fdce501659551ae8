/*
 * Turns the static command table into one QAction per command, each a child of the given widget
 * and added to it, and keeps them in a hash keyed by command id. The table is a function-local
 * static, built on the first call and then shared for the program's life. The constructor, the
 * checked lookup and defaultShortcut all read it. After every action exists, the constructor gives
 * a few commands an icon or tooltip that the table does not hold. defaultShortcut reads the table
 * rather than the action, so it returns the table's shortcut even after the action's own shortcut
 * has changed.
 */
#include "app/ReaderCommands.h"

#include "app/BRImages.h"

#include <QAction>
#include <QWidget>
#include <stdexcept>

namespace brontle {

// The vector is built once, on the first call, and the same one is returned after that. Its char
// pointers point at string literals, so they stay valid for the whole run. Entries whose last
// field is false (Undo, Redo, Cut, Copy, Paste and Subscribe) start disabled.
const std::vector<TCommandEntry>& CommandTable() {
    static const std::vector<TCommandEntry> table = {
        // File
        {"blbFeed", "&Feed...", "Ctrl+N", false, "document-new", true},
        {"blbUrlFeed", "Ur&l Feed...", "Ctrl+L", false, "", true},
        {"blbWeblogItem", "&Weblog Item...", "", false, "accessories-text-editor", true},
        {"blbFolder", "F&older...", "Ctrl+Shift+N", false, "folder-new", true},
        {"blbSearchFolder", "S&earch Folder...", "Ctrl+Shift+P", false, "folder-saved-search",
         true},
        {"blbImportSubscriptions", "&Import Subscriptions...", "", false, "document-open", true},
        {"blbExportSubscriptions", "Export &Subscriptions...", "", false, "document-save-as", true},
        {"blbPageSetup", "Page Set&up...", "", false, "document-properties", true},
        {"blbPrintPreview", "Print Pre&view", "", false, "document-print-preview", true},
        {"blbPrint", "&Print...", "Ctrl+P", false, "document-print", true},
        {"blbOptimiseDatabase", "Optimise &Database", "", false, "drive-harddisk", true},
        {"blbWorkOffline", "Wor&k Offline", "", true, "network-offline", true},
        {"blbExit", "E&xit", "", false, "system-log-out", true},
        {"blbRestore", "Restore", "", false, "", true}, // the notification-area menu
        // The notification-area menu's Mark All as Read: every subscription, whatever is selected.
        {"blbMarkEverythingRead", "&Mark All as Read", "", false, "", true},
        // Edit: the text commands act on the focused box, page or list (app/EditCommands.h).
        {"blbUndo", "&Undo", "Ctrl+Z", false, "edit-undo", false},
        {"blbRedo", "&Redo", "Ctrl+Y", false, "edit-redo", false},
        {"blbCut", "Cu&t", "Ctrl+X", false, "edit-cut", false},
        {"blbCopy", "&Copy", "Ctrl+C", false, "edit-copy", false},
        {"blbPaste", "Past&e", "Ctrl+V", false, "edit-paste", false},
        {"blbSelectAll", "Select A&ll", "Ctrl+A", false, "edit-select-all", true},
        {"blbFeedItemContextMarkAsRead", "Mark as R&ead", "Ctrl+Q", false, "", true},
        {"blbFeedItemContextMarkAsUnread", "Mark as U&nread", "Ctrl+U", false, "", true},
        {"blbFlagItem", "&Flag / Unflag", "Ctrl+Shift+F", false, "emblem-important", true},
        {"blbFeedContextMarkAllAsRead", "&Mark All as Read", "Ctrl+Shift+Q", false, "", true},
        {"blbFeedContextMarkAllAsUnread", "Mark All as &Unread", "Ctrl+Shift+U", false, "", true},
        // View
        {"blbMaximiseBrowser", "Maximise Browser", "F11", true, "view-fullscreen", true},
        {"blbBrowserOnRight", "Browser on &Right", "", true, "", true},
        {"blbBrowserOnBottom", "Browser on &Bottom", "", true, "", true},
        {"blbStandardToolbar", "S&tandard Toolbar", "", true, "", true},
        {"blbSearchWebToolbar", "S&earch Web Toolbar", "", true, "", true},
        {"blbAppearanceFollow", "&Follow the Desktop", "", true, "", true},
        {"blbAppearanceLight", "&Light", "", true, "", true},
        {"blbAppearanceDark", "&Dark", "", true, "", true},
        {"blbAutoPreview", "Auto-&Preview", "", true, "format-justify-left", true},
        {"blbShowInGroups", "Sho&w in Groups", "", true, "format-indent-more", true},
        {"blbNextItem", "Next &Item", "", false, "go-next", true},
        {"blbNextUnreadItem", "Next &Unread Item", "Ctrl+J", false, "go-bottom", true},
        // Tools
        {"blbRefresh", "&Refresh", "F5", false, "view-refresh", true},
        {"blbRefreshAll", "Refresh &All", "Shift+F5", false, "mail-send-receive", true},
        {"blbFeedHealth", "Feed &Health...", "", false, "dialog-warning", true},
        {"blbSearch", "&Search", "Ctrl+E", true, "system-search", true},
        {"blbWeblogThis", "We&blog This", "", false, "accessories-text-editor", true},
        {"blbEmailThis", "E&mail This", "", false, "mail-forward", true},
        {"blbWeblogAccounts", "&Weblog Accounts...", "", false, "system-users", true},
        {"blbRules", "R&ules...", "", false, "", true},
        {"blbCustomise", "&Customise...", "", false, "preferences-desktop-keyboard-shortcuts",
         true},
        {"blbOptions", "&Options...", "", false, "preferences-system", true},
        // Help
        {"blbBrontleReaderHelp", "Brontle Reader &Help", "F1", false, "help-browser", true},
        {"blbBrontleReaderOnline", "&Brontle Reader Online", "", false, "internet-web-browser",
         true},
        {"blbIntroduction", "&Introduction...", "", false, "", true},
        {"blbAbout", "&About", "", false, "dialog-information", true},
        // Bars
        {"blbNew", "&New", "", false, "document-new", true},
        {"blbBack", "Back", "", false, "go-previous", true},
        {"blbForward", "Forward", "", false, "go-next", true},
        {"blbStop", "Stop", "", false, "process-stop", true},
        {"blbBrowserRefresh", "Refresh", "", false, "view-refresh", true},
        {"blbHome", "Home", "", false, "go-home", true},
        {"blbGo", "Go", "", false, "go-jump", true},
        {"blbSubscribe", "Subscribe", "", false, "", false},
        {"blbSearchIndexServer", "Search", "", false, "edit-find", true},
        {"blbCloseSearch", " X ", "", false, "", true},
        {"blbSearchWeb", "Search Web", "", false, "system-search", true},
        // Feed tree context menu
        {"blbFeedContextMenuSynchronise", "&Synchronise", "", false, "", true},
        {"blbFeedContextMenuDelete", "&Delete", "", false, "edit-delete", true},
        {"blbFeedContextMenuEmptyDeletedItemsFolder", "&Empty \"Deleted Items\" Folder", "", false,
         "user-trash-full", true},
        {"blbOpenFeedHome", "Open Feed &Home Page", "", false, "go-home", true},
        {"blbOpenHomePageInNewWindow", "Open Home Page in New &Window", "", false,
         "internet-web-browser", true},
        {"blbRename", "R&ename", "F2", false, "", true},
        {"blbProperties", "Propert&ies", "", false, "document-properties", true},
        {"blbRefreshComments", "Refresh Co&mments", "", false, "", true},
        {"blbApplyRulesNow", "&Apply Rules Now", "", false, "", true},
        // Item list context menu
        {"blbResolveConflict", "Resolve Conflict...", "", false, "", true},
        {"blbDeleteFromServer", "Delete From Server", "", false, "", true},
        {"blbEditItem", "Edit Item...", "", false, "accessories-text-editor", true},
        {"blbNewComment", "New Comment", "", false, "mail-message-new", true},
        {"blbOpenInNewWindow", "Open in &New Window", "", false, "internet-web-browser", true},
        {"blbDeleteItem", "&Delete", "", false, "edit-delete", true},
        {"blbCreateRuleFromItem", "Create Rule &from Item...", "", false, "", true},
    };
    return table;
}

TReaderCommands::TReaderCommands(QWidget* owner) : QObject(owner) {
    for (const TCommandEntry& command : CommandTable()) {
        // Captions are read as UTF-8, while ids, shortcuts and icon names are read as Latin-1. The
        // "&" stays in the text, and Qt uses the following letter as the access key in menus.
        auto* action = new QAction(QString::fromUtf8(command.caption), owner);
        action->setObjectName(QString::fromLatin1(command.id));
        // An empty shortcut or icon string is detected by its first character, and the setter is
        // then skipped, so the action has none. For example, "blbUrlFeed" has "Ctrl+L" and an
        // empty icon, so it gets a shortcut and no icon.
        if (*command.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
        action->setCheckable(command.checkable);
        action->setEnabled(command.enabled);
        if (*command.icon)
            action->setIcon(BundledIcon(QString::fromLatin1(command.icon)));
        // With WindowShortcut, the key sequence fires while any widget in the owner's window has
        // focus. Qt only listens for an action's shortcut once the action is added to a widget,
        // which the next line does.
        action->setShortcutContext(Qt::WindowShortcut);
        owner->addAction(action);
        // Because entries are keyed by object name, a repeated id in the table would replace the
        // earlier hash entry, while both actions would stay on the owner.
        actions_.insert(action->objectName(), action);
    }
    // These lookups use the hash's own operator[], not the class's checked one. Each of these ids
    // is in the table, so each lookup finds an action built in the loop. "blbSubscribe" has an
    // empty icon name in the table, so this symbol is its only icon.
    actions_["blbSubscribe"]->setIcon(FeedSymbol());
    // Without these calls, Qt derives an action's tooltip from its caption text.
    actions_["blbSubscribe"]->setToolTip(QStringLiteral("Subscribe"));
    actions_["blbCloseSearch"]->setToolTip(QStringLiteral("Close"));
    actions_["blbWeblogThis"]->setToolTip(QStringLiteral("Blog the current page"));
}

// This checked form reports an unknown id as an exception, where find returns nullptr. The message
// carries the id, for example "unknown command blbFoo".
QAction* TReaderCommands::operator[](const QString& id) const {
    QAction* action = actions_.value(id, nullptr);
    if (!action)
        throw std::out_of_range("unknown command " + id.toStdString());
    return action;
}

// This scans the table in order instead of using the hash, so it returns the table's shortcut even
// after the action's shortcut has been changed. A known id with an empty shortcut gives an empty
// QKeySequence, the same result as an unknown id.
QKeySequence TReaderCommands::defaultShortcut(const QString& id) const {
    for (const TCommandEntry& command : CommandTable())
        if (id == QLatin1String(command.id))
            return QKeySequence(QString::fromLatin1(command.shortcut));
    // An id that is not in the table ends up here and gets an empty key sequence.
    return {};
}

} // namespace brontle
