// The import dialog over a real store and the hand-written earlier data folder: progress, the
// end message, stopping with a question, and the offer that comes only once.
#include "dialogs/FormImport.h"
#include "app/ImportOffer.h"
#include "import/BREarlierData.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

namespace fs = std::filesystem;

// Each test gets a data folder of its own with fresh settings and the database opened.
class FormImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }
    // The fixture folder holding the earlier data, given as a path that ends in a separator.
    std::string Earlier() const { return test::FixturePath("earlier-version").string() + "/"; }
    // An empty result becomes -1, so a query that returns nothing never passes for a count of
    // zero.
    int Count(const std::string& sql) {
        return static_cast<int>(SharedConnection().QueryInt(sql).value_or(-1));
    }

    test::IsolatedUserFolders folders;
};

TEST_F(FormImportTest, ImportShowsItsProgressAndEndsWithItsMessage) {
    TImportForm form(Earlier(), Options());
    std::vector<QString> messages;
    form.setMessage([&](const QString& text) { messages.push_back(text); });
    form.show();
    EXPECT_EQ("Import Brontle Reader 1.x Data", form.windowTitle());
    EXPECT_EQ(72, form.height());
    EXPECT_EQ("Import Data", form.importButton()->text());

    // Starting the import makes the form taller and disables the button; the form closes itself
    // when the import ends, and the test waits up to 60 s for that.
    form.importButton()->click();
    EXPECT_EQ(202, form.height());
    EXPECT_FALSE(form.importButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 60000));

    // The end message goes through the injected message callback exactly once.
    EXPECT_EQ((std::vector<QString>{"Import finished."}), messages);
    EXPECT_TRUE(form.importStarted());
    EXPECT_TRUE(Options().GetImportDone());
    // After the end the bars keep their last values; the feed bar shows the last feed's 3 items.
    EXPECT_EQ(13, form.overallBar()->maximum());
    EXPECT_EQ(11, form.overallBar()->value());
    EXPECT_EQ("Importing: My Weblog (3 items)", form.importingLabel()->text());
    EXPECT_EQ(3, form.feedBar()->value());
    EXPECT_TRUE(form.currentFile()->text().startsWith("Opening file: " +
                                                      QString::fromStdString(Earlier())));
    // The log starts with a parse failure, yet the import still finishes and adds its nodes.
    EXPECT_TRUE(form.log()->toPlainText().startsWith("Fail parsing: "));
    EXPECT_EQ(9, form.report().nodesAdded);
    EXPECT_EQ(4, Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = (SELECT Id FROM Feed WHERE "
                       "Title = 'Example News')"));
}

TEST_F(FormImportTest, StoppingAsksAndLeavesWholeNodes) {
    TImportForm form(Earlier(), Options());
    std::vector<QString> questions;
    std::vector<QString> messages;
    bool answer = false;
    form.setQuestion([&](const QString& text, const QString&) {
        questions.push_back(text);
        return answer;
    });
    form.setMessage([&](const QString& text) { messages.push_back(text); });
    form.show();
    form.importButton()->click();

    // Closing while the import runs asks the question first; answered no, the form stays open and
    // the import is not marked done.
    form.close(); // "No": the import goes on
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(Options().GetImportDone());
    answer = true;
    // Answered yes, the form closes, the import is marked done, and the end message still comes
    // only once.
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(2u, questions.size());
    EXPECT_EQ("Import is currently in progress, do you want to cancel the import?", questions[0]);
    EXPECT_EQ((std::vector<QString>{"Import finished."}), messages);
    EXPECT_TRUE(Options().GetImportDone());
    // Whatever was brought over came whole.
    if (Count("SELECT COUNT(*) FROM Feed WHERE Title = 'Example News'") == 1) {
        EXPECT_EQ(4, Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = (SELECT Id FROM Feed "
                           "WHERE Title = 'Example News')"));
    }
    QTest::qWait(50); // the worker's own end message arrives and is ignored
    EXPECT_EQ(1u, messages.size());
}

TEST_F(FormImportTest, OfferComesOnceWhenTheEarlierFolderIsThere) {
    int shown = 0;
    // Stands in for the form run: counts each time the form is shown and presses Cancel.
    auto cancel = [&](TImportForm& form) {
        ++shown;
        form.show();
        form.cancelButton()->click();
    };
    // No earlier folder: nothing offered.
    EXPECT_FALSE(OfferEarlierVersionImport(nullptr, Options(), cancel));
    EXPECT_EQ(0, shown);

    // Copying the fixture into the earlier data folder is what makes HasEarlierData find it.
    fs::create_directories(EarlierDataFolder());
    fs::copy(test::FixturePath("earlier-version"), EarlierDataFolder(),
             fs::copy_options::recursive);
    ASSERT_TRUE(HasEarlierData(EarlierDataFolder()));
    // A cancelled offer returns false but still marks the import done, so the next call shows
    // nothing, and the default list is not marked as imported.
    EXPECT_FALSE(OfferEarlierVersionImport(nullptr, Options(), cancel));
    EXPECT_EQ(1, shown);
    EXPECT_TRUE(Options().GetImportDone());
    EXPECT_FALSE(Options().GetDefaultOpmlImported());
    EXPECT_FALSE(OfferEarlierVersionImport(nullptr, Options(), cancel));
    EXPECT_EQ(1, shown);

    // Accepted, the import runs and the default list is not added on top.
    Options().SetImportDone(false);
    EXPECT_TRUE(OfferEarlierVersionImport(nullptr, Options(), [&](TImportForm& form) {
        form.setMessage([](const QString&) {});
        form.show();
        form.importButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 60000));
        EXPECT_TRUE(form.report().fatal.empty()) << form.report().fatal;
        EXPECT_EQ(9, form.report().nodesAdded);
    }));
    // After an accepted import the default list is marked as imported, so it is not added on top
    // of the imported feeds.
    EXPECT_TRUE(Options().GetDefaultOpmlImported());
    EXPECT_EQ(1, Count("SELECT COUNT(*) FROM Feed WHERE Title = 'Example News'"));
}

} // namespace
} // namespace brontle
