// The item store over a real database file: hashes, inserts with enclosures and comments in one
// transaction, updates, the existence check, tombstones, the item operations and the list order.
#include "store/BRFeedItems.h"
#include "store/BRFeedRefresh.h"
#include "store/BRItemOps.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace brontle::test {
namespace {

// Each test starts from the StoreTest database with the item store installed and one feed added
// under the Feeds node. Only the id of feed_ is filled in; its other fields keep their defaults.
class ItemStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        InstallItemStore(); // other suites of this program replace the saver of new feeds
        feedsId_ = IdOfType(ntFeeds);
        // Add creates the feed node under the Feeds node and returns its id, which every later
        // Store call and row check compares against.
        feed_.id = Add("http://127.0.0.1:1/feed.xml", feedsId_);
    }

    // When no permalink is given, it is built from the title. Two items with the same title and no
    // permalink therefore share a permalink and a permalink-title hash, and the tests use that to
    // make a second copy of a stored item.
    std::shared_ptr<TBRFeedItem> NewItem(const std::string& title,
                                         const std::string& permalink = "",
                                         const std::string& description = "",
                                         const std::string& guid = "") {
        auto item = std::make_shared<TBRFeedItem>();
        item->title = title;
        item->permalink = permalink.empty() ? "http://example.test/" + title : permalink;
        item->description = description;
        item->itemGuid = guid;
        return item;
    }

    // Expects the item to be new; StoreItemIfNew writes the new row id into item.id. If the item
    // is already known, the expectation fails and the id is returned unchanged, which stays -1 on
    // a fresh item.
    int Store(TBRFeedItem& item) {
        EXPECT_TRUE(StoreItemIfNew(feed_, item, Db()));
        return item.id;
    }

    // Runs a full-text MATCH on the search table and returns matching rowids in ascending order.
    // The rowids are compared directly with FeedItem ids, so the order makes vector comparisons
    // stable.
    std::vector<int> SearchIds(const std::string& query) {
        std::vector<int> ids;
        Statement q = Db().Prepare(
            "SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH :q ORDER BY rowid");
        q.Bind("q", query);
        while (q.Step())
            ids.push_back(static_cast<int>(q.Int(0)));
        return ids;
    }

    // The column name is pasted into the statement text, so it must be a plain column of FeedItem.
    // The value comes back through Count, which reads the single result.
    std::int64_t ItemInt(int id, const std::string& column) {
        return Count("SELECT " + column + " FROM FeedItem WHERE Id = " + std::to_string(id));
    }

    // Id of the Feeds node; it is -1 until SetUp runs.
    int feedsId_ = -1;
    TBRFeed feed_;
};

TEST_F(ItemStoreTest, HashesAreMd5OfUtf8InUpperCaseHex) {
    TBRFeedItem item;
    item.permalink = "http://a.example/1";
    // The title and description are non-ASCII, so the expected hashes pin down the exact bytes
    // that are hashed.
    item.title = "Título ☃";
    item.description = "<p>Körper</p>";
    EXPECT_EQ(item.GetPermalinkTitleHash(), "4C207133B3662FC8BDDCD271755B8E5F");
    EXPECT_EQ(item.GetTitleDescriptionHash(), "1B1E6BDF88150625D6ED088027F26D86");

    // A comment is known by its date, title and text instead of its permalink.
    TBRFeedItem comment;
    comment.isComment = true;
    comment.permalink = "http://ignored.example/";
    comment.rawPublishedDate = "Tue, 10 Jun 2003 04:00:00 GMT";
    comment.title = "Re: x";
    comment.description = "nice";
    EXPECT_EQ(comment.GetPermalinkTitleHash(), "61027DA582C0AEDF69722BC42B92DDAB");

    // An item with every field empty still gets a full 32-character hash rather than an empty
    // string.
    TBRFeedItem empty;
    EXPECT_EQ(empty.GetPermalinkTitleHash(), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(ItemStoreTest, NewItemIsStoredWithEnclosuresCommentsAndIndex) {
    auto item = NewItem("Kettle review", "", "<p>A <b>copper</b> kettle</p>", "guid-1");
    item->rawPublishedDate = "";
    item->author = "ann";
    item->commentsRssUrl = "http://example.test/comments.xml";
    // Two enclosures are added: one with a length and one with length 0. Only the first is checked
    // field by field, and the second is only counted.
    item->AddEnclosure({0, "http://media.example/a.mp3", 1234, "audio/mpeg"});
    item->AddEnclosure({0, "http://media.example/b.pdf", 0, "application/pdf"});
    auto comment = std::make_shared<TBRFeedItem>();
    comment->title = "First!";
    comment->description = "whistling loudly";
    item->AddComment(comment);

    // Taken before the store, so FirstSeen and the defaulted PublishedDate can both be checked as
    // no earlier than this moment.
    const double before = DatabaseNow();
    int id = Store(*item);
    ASSERT_GT(id, 0);
    EXPECT_EQ(item->feedId, feed_.id);

    Statement row = Db().Prepare("SELECT FeedId, Title, ItemGuid, FeedItemStatus, "
                                 "ContainsEnclosures, PermalinkTitleHash, FirstSeen, "
                                 "PublishedDate, PublishedDateSinceEpoch FROM FeedItem WHERE Id = "
                                 ":Id");
    row.Bind("Id", id);
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Int(0), feed_.id);
    EXPECT_EQ(row.Text(1), "Kettle review");
    EXPECT_EQ(row.Text(2), "guid-1");
    EXPECT_EQ(FeedItemStatusOfCode(row.Int(3)), fisUnread);
    // ContainsEnclosures is 1 because at least one enclosure was attached.
    EXPECT_EQ(row.Int(4), 1);
    EXPECT_EQ(row.Text(5), item->GetPermalinkTitleHash());
    EXPECT_GE(row.Real(6), before);
    // No raw date: published now.
    EXPECT_GE(row.Real(7), before);
    // This column holds the DaysSince1980 value of the stored published date, so the two columns
    // must agree.
    EXPECT_EQ(row.Int(8), DaysSince1980(row.Real(7)));

    Statement enclosures = Db().Prepare(
        "SELECT Url, Length, Type, FeedId FROM Enclosure WHERE FeedItemId = :Id ORDER BY Id");
    enclosures.Bind("Id", id);
    ASSERT_TRUE(enclosures.Step());
    EXPECT_EQ(enclosures.Text(0), "http://media.example/a.mp3");
    EXPECT_EQ(enclosures.Int(1), 1234);
    EXPECT_EQ(enclosures.Text(2), "audio/mpeg");
    // Each enclosure row carries the feed id as well as the item id.
    EXPECT_EQ(enclosures.Int(3), feed_.id);
    ASSERT_TRUE(enclosures.Step());
    EXPECT_FALSE(enclosures.Step());

    EXPECT_EQ(Count("SELECT COUNT(*) FROM Comment WHERE FeedItemId = " + std::to_string(id) +
                    " AND FeedId = " + std::to_string(feed_.id)),
              1);
    // The index has the item's text without markup and its comments' text.
    EXPECT_EQ(SearchIds("copper"), std::vector<int>{id});
    EXPECT_EQ(SearchIds("whistling"), std::vector<int>{id});
    // The letter b appears only as the bold tag in the description, so an empty result shows that
    // tag names are not indexed.
    EXPECT_TRUE(SearchIds("b").empty());

    // A second look finds it: the same item is not stored twice.
    auto again = NewItem("Kettle review", "", "changed text");
    // The description differs, but the default permalink and the title match, so the
    // permalink-title hash finds the stored row. Nothing is written, and the id stays -1.
    EXPECT_FALSE(StoreItemIfNew(feed_, *again, Db()));
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 1);
}

// The batch is first, known, second, first, third, with "known" stored beforehand. Only first,
// second and third become rows (3 returned, 4 rows in all). The repeated "first" and "known" get
// no row and no enclosure.
TEST_F(ItemStoreTest, ADocumentsNewItemsGoInTogetherWithTheirOwnEnclosures) {
    Store(*NewItem("known"));
    std::vector<std::shared_ptr<TBRFeedItem>> items = {
        NewItem("first"), NewItem("known"), NewItem("second"), NewItem("first"), NewItem("third")};
    for (auto& item : items)
        item->AddEnclosure({0, "http://media.example/" + item->title + ".mp3", 1, "audio/mpeg"});
    std::vector<TBRFeedItem*> batch;
    for (auto& item : items)
        batch.push_back(item.get());
    // Listed twice, and one already known: three new rows, in document order.
    EXPECT_EQ(StoreNewItems(feed_, batch, Db()), 3);
    // New ids rise in the order the items appear in the batch.
    EXPECT_LT(items[0]->id, items[2]->id);
    EXPECT_LT(items[2]->id, items[4]->id);
    EXPECT_EQ(items[1]->id, -1);
    Statement q = Db().Prepare("SELECT FeedItem.Title, Enclosure.Url FROM Enclosure JOIN FeedItem "
                               "ON FeedItem.Id = Enclosure.FeedItemId ORDER BY Enclosure.Id");
    std::vector<std::string> pairs;
    while (q.Step())
        pairs.push_back(q.Text(0) + " " + q.Text(1));
    // There is one enclosure per stored row, each joined to the item it was attached to. This
    // shows that dropping duplicates does not shift enclosures onto the wrong item.
    EXPECT_EQ(pairs, (std::vector<std::string>{"first http://media.example/first.mp3",
                                               "second http://media.example/second.mp3",
                                               "third http://media.example/third.mp3"}));
    EXPECT_EQ(SearchIds("second"), std::vector<int>{items[2]->id});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 4);
}

// Runs StoreNewItems for each job on a thread of its own, all queued behind the insert lock, so
// that they are stored together.
struct StoreJob {
    // The permalink is built from the title, so equal titles sent to the same feed are the same
    // item, even across different jobs.
    StoreJob(TBRFeed* f, const std::vector<std::string>& titles) : feed(f) {
        for (const auto& title : titles) {
            items.push_back(std::make_shared<TBRFeedItem>());
            items.back()->title = title;
            items.back()->permalink = "http://example.test/" + title;
            // Markup and a reference, so that what the search index takes differs from the text.
            items.back()->description = "<p class=\"c\">" + title + "body &amp; more</p>";
        }
    }
    TBRFeed* feed;
    std::vector<std::shared_ptr<TBRFeedItem>> items;
    // Stays -1 if the thread throws; otherwise it holds the number StoreNewItems returned.
    int stored = -1;
    bool failed = false;
};

// Holds the insert lock while every thread starts, then sleeps 300 ms so each thread can reach the
// lock and wait on it. Only that sleep orders them; nothing else does. The joins come after the
// guard is released, because the threads are waiting on that lock.
void StoreQueuedTogether(std::vector<StoreJob>& jobs) {
    std::vector<std::thread> threads;
    {
        std::lock_guard hold(ItemInsertLock());
        for (auto& job : jobs)
            threads.emplace_back([&job] {
                std::vector<TBRFeedItem*> batch;
                for (auto& item : job.items)
                    batch.push_back(item.get());
                try {
                    // Only EDatabaseError is caught and turned into the failed flag. Any other
                    // exception leaves the thread.
                    job.stored = StoreNewItems(*job.feed, batch, SharedConnection());
                } catch (const EDatabaseError&) {
                    job.failed = true;
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (auto& thread : threads)
        thread.join();
}

// Two jobs refresh feed_ with overlapping titles and one refreshes the second feed. The wanted
// results are one row per distinct title per feed: 4 rows for feed_ and 2 for second. The "a" on
// the second feed counts separately from feed_'s "a".
TEST_F(ItemStoreTest, RefreshesWaitingForTheLockAreStoredTogetherAndFailAlone) {
    TBRFeed second, refused;
    second.id = Add("http://127.0.0.1:1/second.xml", feedsId_);
    refused.id = Add("http://127.0.0.1:1/refused.xml", feedsId_);
    auto rows = [&](int feedId) {
        return Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(feedId));
    };

    // Two refreshes of one feed with overlapping documents and one of another feed.
    std::vector<StoreJob> together = {
        {&feed_, {"a", "b", "c"}}, {&feed_, {"b", "c", "d"}}, {&second, {"a", "x"}}};
    StoreQueuedTogether(together);
    // Which of the two overlapping jobs stores b and c is not fixed, so only the sum is checked.
    EXPECT_EQ(together[0].stored + together[1].stored, 4) << "a, b, c and d once each";
    EXPECT_EQ(together[2].stored, 2);
    EXPECT_EQ(rows(feed_.id), 4);
    EXPECT_EQ(rows(second.id), 2);
    // Any item that got an id must point at a row carrying its own title. This shows ids are not
    // crossed between jobs stored together.
    for (auto& job : together)
        for (auto& item : job.items)
            if (item->id >= 0) {
                EXPECT_EQ(Db().QueryText("SELECT Title FROM FeedItem WHERE Id = " +
                                         std::to_string(item->id)),
                          item->title);
            }
    // The index holds each stored item's own text, as its view computes it, no matter which
    // refresh of the group worked it out.
    EXPECT_NO_THROW(Db().Execute(
        "INSERT INTO FeedItemSearch (FeedItemSearch, rank) VALUES ('integrity-check', 1)"));
    // The description of item "x" strips to "xbody & more", so "xbody" matches only the second
    // job's second item.
    EXPECT_EQ(SearchIds("xbody"), std::vector<int>{together[2].items[1]->id});
    EXPECT_TRUE(SearchIds("class").empty()) << "markup is not indexed";

    // One the engine refuses: the others are stored all the same.
    Db().Execute("CREATE TRIGGER Refuse BEFORE INSERT ON FeedItem WHEN new.FeedId = " +
                 std::to_string(refused.id) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<StoreJob> mixed = {{&feed_, {"e"}}, {&refused, {"r"}}, {&second, {"y"}}};
    StoreQueuedTogether(mixed);
    EXPECT_EQ(mixed[0].stored, 1);
    EXPECT_TRUE(mixed[1].failed);
    // The refused item keeps its -1 id, so nothing points at a row that was never written.
    EXPECT_EQ(mixed[1].items[0]->id, -1);
    EXPECT_EQ(mixed[2].stored, 1);
    EXPECT_EQ(rows(feed_.id), 5);
    EXPECT_EQ(rows(refused.id), 0);
    EXPECT_EQ(rows(second.id), 3);
}

// The good enclosure is inserted before the bad one is refused. The counts of zero show that the
// whole item, including that good enclosure, its comment and its index entry, is undone.
TEST_F(ItemStoreTest, FailedInsertLeavesNoPartOfTheItem) {
    // An enclosure the engine refuses stands for a crash half-way through the item.
    Db().Execute("CREATE TRIGGER RefuseEnclosure BEFORE INSERT ON Enclosure WHEN new.Url = "
                 "'http://bad.example/' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto item = NewItem("Half stored", "", "searchable words");
    item->AddEnclosure({0, "http://good.example/", 1, "audio/mpeg"});
    item->AddEnclosure({0, "http://bad.example/", 1, "audio/mpeg"});
    item->AddComment(NewItem("a comment"));
    EXPECT_THROW(StoreItemIfNew(feed_, *item, Db()), EDatabaseError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Enclosure"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Comment"), 0);
    EXPECT_TRUE(SearchIds("searchable").empty());
    // No transaction is left open after the throw, so the connection's next write starts clean.
    EXPECT_FALSE(Db().InTransaction());

    // Not known, so the next refresh stores it whole.
    Db().Execute("DROP TRIGGER RefuseEnclosure");
    // The retry carries only the once-refused enclosure. With the trigger dropped, it is stored as
    // new, which shows the failed attempt left no hash behind to match.
    auto retry = NewItem("Half stored", "", "searchable words");
    retry->AddEnclosure({0, "http://bad.example/", 1, "audio/mpeg"});
    EXPECT_TRUE(StoreItemIfNew(feed_, *retry, Db()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Enclosure"), 1);
    EXPECT_EQ(SearchIds("searchable"), std::vector<int>{retry->id});
}

TEST_F(ItemStoreTest, UpdateWritesFieldsAndKeepsAnOldPublishedDate) {
    auto item = NewItem("Old title", "", "old words");
    item->publishedDate = DateTimeFromLocal(2020, 5, 1, 12);
    int id = Store(*item);

    TBRFeedItem loaded;
    loaded.id = id;
    ASSERT_TRUE(loaded.LoadById());
    const double before = loaded.publishedDate;
    loaded.title = "New title";
    loaded.description = "fresh words";
    loaded.status = fisRead;
    loaded.flagStatus = kFlagFlagged;
    // The stored date was set from DateTimeFromLocal, and it is expected to survive this Save
    // unchanged.
    loaded.publishedDate = 50; // not a real date: the stored one stays
    EXPECT_TRUE(loaded.Save(Db()));

    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(id, "FeedItemStatus")), fisRead);
    EXPECT_EQ(ItemInt(id, "FlagStatus"), kFlagFlagged);
    TBRFeedItem reread;
    reread.id = id;
    ASSERT_TRUE(reread.LoadById());
    EXPECT_EQ(reread.title, "New title");
    EXPECT_DOUBLE_EQ(reread.publishedDate, before);
    // The stored hash equals the hash computed from the new title, so Save recomputes it from the
    // updated fields.
    EXPECT_EQ(
        Db().QueryText("SELECT PermalinkTitleHash FROM FeedItem WHERE Id = " + std::to_string(id)),
        reread.GetPermalinkTitleHash());
    EXPECT_EQ(SearchIds("fresh"), std::vector<int>{id});
    // "old" appeared in both the old title and the old description, and both were replaced, so no
    // match shows the index entry was rewritten.
    EXPECT_TRUE(SearchIds("old").empty());

    TBRFeedItem gone;
    gone.id = 999999;
    // Saving or loading an id with no row reports false rather than creating or filling anything.
    EXPECT_FALSE(gone.Save(Db()));
    EXPECT_FALSE(gone.LoadById());
}

TEST_F(ItemStoreTest, LoadFromFieldsCutsTheSummaryAtCharacters) {
    auto item = NewItem("Long");
    std::string text;
    // 400 copies of a two-byte character make 800 bytes of text.
    for (int i = 0; i < 400; ++i)
        text += "é"; // two bytes each
    item->description = text;
    item->commentsRssUrl = "http://c.example/";
    int id = Store(*item);
    TBRFeedItem loaded;
    loaded.id = id;
    ASSERT_TRUE(loaded.LoadById());
    EXPECT_EQ(loaded.description, text);
    // 600 bytes is exactly 300 whole characters, so the cut falls between characters. The
    // description itself stays the full 800 bytes.
    EXPECT_EQ(loaded.summary.size(), 600u);
    EXPECT_EQ(loaded.commentsRssUrl, "http://c.example/");
    EXPECT_EQ(loaded.feedId, feed_.id);

    TBRFeedItem comment;
    comment.isComment = true;
    comment.id = id;
    // With isComment set, the item id is not found as a comment, even though an item row with that
    // id exists.
    EXPECT_FALSE(comment.LoadById());
}

TEST_F(ItemStoreTest, StoredItemsStayKnownToTheirFeedWhereverTheyAre) {
    int folder = Add("Keep", feedsId_, ntFolder);
    int otherFeed = Add("http://127.0.0.1:1/other.xml", feedsId_);
    auto moved = NewItem("moved");
    auto deleted = NewItem("deleted");
    auto removed = NewItem("removed");
    Store(*moved);
    Store(*deleted);
    Store(*removed);
    MoveItemsToFeed({moved->id}, folder);
    DeleteItems({deleted->id}, false);
    DeleteItems({removed->id}, true);

    // Each copy is still found under feed_ (result 0) and not under the other feed (-1), whether
    // the original was moved to a folder, deleted, or removed.
    for (auto* item : {moved.get(), deleted.get(), removed.get()}) {
        auto copy = NewItem(item->title);
        EXPECT_EQ(FindStoredItem(*copy, "FeedItem", feed_.id, Db()), 0) << item->title;
        EXPECT_EQ(FindStoredItem(*copy, "FeedItem", otherFeed, Db()), -1) << item->title;
        EXPECT_FALSE(StoreItemIfNew(feed_, *copy, Db())) << item->title;
    }
    EXPECT_EQ(FindStoredItem(*NewItem("never seen"), "FeedItem", feed_.id, Db()), -1);

    // Comments are looked up under their item.
    auto comment = NewItem("Re: moved", "", "text");
    comment->isComment = true;
    comment->parentItemId = moved->id;
    comment->feedId = feed_.id;
    // The comment is looked up under its parent item's id. It is not found before Save and is
    // found after, and only under its own parent.
    EXPECT_EQ(FindStoredItem(*comment, "Comment", moved->id, Db()), -1);
    EXPECT_TRUE(comment->Save(Db()));
    EXPECT_EQ(FindStoredItem(*comment, "Comment", moved->id, Db()), 0);
    EXPECT_EQ(FindStoredItem(*comment, "Comment", deleted->id, Db()), -1);
}

TEST_F(ItemStoreTest, TombstonesGoWhenTheDocumentNoLongerListsThem) {
    struct Case {
        const char* name;
        const char* guid;
        const char* title;
        const char* description;
    };
    // Each tombstone, and whether the parsed document below still lists it.
    const std::vector<std::pair<Case, bool>> cases = {
        {{"same guid, other text", "g-1", "renamed", "other"}, true},
        {{"same hashes, other guid", "g-x", "two", "text two"}, true},
        {{"same permalink-title, other description", "g-y", "three", "old text"}, false},
        {{"not listed at all", "g-z", "four", "text four"}, false},
        {{"no guid, while some parsed item has none", "", "five", "text five"}, true},
    };
    std::vector<int> ids;
    for (const auto& [c, listed] : cases) {
        auto item = NewItem(c.title, "", c.description, c.guid);
        ids.push_back(Store(*item));
    }
    DeleteItems(ids, true);
    auto live = NewItem("still here", "", "", "g-live");
    Store(*live);
    // The enclosure is attached to the "not listed" tombstone, so the zero count after the purge
    // shows that dependants go with the row.
    Db().Prepare("INSERT INTO Enclosure (FeedItemId, FeedId, Url) VALUES (:Id, :F, 'u')")
        .Bind("Id", ids[3])
        .Bind("F", feed_.id)
        .Execute();

    TBRFeed parsed;
    parsed.AddItem(NewItem("one", "", "text one", "g-1"));
    parsed.AddItem(NewItem("two", "", "text two", "g-2"));
    parsed.AddItem(NewItem("three", "", "new text", "g-3"));
    parsed.AddItem(NewItem("six", "", "text six", ""));
    feed_.PurgeRemovedItems(parsed);

    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE Id = " + std::to_string(ids[i])),
                  cases[i].second ? 1 : 0)
            << cases[i].first.name;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Enclosure"), 0);
    EXPECT_TRUE(SearchIds("four").empty()) << "the index forgets purged rows";
    // The "two" tombstone is kept, so it stays in the index.
    EXPECT_EQ(SearchIds("two").size(), 1u);
    // Items that are not removed are never purged.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE Id = " + std::to_string(live->id)), 1);
}

TEST_F(ItemStoreTest, MarkingFlaggingMovingAndDeleting) {
    int folder = Add("Folder", feedsId_, ntFolder);
    int deletedItems = IdOfType(ntDeletedItems);
    int a = AddItem(feed_.id, "a", fisUnread);
    int b = AddItem(feed_.id, "b", fisUnreadComments);
    int c = AddItem(feed_.id, "c", fisRead);
    int post = AddItem(feed_.id, "post", fisPosted);
    int removed = AddItem(feed_.id, "removed", fisUnread);
    Db().Execute("UPDATE FeedItem SET IsRemoved = 1 WHERE Id = " + std::to_string(removed));

    // Unread and unread-comments items become read. The posted item and the removed item keep
    // their status.
    MarkFeedsRead({feed_.id}, true);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(a, "FeedItemStatus")), fisRead);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(b, "FeedItemStatus")), fisRead);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(post, "FeedItemStatus")), fisPosted);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(removed, "FeedItemStatus")), fisUnread);
    // Marking unread turns read items back to unread, but still leaves the posted item as it was.
    MarkFeedsRead({feed_.id}, false);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(c, "FeedItemStatus")), fisUnread);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(post, "FeedItemStatus")), fisPosted);

    // Unlike the per-feed marking, marking by id changes the posted item as well.
    MarkItemsRead({a, post}, true); // whatever the status was
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(a, "FeedItemStatus")), fisRead);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(post, "FeedItemStatus")), fisRead);
    MarkItemsRead({}, false);
    EXPECT_EQ(FeedItemStatusOfCode(ItemInt(a, "FeedItemStatus")), fisRead);

    SetItemsFlag({a, b}, kFlagFlagged);
    // The count matches FlagStatus = 1, so kFlagFlagged is stored as 1 and kFlagNone as 0.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FlagStatus = 1"), 2);
    SetItemsFlag({a}, kFlagNone);
    EXPECT_EQ(ItemInt(a, "FlagStatus"), 0);

    // The first move records the origin; later moves keep it.
    MoveItemsToFeed({a}, folder);
    EXPECT_EQ(ItemInt(a, "FeedId"), folder);
    EXPECT_EQ(ItemInt(a, "OriginalFeedId"), feed_.id);
    DeleteItems({a}, false);
    EXPECT_EQ(ItemInt(a, "FeedId"), deletedItems);
    EXPECT_EQ(ItemInt(a, "OriginalFeedId"), feed_.id);
    EXPECT_EQ(ItemInt(a, "IsRemoved"), 0);
    // Removing b, which was never moved, also fills its OriginalFeedId with the feed it came from.
    DeleteItems({a, b}, true);
    EXPECT_EQ(ItemInt(a, "IsRemoved"), 1);
    EXPECT_EQ(ItemInt(b, "IsRemoved"), 1);
    EXPECT_EQ(ItemInt(b, "OriginalFeedId"), feed_.id);
    DeleteItems({}, true);

    // Only ids with no FeedItem row are returned: a is moved and removed but still present, so it
    // is not listed.
    EXPECT_EQ(MissingItemIds({c, 424242, a}), std::vector<int>{424242});
}

TEST_F(ItemStoreTest, ListOrderFollowsTheSortSettings) {
    int x1 = AddItem(feed_.id, "b-title");
    int x2 = AddItem(feed_.id, "a-title", fisRead);
    int x3 = AddItem(feed_.id, "b-title");
    int hidden = AddItem(feed_.id, "hidden");
    Db().Execute("UPDATE FeedItem SET IsArchived = 1 WHERE Id = " + std::to_string(hidden));
    // Setting PublishedDate to the row id makes published order the same as insertion order, so x1
    // < x2 < x3.
    Db().Execute("UPDATE FeedItem SET PublishedDate = Id");

    auto ids = [&](const TBRItemListFilter& filter) {
        std::vector<int> out;
        for (const auto& item : SelectListedItems(filter))
            out.push_back(item.id);
        return out;
    };
    // Default: newest published first.
    EXPECT_EQ(ids({}), (std::vector<int>{x3, x2, x1}));
    Options().SetSortBy("Title");
    Options().SetSortByDir(true);
    // Ties on title are broken by ascending id in both directions: ascending gives a-title, then
    // x1 before x3; descending gives x3 before x1, then a-title. The archived item never appears.
    EXPECT_EQ(ids({}), (std::vector<int>{x2, x1, x3}));
    Options().SetSortByDir(false);
    EXPECT_EQ(ids({}), (std::vector<int>{x3, x1, x2}));
    // A name that is not a sortable column is never put into the statement.
    Options().SetSortBy("Title; DROP TABLE FeedItem");
    // The rejected column gives the default order, newest published first, even though the
    // direction setting is still false.
    EXPECT_EQ(ids({}), (std::vector<int>{x3, x2, x1}));
    TBRItemListFilter unread;
    unread.unreadOnly = true;
    unread.feedIds = {feed_.id};
    EXPECT_EQ(ids(unread), (std::vector<int>{x3, x1}));
    TBRItemListFilter elsewhere;
    elsewhere.feedIds = {feedsId_};
    // Items are listed only by the feed they belong to, not by the node above it, so filtering on
    // the Feeds node finds none.
    EXPECT_TRUE(ids(elsewhere).empty());
}

TEST_F(ItemStoreTest, NewFeedSavesItsParsedItemsOnce) {
    TBRFeed feed;
    feed.isNew = true;
    feed.uri = "http://127.0.0.1:1/new.xml";
    feed.title = "New";
    auto node = FindNodeOfType(ntFeeds);
    ASSERT_TRUE(node);
    feed.leftIndex = node->rightIndex;
    feed.rightIndex = node->rightIndex + 1;
    // Room for the new node inside "Feeds".
    Db().Execute("UPDATE Feed SET RI = RI + 2 WHERE RI >= " + std::to_string(node->rightIndex));
    Db().Execute("UPDATE Feed SET LI = LI + 2 WHERE LI > " + std::to_string(node->rightIndex));
    TBRFeedItem::Create(&feed)->title = "one";
    TBRFeedItem::Create(&feed)->title = "two";
    TBRFeedItem::Create(&feed)->title = "one"; // listed twice in the document
    for (auto& item : feed.items)
        item->permalink = "http://example.test/" + item->title;
    ASSERT_TRUE(feed.Save());
    EXPECT_GT(feed.id, 0);
    // Three parsed items, but "one" appears twice, so two rows are saved.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(feed.id)), 2);
    EXPECT_EQ(SearchIds("two").size(), 1u);
}

} // namespace
} // namespace brontle::test
