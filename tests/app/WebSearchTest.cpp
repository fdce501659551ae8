// The web search of the browser's search bar: the addresses of the services, the query box's
// list, and the New Feed dialog's search mode showing the feed search in the reading pane.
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
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(WebSearchTest, AddressesEncodeTheTextAsAFormDoes) {
    struct Case {
        int service;
        const char* text;
        const char* address;
    };
    const Case cases[] = {
        {2, "two words", "https://search.yahoo.com/search?x=op&va=two+words&vf=rss"},
        {0, "a&b+c", "https://www.google.com/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=a%26b%2bc"},
        {1, "caf\xc3\xa9 !$'()*-.@_", "https://search.yahoo.com/search?p=caf%c3%a9+!$'()*-.@_"},
        {3, "x/y", "https://www.feedster.com/search.php?hl=en&ie=UTF-8&q=x%2fy&sort=date"},
        {4, "q", "https://technorati.com/cosmos/search.html?rank=&type=&url=q"},
        {5, "q", ""},
        {-1, "q", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebSearchAddress(c.service, c.text), c.address) << c.service << " " << c.text;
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
                         [this](const QUrl& url) { shown << url.toString(); });
    }
    ~WebSearchWindowTest() override {
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    }
    QComboBox& queryBox() { return *window().bars().webQueryBox(); }

    TLocalOnly localOnly;
    QStringList shown;
};

TEST_F(WebSearchWindowTest, SearchWebUsesTheDefaultServiceAndEachServiceCommandItsOwn) {
    Options().SetDefaultSearch(2);
    queryBox().setEditText("space news");
    int triggered = 0;
    QObject::connect(window().commands()["blbSearchWeb"], &QAction::triggered,
                     [&] { ++triggered; });
    QTest::keyClick(queryBox().lineEdit(), Qt::Key_Return); // Enter runs Search Web, once
    EXPECT_EQ(triggered, 1);
    window().commands()["blbSearchGoogle"]->trigger();
    queryBox().setEditText("   ");
    window().commands()["blbSearchWeb"]->trigger(); // a blank query searches nothing
    Options().SetDefaultSearch(7);
    queryBox().setEditText("other");
    window().commands()["blbSearchWeb"]->trigger(); // no such service
    EXPECT_EQ(
        shown,
        (QStringList{"https://search.yahoo.com/search?x=op&va=space+news&vf=rss",
                     "https://www.google.com/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=space+news"}));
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
    EXPECT_EQ(shown, QStringList{"https://search.yahoo.com/search?x=op&va=bird+watching&vf=rss"});
}

} // namespace
} // namespace brontle
