// About names the program's version and the libraries it runs on; the Feed Properties dialog's
// "Default Settings..." edits the application's comment defaults in the Options dialog.
#include "AppTestSupport.h"
#include "app/AboutText.h"
#include "dialogs/FormFeedProperties.h"
#include "dialogs/FormOptionsPresenter.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"
#include "store/BRVersionInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sqlite3.h>

namespace brontle {
namespace {

TEST(AboutText, NamesTheProgramVersionAndTheLibrariesInUse) {
    const QStringList lines = AboutText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(),
              "Brontle Reader " + QString::fromStdString(VersionInfo().ProductVersion()));
    const QString text = AboutText();
    EXPECT_TRUE(lines.contains("Qt " + QString::fromLatin1(qVersion()))) << text.toStdString();
    EXPECT_TRUE(lines.contains("SQLite " + QString::fromLatin1(sqlite3_libversion())));
    EXPECT_TRUE(lines.contains("libcurl " +
                               QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version)));
    // Each of the two libraries must show up as its name followed by at least a major.minor
    // version.
    static const QRegularExpression version(QStringLiteral("^(libxml2|PCRE2) [0-9]+\\.[0-9]+"));
    int found = 0;
    for (const QString& line : lines)
        found += version.match(line).hasMatch();
    // Exactly two matches means each library has one line; a duplicate line or a missing one fails
    // here.
    EXPECT_EQ(found, 2) << text.toStdString();
}

class CommentDefaultsTest : public ::testing::Test {
protected:
    test::TReaderFixture db;
};

// "Default Settings..." on a feed's Comments page is the Options dialog, opened on its "Feeds"
// page where the application's comment defaults are; OK writes them, Cancel writes nothing.
TEST_F(CommentDefaultsTest, DefaultSettingsButtonOpensTheOptionsOnTheirFeedsPage) {
    // These stored values are what the dialog is checked to show before any edit, and later what
    // Cancel must leave untouched.
    TBROptions& options = Options();
    options.SetRefreshComments(false);
    options.SetRefreshCommentTimeAmount(7);
    options.SetRefreshCommentTimeSpan(kTimeSpanDays);
    options.SetFlaggedComments(false);
    const int feed = db.addFeed("http://127.0.0.1:1/c.xml", db.nodeOfType(ntFeeds), "C");

    TFeedPropertiesForm form;
    form.loadFeed(feed, 0);
    QPushButton* defaults = form.findChild<QPushButton*>("btnCommentDefaultSettings");
    ASSERT_NE(defaults, nullptr);
    // The defaults button is asserted enabled once the feed is set to use the defaults.
    form.findChild<QRadioButton*>("rbCommentUseDefault")->click();
    ASSERT_TRUE(defaults->isEnabled());

    // Runs `edit` on the Options dialog once it is open, then presses `button`.
    struct Seen {
        bool options = false;
        int page = -1;
        bool stored = false;
        bool amountFollowsCheckBox = false;
    };
    // Clicking the button opens the Options dialog as a modal, so the 20 ms timer polls from
    // inside the dialog's own event loop. That lets the test inspect and edit the dialog, then
    // press a button to close it.
    auto openAndPress = [&](const char* button, bool edit) {
        Seen seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Polling stops only after the Options dialog itself is active; other modal widgets
            // are passed over.
            if (!dialog || dialog->objectName() != QLatin1String("OptionsForm"))
                return;
            poll.stop();
            seen.options = true;
            seen.page = dialog->findChild<QTabWidget*>("pcOptions")->currentIndex();
            auto* refresh = dialog->findChild<QCheckBox*>("cbRefreshComments");
            auto* amount = dialog->findChild<QSpinBox*>("seRefreshCommentTimeAmount");
            auto* unit = dialog->findChild<QComboBox*>("cbRefreshCommentTimeSpan");
            auto* flagged = dialog->findChild<QCheckBox*>("cbFlaggedComments");
            // The dialog must first show the stored options: refresh off, amount 7 and the first
            // unit entry.
            seen.stored =
                !refresh->isChecked() && amount->value() == 7 && unit->currentIndex() == 0;
            if (edit) {
                // The amount spin box must be disabled while refresh is unchecked. After checking
                // the box, the amount, unit and flagged controls must all be enabled.
                seen.amountFollowsCheckBox = !amount->isEnabled();
                refresh->setChecked(true);
                seen.amountFollowsCheckBox = seen.amountFollowsCheckBox && amount->isEnabled() &&
                                             unit->isEnabled() && flagged->isEnabled();
                amount->setValue(3);
                unit->setCurrentIndex(kTimeSpanWeeks);
                flagged->setChecked(true);
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        });
        poll.start(20);
        defaults->click();
        // The click only returns once the dialog has closed, so seen is filled in by then.
        return seen;
    };

    const Seen ok = openAndPress("btnOk", true);
    EXPECT_TRUE(ok.options);
    EXPECT_EQ(ok.page, opFeeds);
    EXPECT_TRUE(ok.stored);
    EXPECT_TRUE(ok.amountFollowsCheckBox);
    EXPECT_TRUE(options.GetRefreshComments());
    EXPECT_EQ(options.GetRefreshCommentTimeAmount(), 3);
    EXPECT_EQ(options.GetRefreshCommentTimeSpan(), kTimeSpanWeeks);
    // Three weeks come to 3*7 = 21 days.
    EXPECT_EQ(options.GetCommentRefreshDays(), 21);
    EXPECT_TRUE(options.GetFlaggedComments());
    // Written to the file at once: a fresh reading of the file gives the same.
    RecreateOptions();
    EXPECT_EQ(Options().GetCommentRefreshDays(), 21);

    // Cancel changes nothing.
    options.SetRefreshComments(false);
    options.SetRefreshCommentTimeAmount(7);
    options.SetRefreshCommentTimeSpan(kTimeSpanDays);
    const Seen cancelled = openAndPress("btnCancel", true);
    EXPECT_TRUE(cancelled.options);
    EXPECT_FALSE(Options().GetRefreshComments());
    // Cancel leaves the 7 days stored just before, though the dialog was edited to 3 weeks.
    EXPECT_EQ(Options().GetCommentRefreshDays(), 7);
}

} // namespace
} // namespace brontle
