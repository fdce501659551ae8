// The search in the window over a real store of 300 items: the search bar and its history, the
// boxes that say why a search did not run, search folders listing their matches, and the recount
// job's unread counts in the tree.
#include "ItemListTestSupport.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListPane.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "dialogs/FormSearchFolder.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRSearch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace brontle::test {
namespace {

constexpr int kItems = 300;

// Item i carries "fossil" when i is a multiple of 3 and "reptile" when a multiple of 5; the even
// ones are unread. So "fossil" matches 100 items, 50 of them unread, and "fossil reptile" 20.
struct TSearchServices : TWindowServices {
    struct Box {
        QString text, caption;
        QMessageBox::Icon icon;
    };
    std::vector<Box> boxes;
    void showSearchMessage(const QString& text, const QString& caption,
                           QMessageBox::Icon icon) override {
        boxes.push_back({text, caption, icon});
    }
    // Nothing is fetched or checked behind the test's back.
    void resumeFeedThreads() override {}
    void startUpdateCheck(TWindowJobs&) override {}
};

bool WaitUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SearchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Options().SetMarkAsReadOnSelection(false);
        Options().SetUseOverView(false);
        Options().SetUseGroupBy(false);
        Options().SetSortBy("PublishedDate");
        Options().SetSortByDir(false);
        feed = db.addFeed("http://127.0.0.1:1/fossils.xml", db.nodeOfType(ntFeeds), "Fossils");
        Connection& c = SharedConnection();
        Transaction t(c);
        Statement s = c.Prepare("INSERT INTO FeedItem (FeedId, Title, Description, "
                                "FeedItemStatus, PublishedDate) VALUES (:F, :T, :D, :S, :P)");
        for (int i = 0; i < kItems; ++i) {
            std::string title = "note " + std::to_string(i);
            if (i % 3 == 0)
                title += " Fossil";
            std::string text = i % 5 == 0 ? "<p>a marine reptile</p>" : "<p>shells</p>";
            s.Bind("F", feed).Bind("T", title).Bind("D", text).Bind("S", i % 2 == 0 ? 0 : 2);
            s.Bind("P", DatabaseNow() - i);
            s.Execute();
            s.Reset();
        }
        t.Commit();
    }
    void TearDown() override { window.reset(); }

    void open(bool startJobs = true) {
        auto owned = std::make_unique<TSearchServices>();
        services = owned.get();
        window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->resize(1000, 800);
        window->show();
        if (!startJobs)
            return;
        window->runDeferredStartup();
        ASSERT_TRUE(WaitUntil([this] { return services->searchIndexAvailable(); }));
    }

    TItemListPane& list() { return *window->itemListPane(); }
    QComboBox& box() { return *window->bars().lookForBox(); }

    // Types the text into the search box and presses Enter there.
    void searchFor(const QString& text) {
        box().setEditText(text);
        QTest::keyClick(box().lineEdit(), Qt::Key_Return);
    }

    QStringList history() {
        QStringList entries;
        for (int i = 0; i < box().count(); ++i)
            entries << box().itemText(i);
        return entries;
    }

    // The titles of the listed items, read from the store in list order.
    std::vector<std::string> listedTitles() {
        std::vector<std::string> titles;
        for (int p = 0; p < list().itemCount(); ++p) {
            Statement q = SharedConnection().Prepare("SELECT Title FROM FeedItem WHERE Id = :Id");
            q.Bind("Id", list().list().IdAt(std::size_t(p)));
            titles.push_back(q.Step() ? q.Text(0) : std::string());
        }
        return titles;
    }

    void select(int id) {
        TFeedTreeModel* model = window->feedTree()->model();
        window->feedTree()->view()->selectionModel()->setCurrentIndex(
            model->indexOf(model->nodeById(id)), QItemSelectionModel::ClearAndSelect);
    }

    int addSearchFolder(const std::string& keywords) {
        const int id = AddSearchFolder(keywords)->id;
        window->feedTree()->loadTree();
        return id;
    }

    TFeedNode* node(int id) { return window->feedTree()->model()->nodeById(id); }

    TReaderFixture db;
    int feed = -1;
    TSearchServices* services = nullptr;
    std::unique_ptr<TMainReaderForm> window;
};

TEST_F(SearchWindowTest, EnterOrTheSearchButtonListsTheMatchesAndKeepsTheQueryInTheList) {
    open();
    searchFor("fossil");
    EXPECT_EQ(list().itemCount(), 100);
    for (const std::string& title : listedTitles())
        EXPECT_NE(title.find("Fossil"), std::string::npos) << title;
    EXPECT_TRUE(services->boxes.empty());

    box().setEditText("fossil reptile");
    window->commands()["blbSearchIndexServer"]->trigger();
    EXPECT_EQ(list().itemCount(), 20);

    // Newest first; a text already there in other letter case is not added again.
    searchFor("FOSSIL");
    EXPECT_EQ(history(), (QStringList{"fossil reptile", "fossil"}));
    EXPECT_EQ(list().itemCount(), 100);

    // A search without matches empties the list.
    searchFor("trilobite");
    EXPECT_EQ(list().itemCount(), 0);
    EXPECT_EQ(history().front(), "trilobite");
}

TEST_F(SearchWindowTest, AQueryThatCannotRunLeavesTheListAsItWas) {
    open();
    searchFor("reptile");
    ASSERT_EQ(list().itemCount(), 60);
    // Nothing to search for, only a left-out word, punctuation the engine would choke on: the
    // list keeps its matches, and with items in the index there is nothing to tell.
    for (const char* text : {"", "   ", "-fossil", "\"", "NOT", "(*)"}) {
        searchFor(QString::fromUtf8(text));
        EXPECT_EQ(list().itemCount(), 60) << text;
    }
    EXPECT_TRUE(services->boxes.empty());
}

TEST_F(SearchWindowTest, AnEmptyIndexIsPointedOutWhenAQueryCannotRun) {
    SharedConnection().Execute("DELETE FROM FeedItem");
    open();
    searchFor("-fossil");
    ASSERT_EQ(services->boxes.size(), 1u);
    EXPECT_EQ(services->boxes[0].caption, "Index Size Empty");
    EXPECT_EQ(services->boxes[0].text, "The search index size is empty.");
    EXPECT_EQ(services->boxes[0].icon, QMessageBox::Warning);
}

TEST_F(SearchWindowTest, BeforeTheIndexIsReadyOnlyTheSearchErrorIsShown) {
    open(false); // the catalogue job has not run
    select(feed);
    ASSERT_EQ(list().itemCount(), kItems);
    searchFor("Fossil");
    ASSERT_EQ(services->boxes.size(), 1u);
    EXPECT_EQ(services->boxes[0].caption, "Search Error");
    EXPECT_EQ(services->boxes[0].text,
              "Brontle Reader has encountered a search problem. \nThis error could be generated "
              "because the Index Server service is not running in your machine.");
    EXPECT_EQ(services->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(list().itemCount(), kItems);
    EXPECT_EQ(history(), QStringList{"Fossil"});
}

TEST_F(SearchWindowTest, CtrlEShowsAndHidesTheSearchBar) {
    open(false);
    QAction* toggle = window->commands()["blbSearch"];
    EXPECT_EQ(toggle->shortcut(), QKeySequence("Ctrl+E"));
    QToolBar* bar = window->bars().toolBar(kBarSearch);
    for (int press = 0; press < 3; ++press) {
        toggle->trigger();
        EXPECT_EQ(!bar->isHidden(), toggle->isChecked()) << press;
    }
    ASSERT_TRUE(toggle->isChecked());
    window->commands()["blbCloseSearch"]->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(SearchWindowTest, AFocusedSearchFolderListsItsMatchesAndTheTreeShowsItsUnreadCount) {
    open();
    const int fossils = addSearchFolder("fossil");
    const int both = addSearchFolder("fossil reptile");
    const int none = addSearchFolder("trilobite");
    // The recount job counts the unread matches once asked (loading the tree asks).
    ASSERT_TRUE(WaitUntil([&] { return node(fossils)->unreadCount == 50; }))
        << node(fossils)->unreadCount;
    EXPECT_TRUE(WaitUntil([&] { return node(both)->unreadCount == 10; }));
    EXPECT_EQ(node(none)->unreadCount, 0);

    select(both);
    EXPECT_EQ(list().itemCount(), 20);
    select(fossils);
    EXPECT_EQ(list().itemCount(), 100);

    // The feed counts of the tree leave a search folder's count alone.
    window->feedTree()->updateCounts({}, -1);
    EXPECT_EQ(node(fossils)->unreadCount, 50);

    // Marking the listed matches read brings the count down.
    list().selectPosition(0, false);
    window->commands()["blbSelectAll"]->trigger();
    window->commands()["blbFeedItemContextMarkAsRead"]->trigger();
    EXPECT_TRUE(WaitUntil([&] { return node(fossils)->unreadCount == 0; }))
        << node(fossils)->unreadCount;
    EXPECT_EQ(list().itemCount(), 100);
}

TEST_F(SearchWindowTest, NewKeywordsInThePropertiesChangeTheCountAtOnce) {
    open();
    const int folder = addSearchFolder("fossil");
    ASSERT_TRUE(WaitUntil([&] { return node(folder)->unreadCount == 50; }));
    select(folder);
    // The modal dialog is answered as soon as it shows.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TSearchFolderPropertiesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->titleText(), "fossil");
        EXPECT_EQ(form->keywordsText(), "fossil");
        form->setTitleText("Sea creatures");
        form->setKeywordsText("reptile");
        form->findChild<QPushButton*>("btnOk")->click();
    });
    window->commands()["blbProperties"]->trigger();
    // Checked at once: no waiting for the job.
    EXPECT_EQ(node(folder)->unreadCount, 30);
    EXPECT_EQ(node(folder)->userTitle, "Sea creatures");
    EXPECT_EQ(node(folder)->description, "reptile");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE Id = " + std::to_string(folder) +
                        " AND Description = 'reptile' AND UserEditedTitle = 'Sea creatures'"),
              1);
}

} // namespace
} // namespace brontle::test
