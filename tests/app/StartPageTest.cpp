// The program's own start page: the default home page, shown from the application folder by the
// real browser engine, whose links run window commands only from the page itself.
#include "AppTestSupport.h"
#include "app/MainReaderForm.h"
#include "app/ReadingPane.h"
#include "app/StartPageCommands.h"
#include "settings/BROptions.h"

#include <QRegularExpression>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace brontle {
namespace {

// Builds the string from the address's data and size, so no terminating zero is needed.
QString DefaultHome() {
    return QString::fromUtf8(kDefaultHomeAddress.data(),
                             static_cast<qsizetype>(kDefaultHomeAddress.size()));
}

TEST(StartPageCommands, OnlyTheStartPagesOwnLinksNameCommands) {
    struct Case {
        const char* link;
        std::optional<QString> command;
    };
    // Only a "run" argument with a known short name on start/index.html maps to a command. A raw
    // command name such as blbExit, no argument, another page, another host and plain http all map
    // to nothing.
    const Case cases[] = {
        {"brontle-page://start/index.html?run=new-feed", "blbFeed"},
        {"brontle-page://start/index.html?run=import", "blbImportSubscriptions"},
        {"brontle-page://start/index.html?run=new-folder", "blbFolder"},
        {"brontle-page://start/index.html?run=refresh-all", "blbRefreshAll"},
        {"brontle-page://start/index.html?run=help", "blbBrontleReaderHelp"},
        {"brontle-page://start/index.html?run=blbExit", std::nullopt},
        {"brontle-page://start/index.html", std::nullopt},
        {"brontle-page://start/other.html?run=new-feed", std::nullopt},
        {"brontle-page://pages/index.html?run=new-feed", std::nullopt},
        {"http://127.0.0.1/index.html?run=new-feed", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartPageCommand(QUrl(QString::fromLatin1(c.link))), c.command) << c.link;
}

// The page as the program ships it.
std::string ShippedStartPage() {
    return test::ReadFile(std::filesystem::path(BRONTLE_SOURCE_DIR) / "data" / "Start" /
                          "index.html");
}

TEST(StartPageCommands, EveryLinkOfTheShippedPageRunsACommand) {
    const std::string page = ShippedStartPage();
    ASSERT_FALSE(page.empty());
    // Matches are counted so the check fails if the regular expression finds no links at all,
    // instead of passing with nothing checked.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (const QRegularExpressionMatch& m : href.globalMatch(QString::fromStdString(page))) {
        ++links;
        EXPECT_TRUE(StartPageCommand(QUrl(m.captured(1)))) << m.captured(1).toStdString();
    }
    EXPECT_GT(links, 0);
    EXPECT_TRUE(IsStartPageAddress(QUrl(DefaultHome())));
}

// Counts newFeed calls, so the test can see that a page link ran the command.
class TStartPageServices : public test::TRecordingServices {
public:
    int newFeeds = 0;
    void newFeed() override { ++newFeeds; }
};

class StartPageTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TStartPageServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        return window;
    }

    // An application folder of the test's own holding the shipped page: other tests may write
    // pages of theirs into the build's one.
    static std::string AppFolderWithStartPage(const test::TempDir& dir) {
        test::WriteFile(dir.path() / "Start" / "index.html", ShippedStartPage());
        return dir.str();
    }

    // Members are built in declaration order, so appDir exists before appDirEnv's initializer
    // writes the page into it and sets BRONTLE_APP_DIR.
    test::TReaderFixture db;
    test::TempDir appDir;
    test::ScopedEnv appDirEnv{"BRONTLE_APP_DIR", AppFolderWithStartPage(appDir)};
    TStartPageServices* services = nullptr;
};

TEST_F(StartPageTest, FirstStartShowsTheStartPageAndItsLinksRunCommands) {
    Options().SetHomeAddress(std::string(kDefaultHomeAddress)); // as on a first start
    auto window = makeWindow();
    TReadingPane* pane = window->readingPane();
    // The browser engine is created and loads lazily, hence the generous 30 s wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasBrowser() && pane->pageLoaded(); }, 30000));
    QWebEngineView* view = pane->browser();
    EXPECT_EQ(view->url(), QUrl(DefaultHome()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->title() == "Welcome to Brontle Reader"; }, 10000))
        << view->title().toStdString();

    // The page's link is clicked from script inside the page, so the command comes from the page
    // itself.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('new-feed').click();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->newFeeds == 1; }, 10000));
    // The link only ran the command: the page stays as it was.
    EXPECT_EQ(view->url(), QUrl(DefaultHome()));
    EXPECT_EQ(view->title(), "Welcome to Brontle Reader");
}

TEST_F(StartPageTest, AUsersOwnHomeAddressWins) {
    // Only the requested address is checked, not whether it loaded.
    Options().SetHomeAddress("http://127.0.0.1:1/mine.html");
    auto window = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->readingPane()->hasBrowser(); }, 10000));
    EXPECT_EQ(window->readingPane()->lastRequestedUrl(), QUrl("http://127.0.0.1:1/mine.html"));
}

} // namespace
} // namespace brontle
