// About names the program's version and the libraries it runs on; the Feed Properties dialog's
// "Default Settings..." edits the application's comment defaults.
#include "AppTestSupport.h"
#include "app/AboutText.h"
#include "dialogs/FormCommentDefaults.h"
#include "dialogs/FormFeedProperties.h"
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
    static const QRegularExpression version(QStringLiteral("^(libxml2|PCRE2) [0-9]+\\.[0-9]+"));
    int found = 0;
    for (const QString& line : lines)
        found += version.match(line).hasMatch();
    EXPECT_EQ(found, 2) << text.toStdString();
}

class CommentDefaultsTest : public ::testing::Test {
protected:
    test::TReaderFixture db;
};

TEST_F(CommentDefaultsTest, DefaultSettingsButtonEditsTheApplicationsCommentDefaults) {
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
    form.findChild<QRadioButton*>("rbCommentUseDefault")->click();
    ASSERT_TRUE(defaults->isEnabled());

    bool seenStored = false;
    bool amountFollowsCheckBox = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QLatin1String("CommentDefaultsForm"))
            return;
        poll.stop();
        auto* refresh = dialog->findChild<QCheckBox*>("cbRefreshComments");
        auto* amount = dialog->findChild<QSpinBox*>("seRefreshCommentTimeAmount");
        auto* unit = dialog->findChild<QComboBox*>("cbRefreshCommentTimeSpan");
        auto* flagged = dialog->findChild<QCheckBox*>("cbFlaggedComments");
        seenStored = !refresh->isChecked() && amount->value() == 7 && unit->currentIndex() == 0;
        amountFollowsCheckBox = !amount->isEnabled();
        refresh->setChecked(true);
        amountFollowsCheckBox = amountFollowsCheckBox && amount->isEnabled() && unit->isEnabled() &&
                                flagged->isEnabled();
        amount->setValue(3);
        unit->setCurrentIndex(kTimeSpanWeeks);
        flagged->setChecked(true);
        dialog->findChild<QPushButton*>("btnOk")->click();
    });
    poll.start(20);
    defaults->click();

    EXPECT_TRUE(seenStored);
    EXPECT_TRUE(amountFollowsCheckBox);
    EXPECT_TRUE(options.GetRefreshComments());
    EXPECT_EQ(options.GetRefreshCommentTimeAmount(), 3);
    EXPECT_EQ(options.GetRefreshCommentTimeSpan(), kTimeSpanWeeks);
    EXPECT_EQ(options.GetCommentRefreshDays(), 21);
    EXPECT_TRUE(options.GetFlaggedComments());
    // Written to the file at once: a fresh settings object reads the same.
    RecreateOptions();
    EXPECT_EQ(Options().GetCommentRefreshDays(), 21);

    // Cancel changes nothing.
    TCommentDefaultsForm cancelled;
    cancelled.findChild<QSpinBox*>("seRefreshCommentTimeAmount")->setValue(9);
    cancelled.reject();
    EXPECT_EQ(Options().GetRefreshCommentTimeAmount(), 3);
}

} // namespace
} // namespace brontle
