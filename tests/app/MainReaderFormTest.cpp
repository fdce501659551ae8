/*
 * Checks the main reader window built over a fixture database with recording services: the object
 * names of its panes, bars and File menu, the layout and placement saved on close and restored by
 * the next window, the first-run toolbar reset, the keyboard file, hand-off commands, the deferred
 * startup and the two browser-position buttons. Options persist across windows within one test, so
 * the restart tests close the first window inside a scope before making the next. Tests reach
 * widgets by object name through findChild and reach commands by name through the command table.
 */
#include "app/MainReaderForm.h"
#include "AppTestSupport.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "app/WindowLayout.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;

// The recording services log questions, messages, editor bodies and New Feed addresses, and return
// queued answers, so the tests can check the window's output without real dialogs.
class MainReaderFormTest : public ::testing::Test {
protected:
    // A window over the fixture's database; `services` stays readable after it is made.
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TRecordingServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        return window;
    }
    // The splitter between the Items panel and the browser; its orientation follows the
    // browser-position commands.
    QSplitter* area(TMainReaderForm& w) {
        return w.findChild<QSplitter*>("vcdsFeedItemAndBrowserArea");
    }
    // The outer dock splitter whose sizes the restart test saves and expects back.
    QSplitter* site(TMainReaderForm& w) { return w.findChild<QSplitter*>("dsBrontleDockSite"); }

    TReaderFixture db;
    TRecordingServices* services = nullptr;
};

TEST_F(MainReaderFormTest, FrameHasThePanesMenusAndBarsInTheirPlaces) {
    auto w = makeWindow();
    for (const char* name : {"dpFeeds", "dpFeedItems", "dpBrowser", "vstFeeds", "acgFeedItem",
                             "pnlBrowser", "dcBrowserDock", "sbBrontleStatusBar"})
        EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
    // Index 0 is the menu bar, which is checked only for existence below, so the loop starts at 1
    // and the first title is never compared.
    const char* titles[] = {
        "Main Menu", "Browser Navigation Bar", "Browser Address Bar", "Main Toolbar",
        "Search",    "Browser Search Bar"};
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(w->bars().toolBar(i)->objectName(), titles[i]);
    EXPECT_NE(w->bars().bar(0), nullptr);
    // The File menu in its order; separators between the groups.
    QStringList file;
    for (QAction* a : w->bars().menu("siFile")->actions())
        file << (a->isSeparator() ? "|" : a->objectName());
    EXPECT_EQ(file.join(" "),
              "siNew | blbImportSubscriptions blbExportSubscriptions | blbPageSetup "
              "blbPrintPreview blbPrint | blbOptimiseDatabase blbWorkOffline | blbExit");
    EXPECT_FALSE(w->bars().menu("blbStyles")->menuAction()->isEnabled());
    // A fresh database's tree holds only its root row.
    EXPECT_EQ(w->feedTree()->model()->rowCount(), 1); // the root, loaded at creation
}

TEST_F(MainReaderFormTest, LayoutSurvivesARestart) {
    QList<int> siteSizes, areaSizes;
    {
        auto w = makeWindow();
        w->runDeferredStartup();
        w->resize(900, 650);
        w->move(40, 30);
        w->commands()["blbBrowserOnRight"]->trigger();
        site(*w)->setSizes({300, 600});
        area(*w)->setSizes({350, 550});
        // Lets the splitters apply the new sizes before they are read back as the values expected
        // after the restart.
        QCoreApplication::processEvents();
        siteSizes = site(*w)->sizes();
        areaSizes = area(*w)->sizes();
        w->commands()["blbStandardToolbar"]->setChecked(false);
        // Maximising happens after the sizes are recorded, because it hides the Items panel and
        // changes the area splitter.
        w->commands()["blbMaximiseBrowser"]->trigger();
        EXPECT_TRUE(w->findChild<QWidget*>("dpFeedItems")->isHidden());
        w->close();
    }
    TBROptions& options = Options();
    EXPECT_TRUE(options.GetBrowserIsMaximised());
    EXPECT_TRUE(options.GetBrowserOnRight());
    EXPECT_EQ(options.GetWidth(), 900);
    EXPECT_EQ(options.GetHeight(), 650);
    // The saved docking layout still holds the Items panel at its size.
    auto w = makeWindow();
    EXPECT_TRUE(w->commands()["blbMaximiseBrowser"]->isChecked());
    EXPECT_TRUE(w->findChild<QWidget*>("dpFeedItems")->isHidden());
    EXPECT_TRUE(w->layout().browserOnRight());
    EXPECT_TRUE(w->commands()["blbBrowserOnRight"]->isChecked());
    EXPECT_FALSE(w->commands()["blbBrowserOnBottom"]->isChecked());
    EXPECT_EQ(site(*w)->sizes(), siteSizes);
    EXPECT_FALSE(w->commands()["blbStandardToolbar"]->isChecked());
    EXPECT_TRUE(w->bars().toolBar(kBarMainToolbar)->isHidden());
    // The area sizes are compared only after leaving the maximised browser, since the Items panel
    // stays hidden until then.
    w->commands()["blbMaximiseBrowser"]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(area(*w)->sizes(), areaSizes);
    EXPECT_EQ(w->size(), QSize(900, 650));
}

// Showing the window maximised must not overwrite the saved normal size, and the next window must
// open maximised.
TEST_F(MainReaderFormTest, MaximisedWindowKeepsTheEarlierNormalPlacement) {
    Options().SetWidth(800);
    Options().SetHeight(600);
    {
        auto w = makeWindow();
        EXPECT_EQ(w->size(), QSize(800, 600));
        w->showMaximized();
        w->close();
    }
    EXPECT_TRUE(Options().GetIsMaximised());
    EXPECT_EQ(Options().GetWidth(), 800);
    EXPECT_EQ(Options().GetHeight(), 600);
    auto w = makeWindow();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
}

// When the first-run flag is set, the toolbar state saved by the earlier window is ignored and the
// main toolbar comes back on; closing that window then saves a layout the third window keeps.
TEST_F(MainReaderFormTest, FirstRunOfThisVersionIgnoresTheOldToolbarFile) {
    {
        auto w = makeWindow(); // the first run clears the flag
        w->commands()["blbStandardToolbar"]->setChecked(false);
        w->close();
    }
    Options().SetFirst20f3Run(true); // as an older version would have left it
    {
        auto w = makeWindow();
        EXPECT_TRUE(w->commands()["blbStandardToolbar"]->isChecked());
        EXPECT_FALSE(Options().GetFirst20f3Run());
        w->close(); // and its layout replaces the old file
    }
    auto w = makeWindow();
    EXPECT_TRUE(w->commands()["blbStandardToolbar"]->isChecked());
}

// An unreadable shortcut in the keyboard file leaves that command on the shortcut the test expects
// (Ctrl+P), while a readable one replaces the default.
TEST_F(MainReaderFormTest, KeyboardFileIsAppliedAtCreation) {
    test::WriteFile(db.dataDir() / "keyboard.ini", "[Default]\nRefresh=Ctrl+F5\nPrint=nonsense\n");
    auto w = makeWindow();
    EXPECT_EQ(w->commands()["blbRefresh"]->shortcut(), QKeySequence("Ctrl+F5"));
    EXPECT_EQ(w->commands()["blbPrint"]->shortcut(), QKeySequence("Ctrl+P"));
}

TEST_F(MainReaderFormTest, HandOffCommands) {
    auto w = makeWindow();
    w->runDeferredStartup();
    w->receiveHandOff({TCommandCode::UrlSubscribe, "http://page"});
    w->receiveHandOff({TCommandCode::EmailThis, "x"});
    EXPECT_EQ(services->messages, (QStringList{"'Subscribe to url' is not implemented yet",
                                               "'Email this' is not implemented yet"}));
    // "/w": Base64 of UTF-8; text that is not Base64 opens nothing.
    w->receiveHandOff({TCommandCode::WeblogThis, "aMOpIGjDqQ=="});
    w->receiveHandOff({TCommandCode::WeblogThis, "!!not base64!!"});
    // Only the valid Base64 argument reaches the editor; the invalid one adds no body.
    EXPECT_EQ(services->editorBodies, QStringList{QString::fromUtf8("h\xC3\xA9 h\xC3\xA9")});
    // "/s": the address without its feed: prefix goes to the New Feed dialog; so does an empty
    // one (the dialog then offers the clipboard).
    w->receiveHandOff({TCommandCode::Subscribe, "FEED://example.org/rss.xml"});
    w->receiveHandOff({TCommandCode::Subscribe, ""});
    EXPECT_EQ(services->subscribed, (QStringList{"example.org/rss.xml", ""}));
}

// A startup command set before the deferred startup waits: event processing alone shows nothing,
// and it runs only after runDeferredStartup.
TEST_F(MainReaderFormTest, StartupCommandRunsAfterTheDeferredStartup) {
    auto w = makeWindow();
    w->setStartupCommand({TCommandCode::EmailThis, ""});
    QCoreApplication::processEvents();
    EXPECT_TRUE(services->messages.isEmpty());
    w->runDeferredStartup();
    QCoreApplication::processEvents();
    EXPECT_EQ(services->messages, QStringList{"'Email this' is not implemented yet"});
}

// The two position buttons act as a pair: triggering the checked one keeps it checked, and the
// area splitter turns horizontal with the browser on the right and vertical with it at the bottom.
TEST_F(MainReaderFormTest, BrowserPositionButtonsShowOppositeStates) {
    auto w = makeWindow();
    TReaderCommands& c = w->commands();
    EXPECT_TRUE(c["blbBrowserOnBottom"]->isChecked());
    c["blbBrowserOnRight"]->trigger();
    EXPECT_TRUE(c["blbBrowserOnRight"]->isChecked());
    EXPECT_FALSE(c["blbBrowserOnBottom"]->isChecked());
    EXPECT_EQ(area(*w)->orientation(), Qt::Horizontal);
    c["blbBrowserOnRight"]->trigger(); // a second click keeps it down
    EXPECT_TRUE(c["blbBrowserOnRight"]->isChecked());
    c["blbBrowserOnBottom"]->trigger();
    EXPECT_FALSE(c["blbBrowserOnRight"]->isChecked());
    EXPECT_EQ(area(*w)->orientation(), Qt::Vertical);
}

} // namespace
} // namespace brontle
