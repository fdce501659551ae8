#include "app/KeyBindings.h"
#include "app/ReaderCommands.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(KeyBindings, ShortcutTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Shift+Q", "Ctrl+Shift+Q"},
        {"  Alt+F5 ", "Alt+F5"},
        {"ctrl+r", "Ctrl+R"},
        {"F12", "F12"},
        {"", ""},
        {"garbage", ""},
        {"Ctrl+Banana", ""},
        {"Ctrl+Q, Ctrl+W", ""}, // one combination only
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseShortcutText(text).toString(QKeySequence::PortableText), expected) << text;
}

TEST(KeyBindings, FileOverridesDefaultsAndUnreadableTextsKeepThem) {
    test::TempDir dir;
    QWidget owner;
    TReaderCommands commands(&owner);
    const QString path = QString::fromStdString((dir / "keyboard.ini").string());
    EXPECT_EQ(ApplyKeyBindings(path, commands), 0); // no file: defaults stay
    EXPECT_EQ(commands["blbFeedItemContextMarkAsRead"]->shortcut(), QKeySequence("Ctrl+Q"));

    test::WriteFile(dir / "keyboard.ini", "; my keys\n"
                                          "[Default]\n"
                                          "MarkAsRead=Banana\n"
                                          "MarkAllAsRead=Ctrl+Alt+M\n"
                                          "refreshall = Ctrl+F9\n"
                                          "Search=\n"
                                          "Unknown=Ctrl+K\n");
    EXPECT_EQ(ApplyKeyBindings(path, commands), 2);
    EXPECT_EQ(commands["blbFeedItemContextMarkAsRead"]->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(commands["blbFeedContextMarkAllAsRead"]->shortcut(), QKeySequence("Ctrl+Alt+M"));
    EXPECT_EQ(commands["blbRefreshAll"]->shortcut(), QKeySequence("Ctrl+F9"));
    EXPECT_EQ(commands["blbSearch"]->shortcut(), QKeySequence("Ctrl+E"));
}

TEST(KeyBindings, EveryBindableKeyNamesACommand) {
    QWidget owner;
    TReaderCommands commands(&owner);
    for (const auto& [key, command] : KeyBindingTable())
        EXPECT_NE(commands.find(command), nullptr) << key;
}

TEST(Commands, ObjectNamesCaptionsAndShortcuts) {
    QWidget owner;
    TReaderCommands commands(&owner);
    EXPECT_EQ(commands.all().size(), CommandTable().size()); // identifiers are unique
    struct Case {
        const char* id;
        const char* caption;
        const char* shortcut;
    };
    const Case cases[] = {
        {"blbFeed", "&Feed...", "Ctrl+N"},
        {"blbFolder", "F&older...", "Ctrl+Shift+N"},
        {"blbSearchFolder", "S&earch Folder...", "Ctrl+Shift+P"},
        {"blbRefresh", "&Refresh", "F5"},
        {"blbRefreshAll", "Refresh &All", "Shift+F5"},
        {"blbMaximiseBrowser", "Maximise Browser", "F11"},
        {"blbNextUnreadItem", "Next &Unread Item", "Ctrl+J"},
        {"blbFeedContextMarkAllAsUnread", "Mark All as &Unread", "Ctrl+Shift+U"},
        {"blbRename", "R&ename", "F2"},
        {"blbExit", "E&xit", ""},
    };
    for (const Case& c : cases) {
        QAction* a = commands.find(c.id);
        ASSERT_NE(a, nullptr) << c.id;
        EXPECT_EQ(a->objectName(), c.id);
        EXPECT_EQ(a->text(), c.caption);
        EXPECT_EQ(a->shortcut(), QKeySequence(c.shortcut)) << c.id;
    }
    for (const char* id : {"blbUndo", "blbRedo", "blbCut", "blbCopy", "blbPaste"})
        EXPECT_FALSE(commands[id]->isEnabled()) << id;
    EXPECT_FALSE(commands["blbSubscribe"]->isEnabled());
}

} // namespace
} // namespace brontle
