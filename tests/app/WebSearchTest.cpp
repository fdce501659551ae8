// The web search of the browser's search bar: the addresses built from the user's engines, the
// engines' menu, the query box's list, and the New Feed dialog's search mode showing the feed
// search of the first engine in the reading pane.
#include "app/WebSearch.h"
#include "ItemListTestSupport.h"
#include "app/MainReaderForm.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "app/ReadingPane.h"
#include "settings/BROptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(WebSearchTest, AddressesPutTheEncodedTextAndTheExtraTermsIntoTheChosenEngine) {
    const std::vector<TSearchEngine> engines = {{"One", "https://one.example/?q=%s"},
                                                {"Two", "https://two.example/s/%s?x=1"}};
    struct Case {
        int engine;
        const char* text;
        const char* extra;
        const char* address;
    };
    const Case cases[] = {
        {0, "two words", "", "https://one.example/?q=two%20words"},
        {1, "a&b+c", "", "https://two.example/s/a%26b%2Bc?x=1"},
        {0, "birds", "rss OR atom OR feed",
         "https://one.example/?q=birds%20rss%20OR%20atom%20OR%20feed"},
        {2, "q", "", ""},
        {-1, "q", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebSearchAddress(engines, c.engine, c.text, c.extra), c.address)
            << c.engine << " " << c.text;
}

TEST(WebSearchTest, TheQueryListKeepsOneEntryPerTextWhateverItsCase) {
    QComboBox box;
    box.setEditable(true);
    RememberWebQuery(&box, "Space News");
    RememberWebQuery(&box, "weather");
    RememberWebQuery(&box, "space news");
    RememberWebQuery(&box, "");
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "weather");
    EXPECT_EQ(box.itemText(1), "Space News");
}

// Nothing a test shows may leave the machine: requests to other hosts are blocked before they
// are sent, while the navigation itself is still reported.
class TLocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (url.scheme().startsWith("http") && url.host() != "127.0.0.1")
            info.block(true);
    }
};

class WebSearchWindowTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    WebSearchWindowTest() {
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(&localOnly);
        openWindow();
        QObject::connect(window().readingPane(), &TReadingPane::navigated,
                         [this](const QUrl& url) { shown << url.toString(QUrl::FullyEncoded); });
    }
    ~WebSearchWindowTest() override {
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    }
    QComboBox& queryBox() { return *window().bars().webQueryBox(); }

    TLocalOnly localOnly;
    QStringList shown;
};

TEST_F(WebSearchWindowTest, SearchWebUsesTheFirstEngineAndTheMenuOneEntryPerEngine) {
    SetSearchEngines(Options(), {{"First", "https://first.example/?q=%s"},
                                 {"Second & Co", "https://second.example/find/%s"}});
    QMenu* menu = window().bars().menu("pmSearchWeb");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow(); // the list is read again whenever the menu opens
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"First", "Second && Co"}));

    queryBox().setEditText("space news");
    int triggered = 0;
    QObject::connect(window().commands()["blbSearchWeb"], &QAction::triggered,
                     [&] { ++triggered; });
    QTest::keyClick(queryBox().lineEdit(), Qt::Key_Return); // Enter runs Search Web, once
    EXPECT_EQ(triggered, 1);
    menu->findChild<QAction*>("blbSearchEngine1")->trigger();
    queryBox().setEditText("   ");
    window().commands()["blbSearchWeb"]->trigger(); // a blank query searches nothing

    // An edit in Options reaches the menu the next time it opens.
    SetSearchEngines(Options(), {{"Only", "https://only.example/?q=%s"}});
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().at(0)->text(), "Only");
    EXPECT_EQ(shown, (QStringList{"https://first.example/?q=space%20news",
                                  "https://second.example/find/space%20news"}));
    ASSERT_EQ(queryBox().count(), 1);
    EXPECT_EQ(queryBox().itemText(0), "space news");
    // Asked for by the user: with NewBrowserWindow the results still show in the pane.
    EXPECT_TRUE(window().readingPane()->userNavigation());
}

TEST_F(WebSearchWindowTest, TheNewFeedDialogsSearchModeShowsTheFeedSearch) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "NewFeedForm")
            return;
        poll->stop();
        poll->deleteLater();
        dialog->findChild<QRadioButton*>("rbFeedsSearch")->click();
        dialog->findChild<QLineEdit*>("edFeedsSearch")->setText("bird watching");
        dialog->findChild<QPushButton*>("btnOk")->click();
    });
    poll->start(20);
    window().services().newFeed();
    EXPECT_EQ(queryBox().currentText(), "bird watching");
    EXPECT_EQ(
        shown,
        QStringList{"https://duckduckgo.com/?q=bird%20watching%20rss%20OR%20atom%20OR%20feed"});
}

} // namespace
} // namespace brontle
