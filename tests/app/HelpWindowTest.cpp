// The help over the compiled help file of the build's application folder: F1 of the main window
// opens it on the start page, the help box of the menu bar runs Qt Help's full-text search, F1 of
// a dialog opens the dialog's own topic, and a missing help file is a message, not a crash.
#include "app/HelpWindow.h"
#include "AppTestSupport.h"
#include "app/MainReaderForm.h"
#include "app/ReaderBars.h"
#include "dialogs/FormFeedProperties.h"
#include "dialogs/FormNewFeed.h"
#include "dialogs/FormNewFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEngine>
#include <QHelpSearchEngine>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;

// Long enough for a cold index of the help on a busy machine; the wait ends at the signal.
constexpr int kSearchWaitMs = 60000;

class HelpWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TRecordingServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        QApplication::setActiveWindow(window.get());
        return window;
    }
    // The help window the program has open, if any.
    static THelpWindow* shownHelp() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* help = qobject_cast<THelpWindow*>(w); help && help->isVisible())
                return help;
        return nullptr;
    }
    static void closeHelp() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<THelpWindow*>(w))
                w->close();
    }
    void TearDown() override { closeHelp(); }

    TReaderFixture db;
    TRecordingServices* services = nullptr;
};

TEST_F(HelpWindowTest, F1OpensTheStartPageAndTheHelpBoxFindsSearchFolders) {
    auto window = makeWindow();
    QTest::keyClick(window.get(), Qt::Key_F1);
    THelpWindow* help = shownHelp();
    ASSERT_NE(help, nullptr) << "F1 opened no help window";
    EXPECT_TRUE(help->ready());
    EXPECT_EQ(help->currentPage().toString(), "qthelp://org.brontle.reader/doc/index.html");
    EXPECT_TRUE(services->messages.isEmpty()) << services->messages.join('\n').toStdString();
    // The page really comes out of the help file: its heading is there.
    auto* browser = help->findChild<QTextBrowser*>("helpBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("Getting started"));

    // The help box on the menu bar: text and Enter run the full-text search.
    QComboBox* box = window->bars().helpSearchBox();
    QSignalSpy finished(help, &THelpWindow::searchFinished);
    box->setCurrentText("search folder");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(kSearchWaitMs)) << "the search never ended";
    EXPECT_EQ(box->itemText(0), "search folder"); // remembered at the top of the box's list

    QHelpSearchEngine* search = help->engine()->searchEngine();
    const int hits = search->searchResultCount();
    ASSERT_GT(hits, 0);
    QStringList pages;
    for (const QHelpSearchResult& result : search->searchResults(0, hits))
        pages << result.url().fileName();
    EXPECT_TRUE(pages.contains("search.html")) << pages.join(' ').toStdString();
    // Words that no page holds find nothing: the hits above are not every page.
    QSignalSpy again(help, &THelpWindow::searchFinished);
    help->search("xylophonequartz");
    ASSERT_TRUE(again.count() > 0 || again.wait(kSearchWaitMs));
    EXPECT_EQ(search->searchResultCount(), 0);
}

// Every topic a dialog asks for on F1 is an index keyword of the help with a page of its own.
TEST_F(HelpWindowTest, EveryDialogTopicOpensItsOwnPage) {
    auto window = makeWindow();
    struct Case {
        std::string topic;
        const char* page;
    };
    std::vector<Case> cases = {
        {TNewFolderForm(window.get(), -1).helpTopic(), "folder.html"},
        {TFeedAuthenticationForm(window.get()).helpTopic(), "authentication.html"},
        {"new feed dialog", "new-feed-dialog.html"},
        {"folder, properties", "folder-properties.html"},
        {"options", "options.html"},
    };
    const std::pair<int, const char*> feedPages[] = {{fppAuthentication, "authentication.html"},
                                                     {fppComments, "comments.html"},
                                                     {fppRefresh, "feed-refresh-frequency.html"},
                                                     {fppGeneral, "feed-properties.html"},
                                                     {fppStatistics, "feed-properties.html"}};
    for (const auto& [page, file] : feedPages)
        cases.push_back({FeedPropertiesHelpTopic(page), file});

    for (const Case& c : cases) {
        OpenHelpTopic(c.topic, window.get());
        THelpWindow* help = shownHelp();
        ASSERT_NE(help, nullptr) << c.topic;
        EXPECT_EQ(help->currentPage().fileName(), c.page) << c.topic;
        EXPECT_EQ(help->findChild<QLineEdit*>("helpIndexFilter")->text().toStdString(), c.topic);
    }
    // A topic the help does not know shows the start page rather than nothing.
    OpenHelpTopic("no such topic", window.get());
    EXPECT_EQ(shownHelp()->currentPage().fileName(), "index.html");
}

// Every topic any dialog or window of the program names for F1 opens a page of its own: the
// topics are read from the sources, so a new dialog cannot slip by with a topic the help lacks.
TEST_F(HelpWindowTest, EveryTopicTheSourcesNameForF1HasAPage) {
    const std::filesystem::path source(BRONTLE_SOURCE_DIR);
    const std::regex topicPattern(
        R"re((?:helpTopic\(\) const override \{ return|OpenHelpTopic\()\s*"([^"]+)")re");
    std::set<std::string> topics;
    for (const char* folder : {"src/dialogs", "src/app"})
        for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), topicPattern), end; it != end;
                 ++it)
                topics.insert((*it)[1]);
        }
    ASSERT_TRUE(topics.count("posting")) << "the topics were not found in the sources";
    ASSERT_TRUE(topics.count("conflicts"));
    auto window = makeWindow();
    for (const std::string& topic : topics) {
        OpenHelpTopic(topic, window.get());
        THelpWindow* help = shownHelp();
        ASSERT_NE(help, nullptr) << topic;
        // Only the introduction's topic belongs on the start page.
        if (topic != "getting started") {
            EXPECT_NE(help->currentPage().fileName(), "index.html") << topic;
        }
    }
}

TEST_F(HelpWindowTest, F1InADialogOpensItsTopic) {
    auto window = makeWindow();
    TNewFolderForm dialog(window.get(), -1);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(&dialog, Qt::Key_F1);
    THelpWindow* help = shownHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->currentPage().fileName(), "folder.html");
    EXPECT_TRUE(dialog.isVisible()); // F1 leaves the dialog open
}

// A help file that is missing, or one that is there but no help file, is one message per
// command and no window.
TEST_F(HelpWindowTest, MissingOrDamagedHelpFileIsAMessage) {
    auto window = makeWindow();
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        services->messages.clear();
        test::TempDir appFolder;
        test::ScopedEnv appDir("BRONTLE_APP_DIR", appFolder.str());
        ASSERT_TRUE(HelpFilePath().startsWith(QString::fromStdString(appFolder.str())));
        if (damaged)
            test::WriteFile(appFolder / "Docs/BrontleReader.qch", "not a help file");

        QTest::keyClick(window.get(), Qt::Key_F1);
        window->bars().helpSearchBox()->setCurrentText("options");
        QTest::keyClick(window->bars().helpSearchBox()->lineEdit(), Qt::Key_Return);
        ASSERT_EQ(services->messages.size(), 2) << services->messages.join('\n').toStdString();
        EXPECT_EQ(services->messages[0], services->messages[1]);
        EXPECT_TRUE(services->messages[0].contains(HelpFilePath()));
        if (damaged)
            EXPECT_TRUE(services->messages[0].contains("cannot be opened"))
                << services->messages[0].toStdString();
        else
            EXPECT_EQ(services->messages[0], MissingHelpText(HelpFilePath()));
        EXPECT_EQ(shownHelp(), nullptr);
    }
}

} // namespace
} // namespace brontle
