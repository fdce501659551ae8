// The reading pane: the page command channel and its key, where navigations may go, hostile
// feed content displayed through the whole road (list selection, display job, page builder,
// browser), styles, feed discovery on a web page filling Subscribe, and the address history.
#include "app/ReadingPane.h"
#include "ItemListTestSupport.h"
#include "app/BrowserAddressHistory.h"
#include "app/BrowserPage.h"
#include "app/ItemListPane.h"
#include "app/ItemListView.h"
#include "app/PageScheme.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPaneCommands.h"
#include "app/WindowJobs.h"
#include "platform/BRPaths.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace brontle {
namespace {

using test::TItemSpec;

TEST(PageCommandTest, OnlyTheCurrentKeyOpensTheChannel) {
    constexpr int key = 123456;
    struct Case {
        const char* title;
        bool command;
        TPageCommandType type;
        int id;
    };
    const Case cases[] = {
        {"", false, {}, 0},
        {"Brontle Reader", false, {}, 0},
        {"BrontleCommand?Type=MarkAsRead&Id=5&SecurityKey=123456", true,
         TPageCommandType::MarkAsRead, 5},
        {"BrontleCommand?Type=MarkAsUnread&Id=6&SecurityKey=123456&Seq=2", true,
         TPageCommandType::MarkAsUnread, 6},
        {"Page - BrontleCommand?Type=Delete&Id=7&SecurityKey=123456", true,
         TPageCommandType::Delete, 7},
        {"BrontleCommand?Type=markasread&Id=5&SecurityKey=123456", true, TPageCommandType::Unknown,
         5},
        {"BrontleCommand?Type=MarkAsRead&Id=5&SecurityKey=654321", false, {}, 0},
        {"BrontleCommand?Type=MarkAsRead&Id=5&SecurityKey=1234567", false, {}, 0},
        {"BrontleCommand?Type=MarkAsRead&Id=5&SecurityKey=", false, {}, 0},
        {"BrontleCommand?Type=MarkAsRead&Id=5", false, {}, 0},
        {"BrontleCommand?Type=Delete&Id=abc&SecurityKey=999999", false, {}, 0},
    };
    for (const Case& c : cases) {
        std::optional<TPageCommand> command = ParsePageCommand(c.title, key);
        ASSERT_EQ(command.has_value(), c.command) << c.title;
        if (command) {
            EXPECT_EQ(command->type, c.type) << c.title;
            EXPECT_EQ(command->itemId, c.id) << c.title;
        }
    }
    // With the right key, an id that is not a number is an error, not a silent command.
    EXPECT_THROW(ParsePageCommand("BrontleCommand?Type=Delete&Id=abc&SecurityKey=123456", key),
                 EPageCommandError);
    EXPECT_THROW(ParsePageCommand("BrontleCommand?Type=Delete&Id=7x&SecurityKey=123456", key),
                 EPageCommandError);
}

TEST(BrowserNavigationTest, ItemPagesNeverLeaveByThemselvesAndLinksMayLeaveTheProgram) {
    using P = QWebEnginePage;
    using A = TNavigationAction;
    const QUrl web("http://example.com/post");
    const QUrl local("file:///tmp/other.html");
    const QUrl own("brontle-page://pages/3.html");
    const QUrl mail("mailto:someone@example.com");
    struct Case {
        QUrl url;
        P::NavigationType type;
        bool mainFrame, fromItemPage, newWindow, userNavigation;
        A action;
    };
    const Case cases[] = {
        // From an item page: a refresh or redirect in feed content is refused...
        {web, P::NavigationTypeRedirect, true, true, false, false, A::Refuse},
        {web, P::NavigationTypeOther, true, true, false, false, A::Refuse},
        {web, P::NavigationTypeFormSubmitted, true, true, false, false, A::Refuse},
        // ...frames inside it are the page's business...
        {web, P::NavigationTypeRedirect, false, true, false, false, A::Accept},
        // ...and what the user and the program ask for goes.
        {web, P::NavigationTypeLinkClicked, true, true, false, false, A::Accept},
        {web, P::NavigationTypeLinkClicked, true, true, true, false, A::OpenOutside},
        {own, P::NavigationTypeLinkClicked, true, true, true, false, A::Accept},
        // Nothing but web and program pages from a program page, however it is asked for; mail
        // goes to the desktop.
        {local, P::NavigationTypeLinkClicked, true, true, true, false, A::Refuse},
        {local, P::NavigationTypeTyped, true, true, false, true, A::Refuse},
        {QUrl("data:text/html,<b>x</b>"), P::NavigationTypeLinkClicked, true, true, false, false,
         A::Refuse},
        {mail, P::NavigationTypeLinkClicked, true, true, false, false, A::OpenOutside},
        {mail, P::NavigationTypeLinkClicked, true, false, false, false, A::OpenOutside},
        {web, P::NavigationTypeTyped, true, true, false, false, A::Accept},
        {web, P::NavigationTypeBackForward, true, true, false, false, A::Accept},
        // With NewBrowserWindow a permalink opened from the list leaves too; Home and Go stay.
        {web, P::NavigationTypeTyped, true, true, true, false, A::OpenOutside},
        {web, P::NavigationTypeTyped, true, true, true, true, A::Accept},
        // Web pages: with NewBrowserWindow only what the user asked for (and its redirects while
        // it loads) stays in the pane; history moves stay too.
        {web, P::NavigationTypeLinkClicked, true, false, true, false, A::OpenOutside},
        {web, P::NavigationTypeLinkClicked, true, false, true, true, A::Accept},
        {web, P::NavigationTypeRedirect, true, false, true, true, A::Accept},
        {web, P::NavigationTypeRedirect, true, false, true, false, A::OpenOutside},
        {web, P::NavigationTypeFormSubmitted, true, false, true, false, A::OpenOutside},
        {web, P::NavigationTypeOther, true, false, true, false, A::OpenOutside},
        {web, P::NavigationTypeBackForward, true, false, true, false, A::Accept},
        {web, P::NavigationTypeReload, true, false, true, false, A::Accept},
        {web, P::NavigationTypeRedirect, true, false, false, false, A::Accept},
        // Whoever asks, nothing but web addresses and the program's pages show, in the page or
        // in any frame of it: the engine would hand the others to the desktop.
        {local, P::NavigationTypeOther, true, false, true, false, A::Refuse},
        {QUrl("ssh://x@h/"), P::NavigationTypeLinkClicked, true, false, false, false, A::Refuse},
        {QUrl("smb://h/s"), P::NavigationTypeLinkClicked, false, false, false, false, A::Refuse},
        {QUrl("smb://h/s"), P::NavigationTypeOther, false, true, false, false, A::Refuse},
        {local, P::NavigationTypeOther, false, false, false, false, A::Refuse},
        {QUrl("about:srcdoc"), P::NavigationTypeOther, false, true, false, false, A::Accept},
        {QUrl("data:text/html,x"), P::NavigationTypeOther, false, false, false, false, A::Accept},
        {web, P::NavigationTypeOther, false, false, true, false, A::Accept},
        // Mail leaves only when a link asks for it, not as a page moves on by itself.
        {mail, P::NavigationTypeRedirect, true, false, false, false, A::Refuse},
        {mail, P::NavigationTypeOther, false, true, false, false, A::Refuse},
        {mail, P::NavigationTypeLinkClicked, false, false, false, false, A::OpenOutside},
        // Only the program leads the pane into its own pages.
        {own, P::NavigationTypeLinkClicked, true, false, false, false, A::Refuse},
        {own, P::NavigationTypeRedirect, true, false, false, false, A::Refuse},
        {own, P::NavigationTypeTyped, true, false, false, false, A::Accept},
        {own, P::NavigationTypeBackForward, true, false, false, false, A::Accept},
    };
    for (const Case& c : cases) {
        TNavigationRequest r;
        r.url = c.url;
        r.type = c.type;
        r.mainFrame = c.mainFrame;
        r.fromItemPage = c.fromItemPage;
        r.newBrowserWindow = c.newWindow;
        r.userNavigation = c.userNavigation;
        EXPECT_EQ(DecideNavigation(r), c.action) << c.url.toString().toStdString() << " type "
                                                 << int(c.type) << " item page " << c.fromItemPage;
    }
    EXPECT_TRUE(MayOpenOutside(QUrl("https://example.com/")));
    EXPECT_TRUE(MayOpenOutside(QUrl("mailto:someone@example.com")));
    EXPECT_FALSE(MayOpenOutside(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(MayOpenOutside(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(MayOpenOutside(QUrl("ftp://example.com/file")));
    EXPECT_FALSE(MayOpenOutside(own));
}

TEST(AddressHistoryTest, GoKeepsTwentyFiveTypedAddressesNewestFirst) {
    test::IsolatedUserFolders folders;
    QStringList many;
    for (int i = 1; i <= 30; ++i)
        many << QString("http://site%1.example/").arg(i);
    ASSERT_TRUE(WriteAddressHistory(many));
    QStringList stored = ReadAddressHistory();
    ASSERT_EQ(stored.size(), 25);
    EXPECT_EQ(stored.front(), many.front());

    QComboBox box;
    box.setEditable(true);
    FillAddressHistory(&box);
    EXPECT_EQ(box.count(), 25);
    RememberTypedAddress(&box, "http://new.example/");
    RememberTypedAddress(&box, "http://site3.example/"); // known: stays where it is
    stored = ReadAddressHistory();
    EXPECT_EQ(stored.size(), 25);
    EXPECT_EQ(stored[0], "http://new.example/");
    EXPECT_EQ(stored[1], "http://site1.example/");
    EXPECT_EQ(stored.count("http://site3.example/"), 1);
}

// A window with the display job running and the Classic style unpacked.
class ReadingPaneTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    ReadingPaneTest() {
        Options().SetRemoveUnsafeHtml(false); // the page policy alone must hold
        feed = db().addFeed("http://feed.example/rss", db().nodeOfType(ntFeeds), "Feed");
    }

    void start() {
        openWindow();
        window().runDeferredStartup(); // display job, styles
        pane().setOutsideOpener([this](const QUrl& url) { outside << url; });
    }
    TReadingPane& pane() { return *window().readingPane(); }

    // Selects the items (a plain click, then Ctrl+clicks) and waits for their page to load.
    bool display(std::initializer_list<int> ids) {
        bool first = true;
        for (int id : ids) {
            auto p = list().list().PositionOf(id);
            if (!p)
                return false;
            if (first)
                list().view()->ensureRowVisible(list().rows().rowOfPosition(int(*p)));
            const QRect cell =
                list().view()->cellRect(list().rows().rowOfPosition(int(*p)), kColTitle);
            QTest::mouseClick(list().view()->viewport(), Qt::LeftButton,
                              first ? Qt::KeyboardModifiers() : Qt::ControlModifier, cell.center());
            first = false;
        }
        return pageShownAfter(pane().lastPageFile());
    }
    // Waits until a page file other than `before` has loaded in the browser.
    bool pageShownAfter(const QString& before) {
        return QTest::qWaitFor(
            [&] { return pane().lastPageFile() != before && pane().lastPageShown(); }, 20000);
    }
    QVariant run(const QString& script) {
        QVariant result;
        bool done = false;
        pane().browser()->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            ADD_FAILURE() << "the script did not finish: " << script.toStdString();
        return result;
    }
    QString command(const char* type, int id, int key) {
        return QString("BrontleCommand?Type=%1&Id=%2&SecurityKey=%3").arg(type).arg(id).arg(key);
    }
    void setTitle(const QString& title) {
        run(QString("document.title = %1; true").arg('"' + title + '"'));
    }

    // An application folder of the test's own, used from then on: the built Classic style and
    // one more style whose only file is `itemTemplate` as its item page, and any other files.
    void useStyleFolder(const std::string& style, const std::string& itemTemplate,
                        std::vector<std::pair<std::string, std::string>> files = {}) {
        const std::filesystem::path styles = appFolder_.path() / "Styles";
        std::filesystem::create_directories(styles);
        std::filesystem::copy_file(std::filesystem::path(BRONTLE_BUILD_APP_DIR) / "Styles" /
                                       "Classic.srs",
                                   styles / "Classic.srs");
        files.emplace_back("item.html", itemTemplate);
        test::WriteZip(styles / (style + ".srs"), files);
        appDirEnv_.emplace("BRONTLE_APP_DIR", appFolder_.str());
    }

    int feed = -1;
    QList<QUrl> outside;

private:
    test::TempDir appFolder_;
    std::optional<test::ScopedEnv> appDirEnv_;
};

// Item templates of the styles a test makes.
constexpr const char* kMarkedItem =
    "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\"><body class=\"marked\">"
    "<p mc:repeat=\"item feed/item\">MARKED <span mc:replace=\"item::item/title\">t</span></p>"
    "</body></html>";
// Its root is dropped: every page made with it is empty.
constexpr const char* kEmptyItem = "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\" "
                                   "mc:condition=\"feed/nothing\"><body>never</body></html>";

TEST_F(ReadingPaneTest, PageCommandsActOnlyWithTheKeyOfTheShownPage) {
    const int first = addItem(feed, {"First", DatabaseNow() - 0.1});
    const int second = addItem(feed, {"Second", DatabaseNow() - 0.2});
    start();
    selectNodes({feed});
    ASSERT_TRUE(display({first}));
    EXPECT_TRUE(pane().lastPageFile().endsWith(".html"));
    const int firstKey = pane().display().securityKey();
    EXPECT_GE(firstKey, 100000);
    EXPECT_LT(firstKey, 999999);
    // The style's own script gave the item its buttons.
    EXPECT_EQ(run("document.querySelectorAll('.item-actions button').length").toInt(), 3);

    int handled = 0;
    QObject::connect(&pane(), &TReadingPane::pageCommandHandled, [&] { ++handled; });
    setTitle(command("MarkAsRead", first, firstKey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled == 1; }, 5000));
    EXPECT_EQ(statusOf(first), 2);
    EXPECT_EQ(list().statusImageAt(0), kImgRead);

    // Choosing the style in use again changes nothing.
    QMenu* styles = window().bars().menu("blbStyles");
    ASSERT_FALSE(styles->actions().isEmpty());
    EXPECT_EQ(styles->actions()[0]->text(), "Classic");
    EXPECT_TRUE(styles->actions()[0]->isChecked());
    EXPECT_TRUE(styles->menuAction()->isEnabled());
    const QString shown = pane().lastPageFile();
    styles->actions()[0]->trigger();
    // Nor does selecting the shown item again: the same ids are never shown twice in a row.
    const QRect cell = list().view()->cellRect(list().rows().rowOfPosition(0), kColTitle);
    QTest::mouseClick(list().view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::qWait(300);
    EXPECT_EQ(pane().lastPageFile(), shown);

    // A browser made anew (as after its page process died) shows pages and hears titles again.
    const int generation = pane().browserGeneration();
    pane().recreateBrowser();
    EXPECT_EQ(pane().browserGeneration(), generation + 1);
    EXPECT_TRUE(window().jobs().webBrowserRecreated.IsSet());

    // A new display draws a new key: the old one is worth nothing.
    ASSERT_TRUE(display({second}));
    const int secondKey = pane().display().securityKey();
    ASSERT_NE(secondKey, firstKey);
    setTitle(command("MarkAsRead", second, firstKey));
    setTitle(command("Delete", second, secondKey + 1));
    QTest::qWait(300);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(statusOf(second), 0);

    setTitle(command("Delete", second, secondKey));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled == 2; }, 5000));
    EXPECT_EQ(SharedConnection().QueryInt("SELECT FeedId FROM FeedItem WHERE Id = " +
                                          std::to_string(second)),
              db().nodeOfType(ntDeletedItems));
    EXPECT_EQ(list().itemCount(), 1);
}

// The key guards the channel before the first display too, and a page holds it in its script
// only: nothing of the document (an attribute a style sheet could select on, a text) shows it,
// yet the style's buttons send it.
TEST_F(ReadingPaneTest, TheKeyIsRandomFromTheStartAndOnlyThePageScriptHoldsIt) {
    const int item = addItem(feed, {"Only", DatabaseNow() - 0.1});
    start();
    const int before = pane().display().securityKey();
    EXPECT_GE(before, 100000);
    EXPECT_LT(before, 999999);
    selectNodes({feed});
    ASSERT_TRUE(display({item}));
    const QString key = QString::number(pane().display().securityKey());
    EXPECT_FALSE(run(QString("Array.from(document.querySelectorAll('*')).some(e => "
                             "Array.from(e.attributes).some(a => a.value.includes('%1')))")
                         .arg(key))
                     .toBool())
        << "an attribute holds the key";
    EXPECT_FALSE(run(QString("document.body.outerHTML.includes('%1')").arg(key)).toBool());

    int handled = 0;
    QObject::connect(&pane(), &TReadingPane::pageCommandHandled, [&] { ++handled; });
    run("document.querySelector('.item-actions button').click(); true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled == 1; }, 5000));
    EXPECT_EQ(statusOf(item), 2);
}

TEST_F(ReadingPaneTest, DeleteFromAPageSelectsTheRowTakingItsPlaceOnlyAfterASingleSelection) {
    std::vector<int> ids; // list positions 0 to 4
    for (int i = 0; i < 5; ++i)
        ids.push_back(addItem(feed, {"Item", DatabaseNow() - 0.1 * (i + 1)}));
    start();
    selectNodes({feed});
    int handled = 0;
    QObject::connect(&pane(), &TReadingPane::pageCommandHandled, [&] { ++handled; });
    auto deleteShown = [&](int id) {
        const int before = handled;
        setTitle(command("Delete", id, pane().display().securityKey()));
        return QTest::qWaitFor([&] { return handled == before + 1; }, 5000);
    };
    auto shownId = [&] {
        return run("document.querySelector('article.item').getAttribute('data-item-id')").toInt();
    };

    // The row below moves up into the deleted one's place, and is selected and shown.
    ASSERT_TRUE(display({ids[1]}));
    QString page = pane().lastPageFile();
    ASSERT_TRUE(deleteShown(ids[1]));
    EXPECT_EQ(list().currentPosition(), 1);
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{ids[2]});
    ASSERT_TRUE(pageShownAfter(page));
    EXPECT_EQ(shownId(), ids[2]);

    // Deleting the last row selects the new last one.
    ASSERT_TRUE(display({ids[4]}));
    page = pane().lastPageFile();
    ASSERT_TRUE(deleteShown(ids[4]));
    EXPECT_EQ(list().currentPosition(), 2);
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{ids[3]});
    ASSERT_TRUE(pageShownAfter(page));
    EXPECT_EQ(shownId(), ids[3]);

    // With several rows selected the others stay as they were: the row now in the deleted one's
    // place is not selected.
    ASSERT_TRUE(display({ids[0], ids[3]}));
    ASSERT_TRUE(deleteShown(ids[0]));
    EXPECT_EQ(list().itemCount(), 2);
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{ids[3]});
}

TEST_F(ReadingPaneTest, ChoosingAnotherStyleDrawsTheShownItemAgainInIt) {
    ASSERT_NO_FATAL_FAILURE(useStyleFolder("Marked", kMarkedItem));
    const int item = addItem(feed, {"Shown", DatabaseNow() - 0.1});
    addItem(feed, {"Other", DatabaseNow() - 0.2});
    start();
    selectNodes({feed});
    ASSERT_TRUE(display({item}));
    EXPECT_EQ(run("document.querySelectorAll('article.item').length").toInt(), 1);

    QMenu* styles = window().bars().menu("blbStyles");
    auto button = [styles](const QString& caption) -> QAction* {
        for (QAction* a : styles->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    QAction* classic = button("Classic");
    QAction* marked = button("Marked");
    ASSERT_TRUE(classic && marked);
    EXPECT_TRUE(classic->isChecked());
    EXPECT_FALSE(marked->isChecked());

    int rebuilt = 0;
    QObject::connect(&list(), &TItemListPane::listRebuilt, [&] { ++rebuilt; });
    const QString page = pane().lastPageFile();
    marked->trigger();
    EXPECT_EQ(Options().GetCurrentStyle(), "Marked");
    EXPECT_TRUE(marked->isChecked());
    EXPECT_FALSE(classic->isChecked());
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{item});
    ASSERT_TRUE(pageShownAfter(page));
    EXPECT_EQ(run("document.body.className + ':' + document.body.textContent.trim()").toString(),
              "marked:MARKED Shown");
}

TEST_F(ReadingPaneTest, AFeedOpensInItsOverviewOfTheFirstUnreadItems) {
    Options().SetUseOverView(true);
    Options().SetOverViewItems(2);
    Options().SetOnlyShowUnread(true);
    const int read = addItem(feed, {"Read", DatabaseNow() - 0.1, 2});
    const int second = addItem(feed, {"Second", DatabaseNow() - 0.2, 0});
    const int third = addItem(feed, {"Third", DatabaseNow() - 0.3, 1});
    addItem(feed, {"Fourth", DatabaseNow() - 0.4, 0});
    start();
    selectNodes({feed});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().lastPageShown(); }, 20000));
    EXPECT_EQ(run("Array.from(document.querySelectorAll('article.item'))"
                  ".map(a => a.getAttribute('data-item-id')).join(',')")
                  .toString(),
              QString("%1,%2").arg(second).arg(third));
    EXPECT_NE(read, second);
    EXPECT_TRUE(list().displayedIds().empty()); // nothing is selected
}

// Runs `action` on the next modal dialog of type D once it is open.
template <class D> void OnNextDialog(std::function<void(D*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start(20);
}

TEST_F(ReadingPaneTest, PrintWritesTheShownItemAndThePreviewDrawsIt) {
    // Long enough for several pages: a blank or failed print would give one at most.
    std::string body;
    for (int i = 0; i < 45; ++i)
        body += "<p>Paragraph " + std::to_string(i) + "</p>";
    const int item = addItem(feed, {"Printed item", DatabaseNow() - 0.1, 0, "", 0, false, body});
    start();
    selectNodes({feed});
    ASSERT_TRUE(display({item}));

    test::TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "item.pdf").string());
    pane().printer().setOutputFormat(QPrinter::PdfFormat);
    pane().printer().setOutputFileName(pdf);
    pane().printer().setResolution(150); // the engine draws every page as an image: keep it small
    OnNextDialog<QPrintDialog>([](QPrintDialog* d) { d->accept(); });
    window().commands()["blbPrint"]->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(pdf);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("%%EOF");
        },
        20000));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));

    // The preview has its pages before it shows: the engine prints while the dialog waits.
    int pages = -1;
    OnNextDialog<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        if (auto* preview = d->findChild<QPrintPreviewWidget*>())
            pages = preview->pageCount();
        d->reject();
    });
    window().commands()["blbPrintPreview"]->trigger();
    EXPECT_GE(pages, 2);
}

// The page's Mark read / Mark unread button follows marks made outside the page: by the
// selection, by Mark as Read and by Mark as Unread.
TEST_F(ReadingPaneTest, ThePagesMarkButtonFollowsMarksMadeOutsideThePage) {
    Options().SetMarkAsReadOnSelection(true);
    Options().SetSecondsWaitBeforeMarkAsRead(0);
    const int item = addItem(feed, {"Only", DatabaseNow() - 0.1});
    start();
    selectNodes({feed});
    ASSERT_TRUE(display({item}));
    const QString shownButtons = "Array.from(document.querySelectorAll('.item-actions button'))"
                                 ".filter(function (b) { return !b.hidden; })"
                                 ".map(function (b) { return b.textContent; }).join(',')";
    auto buttonsBecome = [&](const QString& wanted) {
        return QTest::qWaitFor([&] { return run(shownButtons).toString() == wanted; }, 10000);
    };
    // Marked read by its selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(item) == 2; }, 10000));
    EXPECT_TRUE(buttonsBecome("Mark unread,Delete")) << run(shownButtons).toString().toStdString();
    window().commands()["blbFeedItemContextMarkAsUnread"]->trigger();
    EXPECT_EQ(statusOf(item), 0);
    EXPECT_TRUE(buttonsBecome("Mark read,Delete")) << run(shownButtons).toString().toStdString();
    window().commands()["blbFeedItemContextMarkAsRead"]->trigger();
    EXPECT_TRUE(buttonsBecome("Mark unread,Delete")) << run(shownButtons).toString().toStdString();
}

// Edit > Select All and Copy act on the reading pane when it has the focus, through the engine.
TEST_F(ReadingPaneTest, SelectAllAndCopyWorkOnTheShownPage) {
    const int item = addItem(
        feed, {"Copied headline", DatabaseNow() - 0.1, 0, "", 0, false, "<p>Body words</p>"});
    start();
    selectNodes({feed});
    ASSERT_TRUE(display({item}));
    QApplication::clipboard()->clear();
    pane().browser()->setFocus();
    window().bars().menu("siEdit")->aboutToShow();
    ASSERT_TRUE(window().commands()["blbCopy"]->isEnabled());
    window().commands()["blbSelectAll"]->trigger();
    window().commands()["blbCopy"]->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text().contains("Body words"); }, 10000))
        << QApplication::clipboard()->text().toStdString();
}

TEST_F(ReadingPaneTest, TheItemShownLastIsShownAgainAfterAnOverview) {
    Options().SetUseOverView(true);
    const int item = addItem(feed, {"Only", DatabaseNow() - 0.1});
    const int other = db().addFeed("http://other.example/rss", db().nodeOfType(ntFeeds), "Other");
    addItem(other, {"Elsewhere", DatabaseNow() - 0.2});
    start();
    auto overviewOf = [&](int node) {
        const QString before = pane().lastPageFile();
        selectNodes({node});
        return QTest::qWaitFor(
            [&] { return pane().lastPageFile() != before && pane().pageLoaded(); }, 20000);
    };
    ASSERT_TRUE(overviewOf(feed));
    ASSERT_TRUE(display({item}));
    ASSERT_TRUE(overviewOf(other));
    ASSERT_TRUE(overviewOf(feed));
    // The overview replaced the item's page: choosing the item again shows it.
    ASSERT_TRUE(display({item}));
    EXPECT_EQ(run("document.querySelectorAll('article.item').length").toInt(), 1);
}

TEST_F(ReadingPaneTest, AnEmptyPageShowsNothingRatherThanAMissingFile) {
    ASSERT_NO_FATAL_FAILURE(useStyleFolder("Empty", kEmptyItem));
    Options().SetCurrentStyle("Empty");
    Options().SetUseOverView(false);
    addItem(feed, {"Nothing to see", DatabaseNow() - 0.1});
    start();
    selectNodes({feed});
    QList<QUrl> shown;
    QObject::connect(&pane(), &TReadingPane::navigated, [&](const QUrl& url) { shown << url; });
    const QRect cell = list().view()->cellRect(list().rows().rowOfPosition(0), kColTitle);
    QTest::mouseClick(list().view()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20000));
    QTest::qWait(300); // nothing else follows
    EXPECT_EQ(shown, QList<QUrl>{QUrl("about:blank")});
    EXPECT_TRUE(pane().lastPageFile().isEmpty());
}

TEST_F(ReadingPaneTest, HostileItemsRunNoScriptAndCannotMoveThePane) {
    const char* descriptions[] = {
        "<script>document.title='HOSTILE1'</script>",
        "<img src=\"x\" onerror=\"document.title='HOSTILE2'\">",
        "<svg onload=\"document.title='HOSTILE3'\"></svg>",
        "<meta http-equiv=\"refresh\" content=\"0;url=http://127.0.0.1:9/away\">",
        "<iframe srcdoc=\"<script>parent.document.title='HOSTILE4'</script>\"></iframe>",
        "<a id=\"out\" href=\"http://127.0.0.1:9/link\">a link</a>",
    };
    std::vector<int> ids;
    double when = DatabaseNow();
    for (const char* d : descriptions)
        ids.push_back(addItem(feed, {"Item", when -= 0.01, 0, "", 0, false, d}));
    start();
    selectNodes({feed});
    QStringList titles;
    ASSERT_TRUE(display({ids[0]}));
    QObject::connect(pane().browser(), &QWebEngineView::titleChanged,
                     [&](const QString& t) { titles << t; });
    ASSERT_TRUE(display({ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]}));
    const QUrl page = pane().browser()->url();
    QTest::qWait(1500);
    EXPECT_EQ(pane().browser()->url(), page) << "the pane left its page";
    for (const QString& t : titles)
        EXPECT_FALSE(t.contains("HOSTILE")) << t.toStdString();
    EXPECT_FALSE(run("document.title").toString().contains("HOSTILE"));
    // The style's script did run, so the silence above is the policy's doing.
    EXPECT_EQ(run("document.querySelectorAll('.item-actions button').length").toInt(), 18);

    // A link clicked with NewBrowserWindow on goes to the desktop's browser, not the pane.
    Options().SetNewBrowserWindow(true);
    run("document.getElementById('out').click(); true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outside.isEmpty(); }, 5000));
    EXPECT_EQ(outside.front(), QUrl("http://127.0.0.1:9/link"));
    EXPECT_EQ(pane().browser()->url(), page);
}

QByteArray PngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An item page whose style takes a web style sheet (the item's permalink, here) and shows a
// picture of its own beside the item's content.
constexpr const char* kRemoteSheetItem =
    "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\"><head><title>t</title></head>"
    "<body><img id=\"own\" src=\"own.png\"/><div mc:repeat=\"item feed/item\">"
    "<link rel=\"stylesheet\" href=\"\" mc:attributes=\"href item::item/permalink\"/>"
    "<p id=\"styled\">styled</p><div mc:content=\"item::item/description\"></div></div>"
    "</body></html>";

TEST_F(ReadingPaneTest, WebPicturesMediaAndStylesLoadUnlessTheUserBlocksThem) {
    const std::string png = PngOf(7, 4).toStdString();
    ASSERT_NO_FATAL_FAILURE(useStyleFolder("Remote", kRemoteSheetItem, {{"own.png", png}}));
    Options().SetCurrentStyle("Remote");
    test::LocalHttpServer server;
    server.SetFallback([png](const httplib::Request& req, httplib::Response& res) {
        if (req.path.ends_with(".png"))
            res.set_content(png, "image/png");
        else if (req.path.ends_with(".css"))
            res.set_content("#styled { color: rgb(1, 2, 3); }", "text/css");
        else
            res.set_content(std::string(64, '\0'), "video/mp4");
    });
    // Each item asks for files of its own name, so nothing comes from the engine's cache.
    auto item = [&](const std::string& name, double age) {
        const std::string body = "<img id=\"pic\" src=\"" + server.Url("/" + name + ".png") +
                                 "\"><video preload=\"auto\" src=\"" +
                                 server.Url("/" + name + ".mp4") + "\"></video>";
        return addItem(feed, {name, DatabaseNow() - age, 0, "", 0, false, body,
                              server.Url("/" + name + ".css")});
    };
    const int shown = item("shown", 0.1);
    const int blocked = item("blocked", 0.2);
    auto loaded = [&](const char* id) {
        return QTest::qWaitFor(
            [&] { return run(QString("document.getElementById('%1').complete").arg(id)).toBool(); },
            10000);
    };
    auto width = [&](const char* id) {
        return run(QString("document.getElementById('%1').naturalWidth").arg(id)).toInt();
    };
    const QString color = "getComputedStyle(document.getElementById('styled')).color";
    EXPECT_FALSE(Options().GetBlockRemotePictures()) << "web pictures show by default";
    start();
    selectNodes({feed});

    ASSERT_TRUE(display({shown}));
    ASSERT_TRUE(loaded("pic") && loaded("own"));
    EXPECT_EQ(width("pic"), 7);
    EXPECT_EQ(width("own"), 7);
    EXPECT_EQ(server.LastRequest("/shown.png").path, "/shown.png");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run(color).toString() == "rgb(1, 2, 3)"; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server.LastRequest("/shown.mp4").path == "/shown.mp4"; }, 10000));

    // Blocked: the page's load event waits for every picture and sheet, and by then none of
    // them was even asked for. The style's own picture still shows.
    Options().SetBlockRemotePictures(true);
    ASSERT_TRUE(display({blocked}));
    ASSERT_TRUE(loaded("pic") && loaded("own"));
    EXPECT_EQ(width("pic"), 0);
    EXPECT_EQ(width("own"), 7);
    EXPECT_NE(run(color).toString(), "rgb(1, 2, 3)");
    for (const char* path : {"/blocked.png", "/blocked.css", "/blocked.mp4"})
        EXPECT_EQ(server.LastRequest(path).path, "") << path;
}

TEST_F(ReadingPaneTest, AnItemPageHasNoLocalFilePowersAndShowsNoScriptAddresses) {
    test::TempDir local;
    test::WriteFile(local / "hostname", "LOCAL-SECRET");
    const QString file =
        QUrl::fromLocalFile(QString::fromStdString((local / "hostname").string())).toString();
    const int item = addItem(feed, {"Item", DatabaseNow() - 0.1});
    start();
    selectNodes({feed});
    ASSERT_TRUE(display({item}));
    const QUrl page = pane().browser()->url();
    EXPECT_EQ(page.scheme().toStdString(), "brontle-page");
    EXPECT_EQ(page.toString().toStdString(),
              PageAddressOfFile(pane().lastPageFile()).toString().toStdString());
    EXPECT_EQ(run("location.protocol").toString().toStdString(), "brontle-page:");

    // A script running in the page (here one the test runs) tries both ways to read a file.
    run(QString(R"(window.reads = [];
        const request = new XMLHttpRequest();
        request.onload = () => reads.push('xhr:' + request.responseText);
        request.onerror = () => reads.push('xhr failed');
        try { request.open('GET', '%1'); request.send(); }
        catch (e) { reads.push('xhr refused'); }
        fetch('%1').then(r => r.text()).then(t => reads.push('fetch:' + t),
                                             () => reads.push('fetch failed'));
        true)")
            .arg(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run("reads.length").toInt() == 2; }, 10000));
    const QString reads = run("reads.join(' ')").toString();
    EXPECT_FALSE(reads.contains("LOCAL-SECRET")) << reads.toStdString();

    // Neither a feed's script address nor a local file reaches the pane; mail goes outside.
    QList<QUrl> navigations;
    QObject::connect(&pane(), &TReadingPane::navigated,
                     [&](const QUrl& url) { navigations << url; });
    pane().navigate(QUrl("javascript:document.title='RAN'"));
    pane().navigate(QUrl(file));
    pane().navigate(QUrl("data:text/html,<p>x</p>"));
    pane().navigate(QUrl("mailto:someone@example.com"));
    EXPECT_TRUE(navigations.isEmpty());
    EXPECT_EQ(outside, QList<QUrl>{QUrl("mailto:someone@example.com")});
    EXPECT_EQ(pane().browser()->url(), page);
    EXPECT_NE(run("document.title").toString(), "RAN");
}

// "Browse to permalink when missing description": an item without text of its own shows its web
// page; one with text, or with the setting off, shows its own page.
TEST_F(ReadingPaneTest, AnItemWithoutTextShowsItsWebPageWhenTheSettingSaysSo) {
    test::LocalHttpServer server;
    server.Get("/story.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>The story</body></html>", "text/html");
    });
    const std::string story = server.Url("/story.html");
    const int bare = addItem(feed, {"Bare", DatabaseNow() - 0.1, 0, "", 0, false, " ", story});
    const int told =
        addItem(feed, {"Told", DatabaseNow() - 0.2, 0, "", 0, false, "<p>Words</p>", story});
    Options().SetBrowsePermalink(true);
    start();
    selectNodes({feed});
    const QUrl storyUrl(QString::fromStdString(story));
    auto click = [&](int id) {
        auto p = list().list().PositionOf(id);
        ASSERT_TRUE(p);
        const QRect cell = list().view()->cellRect(list().rows().rowOfPosition(int(*p)), kColTitle);
        QTest::mouseClick(list().view()->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(bare);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane().browser()->url() == storyUrl && pane().pageLoaded(); }, 20000));
    EXPECT_EQ(run("document.body.textContent").toString(), "The story");

    ASSERT_TRUE(display({told}));
    EXPECT_EQ(run("document.querySelectorAll('article.item').length").toInt(), 1);

    Options().SetBrowsePermalink(false);
    ASSERT_TRUE(display({bare}));
    EXPECT_EQ(run("document.querySelectorAll('article.item').length").toInt(), 1);
}

TEST_F(ReadingPaneTest, WithNewBrowserWindowHomeStaysInThePaneButItsLinksLeave) {
    test::LocalHttpServer server;
    server.Get("/home.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href=\"/away.html\">away</a></body></html>", "text/html");
    });
    Options().SetNewBrowserWindow(true);
    Options().SetHomeAddress(server.Url("/home.html"));
    start();
    const QUrl home(QString::fromStdString(server.Url("/home.html")));
    window().commands()["blbHome"]->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane().browser()->url() == home && pane().pageLoaded(); }, 20000));
    EXPECT_TRUE(outside.isEmpty());
    ASSERT_EQ(run("document.links.length").toInt(), 1) << "the home page is not in the pane";

    run("document.querySelector('a').click(); true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outside.isEmpty(); }, 5000));
    EXPECT_EQ(outside, QList<QUrl>{QUrl(QString::fromStdString(server.Url("/away.html")))});
    EXPECT_EQ(pane().browser()->url(), home);
}

TEST_F(ReadingPaneTest, AWebPageFillsSubscribeAndLeavesTheAddressInTheBox) {
    test::LocalHttpServer server;
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>Page</title><link rel=\"alternate\" "
                        "type=\"application/rss+xml\" title=\"News\" href=\"/news.xml\">"
                        " </head><body>A page</body></html>",
                        "text/html");
    });
    start();
    pane().goToAddress(QString::fromStdString(server.Url("/page.html")));
    EXPECT_TRUE(pane().userNavigation());
    QAction* subscribe = window().commands()["blbSubscribe"];
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscribe->isEnabled(); }, 20000));
    EXPECT_FALSE(pane().userNavigation());
    EXPECT_EQ(subscribe->statusTip().toStdString(),
              "Subscribe to feed: " + server.Url("/news.xml"));
    QMenu* dropDown = window().bars().menu("pmSubscribe");
    ASSERT_EQ(dropDown->actions().size(), 1);
    EXPECT_EQ(dropDown->actions()[0]->text(), "News");
    EXPECT_EQ(window().bars().addressBox()->currentText().toStdString(), server.Url("/page.html"));
    EXPECT_FALSE(window().bars().menu("blbStyles")->menuAction()->isEnabled());
    EXPECT_EQ(ReadAddressHistory().value(0).toStdString(), server.Url("/page.html"));

    subscribe->trigger();
    ASSERT_EQ(services().subscribed.size(), 1);
    EXPECT_EQ(services().subscribed[0].toStdString(), server.Url("/news.xml"));

    // A web page cannot use the command channel, even with the key of the last item page.
    const int item = addItem(feed, {"Item"});
    run(QString("document.title = '%1'; true")
            .arg(command("MarkAsRead", item, pane().display().securityKey())));
    QTest::qWait(300);
    EXPECT_EQ(statusOf(item), 0);
}

} // namespace
} // namespace brontle
