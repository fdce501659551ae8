// The window's retention job over a real database: it deletes old items at start and again
// after a refresh pass.
#include "app/WindowJobs.h"
#include "dialogs/DialogTestSupport.h"
#include "retrieval/BRRefreshPass.h"

#include <chrono>
#include <thread>

namespace brontle::test {
namespace {

using namespace std::chrono_literals;

class RetentionJobTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        feed_ = Add("http://example.org/feed.xml", IdOfType(ntFeeds));
        Options().SetAutoArchiveTimeAmount(2);
        Options().SetAutoArchiveTimeSpan(0); // days
    }
    int AddOldReadItem() {
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus, FirstSeen) VALUES "
                     "(:FeedId, 'old', 2, :Seen)")
            .Bind("FeedId", feed_)
            .Bind("Seen", DatabaseNow() - 10)
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }
    long long FeedOf(int item) {
        return Int("SELECT FeedId FROM FeedItem WHERE Id = " + std::to_string(item));
    }
    // Waits for the job's thread to move the item out of its feed.
    bool MovedSoon(int item) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (FeedOf(item) == feed_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        return FeedOf(item) != feed_;
    }

    int feed_ = -1;
};

TEST_F(RetentionJobTest, RunsAtStartAndAfterEachRefreshPass) {
    const int deleted = IdOfType(ntDeletedItems);
    const int atStart = AddOldReadItem();
    Options().SetAutoDelete(true);
    TWindowJobs jobs;
    ASSERT_TRUE(MovedSoon(atStart));
    EXPECT_EQ(deleted, FeedOf(atStart));

    Event ran;
    jobs.onRetentionTookItems([&](int) { ran.Set(); });
    const int afterPass = AddOldReadItem();
    NotifyRefreshPassEnded();
    ASSERT_TRUE(ran.Wait(30s));
    EXPECT_EQ(deleted, FeedOf(afterPass));
}

} // namespace
} // namespace brontle::test
