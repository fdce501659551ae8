// Tools > Feed Health...: the table of the feeds' refresh records, its sorting and filters, and
// its bulk commands on the selected feeds.
#include "dialogs/FormFeedHealth.h"

#include "dialogs/DialogTestSupport.h"
#include "store/BRFeedHealth.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <cstdlib>

namespace brontle::test {
namespace {

// Gives three feeds under the Feeds folder a refresh record each, with known values, so the
// table's cells, sorting, filters and commands can be checked against them.
class FeedHealthDialogTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // Taking `now` once puts every record on one clock: the newestItem offsets come out as the
        // Days Silent column, so now - 10 reads "10".
        const int feeds = IdOfType(ntFeeds);
        const double now = DatabaseNow();
        healthy_ = Add("https://healthy.example/feed.xml", feeds);
        failing_ = Add("https://failing.example/feed.xml", feeds);
        silent_ = Add("https://silent.example/feed.xml", feeds);
        // Only the healthy feed gets a web home page; the failing feed's home page has another
        // scheme, so when both are selected the Open Home Page command hands on just the healthy
        // one.
        Db().Prepare("UPDATE Feed SET HomePage = :H WHERE Id = :Id")
            .Bind("H", "https://healthy.example/")
            .Bind("Id", healthy_)
            .Execute();
        Db().Prepare("UPDATE Feed SET HomePage = 'javascript:alert(1)' WHERE Id = :Id")
            .Bind("Id", failing_)
            .Execute();

        // Healthy: a success now, its newest item 2 days old and no failures, so its state reads
        // "ok" and its error cell stays empty.
        TBRFeedHealth health;
        health.feedId = healthy_;
        health.lastSuccess = now;
        health.newestItem = now - 2;
        SaveFeedHealth(health);
        // Resetting between records keeps fields of the previous feed, such as lastSuccess, from
        // carrying over to the next feed.
        health = {};
        // Failing: 4 failures, a 404 and no success recorded, so its Last Success cell reads "-".
        health.feedId = failing_;
        health.failures = 4;
        health.failingSince = now - 3;
        health.lastStatus = 404;
        health.lastError = "HTTP 404 - File not found";
        health.newestItem = now - 10;
        SaveFeedHealth(health);
        health = {};
        // Silent: a success now but its newest item 45 days old, so a 30-day threshold passes it
        // alone, and a 5-day one passes it and the failing feed (10) but not the healthy one (2).
        health.feedId = silent_;
        health.lastSuccess = now;
        health.newestItem = now - 45;
        // The recorded move is what fills this feed's error cell with "Moved from ...".
        health.movedFrom = "http://old.example/feed.xml";
        health.movedAt = now - 1;
        SaveFeedHealth(health);
    }

    // Sorting moves rows, so a feed's row is found by scanning for its id, which is kept under
    // Qt::UserRole in the Feed column; -1 means the feed is not in the table.
    int RowOf(const TFeedHealthForm& form, int feedId) {
        QTableWidget* table = form.table();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, TFeedHealthForm::colFeed)->data(Qt::UserRole).toInt() == feedId)
                return r;
        return -1;
    }
    // Reads the text as displayed, so numbers are checked the way the table formats them; callers
    // pass only feeds that are in the table.
    QString Cell(const TFeedHealthForm& form, int feedId, int column) {
        return form.table()->item(RowOf(form, feedId), column)->text();
    }
    // Filters hide rows rather than remove them, so the row is still found and its hidden flag
    // gives the answer.
    bool Shown(const TFeedHealthForm& form, int feedId) {
        return !form.table()->isRowHidden(RowOf(form, feedId));
    }
    // Clears first so each call leaves exactly the given feeds selected, each as a whole row.
    void Select(TFeedHealthForm& form, const std::vector<int>& feedIds) {
        form.table()->clearSelection();
        for (int id : feedIds)
            form.table()->selectionModel()->select(form.table()->model()->index(RowOf(form, id), 0),
                                                   QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
    }

    // -1 until SetUp has added the feeds.
    int healthy_ = -1, failing_ = -1, silent_ = -1;
};

TEST_F(FeedHealthDialogTest, TheTableShowsEachFeedsRecord) {
    TFeedHealthForm form({});
    EXPECT_EQ(form.windowTitle(), "Feed Health");
    EXPECT_EQ(form.helpTopic(), "feed health");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colFeed), "https://failing.example/feed.xml");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colFolder), "Feeds");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colState), "failing");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colLastSuccess), "-");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colError), "HTTP 404 - File not found");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colFailures), "4");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colDaysSilent), "10");
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colAddress),
              "https://failing.example/feed.xml");
    EXPECT_EQ(Cell(form, healthy_, TFeedHealthForm::colState), "ok");
    EXPECT_EQ(Cell(form, healthy_, TFeedHealthForm::colError), "");
    // A move taken shows where the feed came from.
    EXPECT_TRUE(Cell(form, silent_, TFeedHealthForm::colError)
                    .startsWith("Moved from http://old.example/feed.xml on "));

    // Numbers sort as numbers: 45 after 10 after 2.
    form.table()->sortItems(TFeedHealthForm::colDaysSilent, Qt::DescendingOrder);
    // Descending by Days Silent puts silent (45) before failing (10) before healthy (2); the rows
    // are compared with each other, not checked as fixed positions.
    EXPECT_LT(RowOf(form, silent_), RowOf(form, failing_));
    EXPECT_LT(RowOf(form, failing_), RowOf(form, healthy_));
    form.table()->sortItems(TFeedHealthForm::colFailures, Qt::DescendingOrder);
    // Only the failing feed has failures recorded here, so sorting by failures puts it first.
    EXPECT_EQ(RowOf(form, failing_), 0);
}

TEST_F(FeedHealthDialogTest, FiltersShowTheFailingOrTheSilentFeeds) {
    TFeedHealthForm form({});
    auto* failingOnly = Control<QCheckBox>(&form, "cbFailingOnly");
    auto* silent = Control<QCheckBox>(&form, "cbSilent");
    auto* days = Control<QSpinBox>(&form, "seSilentDays");
    const std::vector<int> ours = {healthy_, failing_, silent_};
    auto shown = [&] {
        std::vector<int> ids;
        for (int id : ours)
            if (Shown(form, id))
                ids.push_back(id);
        return ids;
    };
    // With no filter checked, all three feeds are shown.
    EXPECT_EQ(shown(), ours);
    failingOnly->setChecked(true);
    EXPECT_EQ(shown(), std::vector<int>{failing_});
    failingOnly->setChecked(false);
    // The threshold is set before the box is checked, so the first silent filter already uses 30
    // days and passes only the 45-day feed.
    days->setValue(30);
    silent->setChecked(true);
    EXPECT_EQ(shown(), std::vector<int>{silent_});
    // Changing the threshold while the box is checked filters again at once: the failing feed (10
    // days) now passes, the healthy one (2) does not.
    days->setValue(5);
    EXPECT_EQ(shown(), (std::vector<int>{failing_, silent_}));
    // With both boxes checked a feed must pass both: failing is failing and 10 days silent, while
    // silent is not failing.
    failingOnly->setChecked(true);
    EXPECT_EQ(shown(), std::vector<int>{failing_});
}

// Injected actions record the commands instead of running them; remove also deletes the nodes,
// answering yes to every confirmation, so the row can be seen to leave the table.
TEST_F(FeedHealthDialogTest, BulkCommandsWorkOnTheSelectedFeeds) {
    std::vector<int> retried, removed;
    std::vector<QUrl> opened;
    TFeedHealthActions actions;
    actions.retry = [&](const std::vector<int>& ids) { retried = ids; };
    actions.remove = [&](const std::vector<int>& ids) {
        removed = ids;
        DeleteNodes(ids, [](const std::string&) { return true; });
    };
    actions.openOutside = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    TFeedHealthForm form(std::move(actions));
    auto* retry = Control<QPushButton>(&form, "btnRetry");
    auto* disable = Control<QPushButton>(&form, "btnDisable");
    // With no row selected, the commands are disabled.
    EXPECT_FALSE(retry->isEnabled()) << "nothing selected";

    Select(form, {healthy_, failing_});
    ASSERT_TRUE(retry->isEnabled());
    retry->click();
    EXPECT_EQ(retried, (std::vector<int>{healthy_, failing_}));

    // Only the web address is handed to the desktop.
    Control<QPushButton>(&form, "btnOpenHomePage")->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://healthy.example/")});

    // The button's label follows the selection: here it offers to disable, and once only the
    // disabled failing feed is selected it offers to enable.
    EXPECT_EQ(disable->text(), "&Disable Refresh");
    disable->click();
    // Disabling sets refreshDisabled on each selected feed's record, leaves the unselected silent
    // feed as it was, and turns the State cell to "disabled".
    EXPECT_TRUE(LoadFeedHealth(healthy_).refreshDisabled);
    EXPECT_TRUE(LoadFeedHealth(failing_).refreshDisabled);
    EXPECT_FALSE(LoadFeedHealth(silent_).refreshDisabled);
    EXPECT_EQ(Cell(form, healthy_, TFeedHealthForm::colState), "disabled");
    // The record itself is kept.
    EXPECT_EQ(LoadFeedHealth(failing_).failures, 4);
    Select(form, {failing_});
    EXPECT_EQ(disable->text(), "&Enable Refresh");
    disable->click();
    // Enabling clears the flag, and the state goes back to what the record says; its failures were
    // kept, so it reads "failing".
    EXPECT_FALSE(LoadFeedHealth(failing_).refreshDisabled);
    EXPECT_EQ(Cell(form, failing_, TFeedHealthForm::colState), "failing");

    Select(form, {silent_});
    // Delete hands the selected ids to the remove action, and the table drops the row.
    Control<QPushButton>(&form, "btnDelete")->click();
    EXPECT_EQ(removed, std::vector<int>{silent_});
    EXPECT_EQ(RowOf(form, silent_), -1) << "a deleted feed leaves the table";
}

// Not a check: writes a picture of the dialog for scripts/feed-health-screenshot.sh.
TEST_F(FeedHealthDialogTest, Screenshot) {
    // Runs only when the variable names a file, so ordinary runs skip it and write nothing.
    const char* target = std::getenv("BRONTLE_FEED_HEALTH_SCREENSHOT");
    if (target == nullptr || *target == '\0')
        GTEST_SKIP() << "set BRONTLE_FEED_HEALTH_SCREENSHOT to the PNG file to write";
    TFeedHealthForm form({});
    // Sorting by failures and selecting the failing feed puts it selected on the first row;
    // showing it and processing events lays out and paints the form before it is grabbed.
    form.table()->sortItems(TFeedHealthForm::colFailures, Qt::DescendingOrder);
    Select(form, {failing_});
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(form.grab().save(QString::fromLocal8Bit(target), "PNG"));
}

} // namespace
} // namespace brontle::test
