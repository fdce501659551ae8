// TBRFeed: one row of Feed in memory, loaded, inserted and updated.
#include "StoreFixture.h"
#include "store/BRFeedRefresh.h"

#include <cmath>

using namespace brontle;
using namespace brontle::test;

namespace {

class FeedTest : public StoreTest {
protected:
    // Clears any item saver a test installed so none is left for the next test, then runs the base
    // teardown.
    void TearDown() override {
        SetFeedItemSaver(nullptr);
        StoreTest::TearDown();
    }

    // Gives every stored field a distinct value derived from `seed`.
    static void Fill(TBRFeed& f, const std::string& seed) {
        // n is the seed's length: "a" gives 1 and "second" gives 6. Every n % 2 flag flips between
        // the two fills, and numbers such as refreshOverride (1 + n % 11, so 2 then 7) differ. Any
        // field that is not saved therefore shows as a mismatch.
        int n = static_cast<int>(seed.size());
        f.description = "description " + seed;
        f.title = "title " + seed;
        f.homePage = "http://example.org/" + seed;
        f.eTag = "\"etag-" + seed + "\"";
        f.uri = "http://example.org/" + seed + "/feed.xml";
        f.imageWidth = "88" + seed;
        f.imageDescription = "image description " + seed;
        f.imageHeight = "31" + seed;
        f.imageLink = "http://example.org/image-link/" + seed;
        f.imageUrl = "http://example.org/image.png?" + seed;
        f.imageTitle = "image title " + seed;
        f.lastChecked = 38413.25 + n;
        f.nextUpdate = 38413.5 + n;
        f.lastModified = "Wed, 02 Mar 2005 18:00:0" + std::to_string(n % 10) + " GMT";
        f.lastUpdateResult = 1 + n % 3;
        f.errorMessage = "error " + seed;
        f.userEditedTitle = "user title " + seed;
        f.expanded = n % 2 == 0;
        f.requiresAuthentication = n % 2 == 1;
        // The password holds a non-ASCII letter, so encryption and decryption must round-trip
        // UTF-8 text.
        f.password = "pässword " + seed;
        f.userName = "user " + seed;
        f.commentRememberMe = n % 2 == 0;
        f.commentThresholdDays = 10 + n;
        f.commentOptions = n % 3;
        f.commentLimit = n % 2 == 1;
        f.alwaysCheckFlagged = n % 2 == 0;
        f.htmlComments = n % 2 == 1;
        f.commentAuthor = "author " + seed;
        f.displayOption = n % 3;
        f.refreshOverride = 1 + n % 11;
    }

    // Compares every field, including id, type and the left and right tree indices, none of which
    // Fill sets.
    static void ExpectSameRow(const TBRFeed& a, const TBRFeed& b) {
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.description, b.description);
        EXPECT_EQ(a.title, b.title);
        EXPECT_EQ(a.homePage, b.homePage);
        EXPECT_EQ(a.eTag, b.eTag);
        EXPECT_EQ(a.uri, b.uri);
        EXPECT_EQ(a.imageWidth, b.imageWidth);
        EXPECT_EQ(a.imageDescription, b.imageDescription);
        EXPECT_EQ(a.imageHeight, b.imageHeight);
        EXPECT_EQ(a.imageLink, b.imageLink);
        EXPECT_EQ(a.imageUrl, b.imageUrl);
        EXPECT_EQ(a.imageTitle, b.imageTitle);
        EXPECT_DOUBLE_EQ(a.lastChecked, b.lastChecked);
        EXPECT_DOUBLE_EQ(a.nextUpdate, b.nextUpdate);
        EXPECT_EQ(a.lastModified, b.lastModified);
        EXPECT_EQ(a.lastUpdateResult, b.lastUpdateResult);
        EXPECT_EQ(a.errorMessage, b.errorMessage);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.leftIndex, b.leftIndex);
        EXPECT_EQ(a.rightIndex, b.rightIndex);
        EXPECT_EQ(a.userEditedTitle, b.userEditedTitle);
        EXPECT_EQ(a.expanded, b.expanded);
        EXPECT_EQ(a.requiresAuthentication, b.requiresAuthentication);
        EXPECT_EQ(a.password, b.password);
        EXPECT_EQ(a.userName, b.userName);
        EXPECT_EQ(a.commentRememberMe, b.commentRememberMe);
        EXPECT_EQ(a.commentThresholdDays, b.commentThresholdDays);
        EXPECT_EQ(a.commentOptions, b.commentOptions);
        EXPECT_EQ(a.commentLimit, b.commentLimit);
        EXPECT_EQ(a.alwaysCheckFlagged, b.alwaysCheckFlagged);
        EXPECT_EQ(a.htmlComments, b.htmlComments);
        EXPECT_EQ(a.commentAuthor, b.commentAuthor);
        EXPECT_EQ(a.displayOption, b.displayOption);
        EXPECT_EQ(a.refreshOverride, b.refreshOverride);
    }
};

TEST_F(FeedTest, InsertAndUpdateKeepEveryField) {
    TBRFeed feed;
    Fill(feed, "a");
    // isNew selects an insert. Save then clears isNew and sets id from the new row.
    feed.isNew = true;
    // The tree indices are set by hand because Save writes them only on insert, as the check
    // further down shows.
    feed.leftIndex = 1000;
    feed.rightIndex = 1001;
    ASSERT_TRUE(feed.Save());
    EXPECT_FALSE(feed.isNew);
    ASSERT_GT(feed.id, 0);

    TBRFeed loaded;
    loaded.id = feed.id;
    ASSERT_TRUE(loaded.Load());
    ExpectSameRow(loaded, feed);

    // A second Fill with a seed of another length changes every field, and this time Save updates
    // the existing row.
    Fill(feed, "second");
    ASSERT_TRUE(feed.Save());
    TBRFeed again;
    again.id = feed.id;
    ASSERT_TRUE(again.Load());
    ExpectSameRow(again, feed);

    // The update leaves the tree's own columns alone.
    feed.leftIndex = 5;
    feed.type = ntFolder;
    ASSERT_TRUE(feed.Save());
    ASSERT_TRUE(again.Reload());
    EXPECT_EQ(again.leftIndex, 1000);
    EXPECT_EQ(again.type, ntFeed);

    // An update of a row that is gone changes nothing and says so.
    TBRFeed missing;
    // No row has this id. isNew is false, so Save tries an update, changes no row and returns
    // false.
    missing.id = 99999;
    EXPECT_FALSE(missing.Save());
}

TEST_F(FeedTest, PasswordsAreStoredEncrypted) {
    TBRFeed feed;
    feed.isNew = true;
    feed.title = "secured";
    feed.password = "correct horse";
    feed.leftIndex = 500;
    feed.rightIndex = 501;
    ASSERT_TRUE(feed.Save());
    auto stored =
        Db().QueryText("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feed.id));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->empty());
    EXPECT_EQ(stored->find("correct"), std::string::npos);

    // An empty password is stored as empty text rather than NULL, since QueryText must yield a
    // value to equal "".
    feed.password.clear();
    ASSERT_TRUE(feed.Save());
    EXPECT_EQ(Db().QueryText("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feed.id)),
              "");
    // Blank stored text loads as no password.
    Db().Execute("UPDATE Feed SET FeedPassword = '   ' WHERE Id = " + std::to_string(feed.id));
    TBRFeed loaded;
    loaded.id = feed.id;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.password, "");
}

TEST_F(FeedTest, APasswordThatCannotBeDecryptedSurvivesLoadAndSave) {
    TBRFeed feed;
    feed.isNew = true;
    feed.title = "secured";
    feed.userName = "me";
    feed.password = "correct horse";
    feed.leftIndex = 500;
    feed.rightIndex = 501;
    ASSERT_TRUE(feed.Save());
    const std::string select =
        "SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feed.id);
    // The stored ciphertext is kept to compare against after each later save.
    const std::string stored = Db().QueryText(select).value_or("");
    ASSERT_FALSE(stored.empty());
    const auto keyPath = DataDir() / "secret.key";
    // The original key is kept so it can be put back later.
    const std::string originalKey = ReadFile(keyPath);
    // Each call loads a fresh row by id, so every check reads what the database holds at that
    // moment.
    auto load = [&] {
        auto row = std::make_unique<TBRFeed>();
        row->id = feed.id;
        EXPECT_TRUE(row->Load());
        return row;
    };

    // The key file is replaced (restored from another machine, say): the password reads as empty
    // and is flagged, and saves, of the properties or of a refresh, write the stored text back.
    WriteFile(keyPath, std::string(32, 'k'));
    // Two rounds show that a save under the unreadable flag keeps the flag, so the second save
    // also writes back the same stored text. lastChecked is set as a refresh would set it, and the
    // new title shows the row itself was written.
    for (int round = 0; round < 2; ++round) {
        auto row = load();
        EXPECT_TRUE(row->passwordUnreadable);
        EXPECT_EQ(row->password, "");
        row->title = "saved " + std::to_string(round);
        row->lastChecked = DatabaseNow();
        ASSERT_TRUE(row->Save());
        EXPECT_EQ(Db().QueryText(select), stored);
        EXPECT_TRUE(row->passwordUnreadable);
    }
    // The second round's title was saved.
    EXPECT_EQ(load()->title, "saved 1");

    // Nothing was lost: the old key brings the password back.
    WriteFile(keyPath, originalKey);
    auto restored = load();
    // With the original key back, the flag is clear and the plain password loads again.
    EXPECT_FALSE(restored->passwordUnreadable);
    EXPECT_EQ(restored->password, "correct horse");

    // Under the other key again, a password the user types replaces the stored one.
    WriteFile(keyPath, std::string(32, 'k'));
    auto retyped = load();
    ASSERT_TRUE(retyped->passwordUnreadable);
    // A password typed under an unreadable one is encrypted with the current key, written over the
    // old text, and the flag is cleared.
    retyped->password = "battery staple";
    ASSERT_TRUE(retyped->Save());
    EXPECT_FALSE(retyped->passwordUnreadable);
    EXPECT_NE(Db().QueryText(select), stored);
    EXPECT_EQ(load()->password, "battery staple");

    // Removing an unreadable password is a deliberate step.
    Db().Prepare("UPDATE Feed SET FeedPassword = :P WHERE Id = :Id")
        .Bind("P", stored)
        .Bind("Id", feed.id)
        .Execute();
    auto removed = load();
    ASSERT_TRUE(removed->passwordUnreadable);
    // Clearing the flag by hand is what lets the empty password be saved; the stored text then
    // becomes "".
    removed->passwordUnreadable = false;
    ASSERT_TRUE(removed->Save());
    EXPECT_EQ(Db().QueryText(select), "");
    EXPECT_FALSE(load()->passwordUnreadable);
}

TEST_F(FeedTest, LoadRulesForMissingRowsNullsAndAddresses) {
    TBRFeed none;
    // A new TBRFeed has a negative id, and both Load and Reload refuse it. An id with no row fails
    // the same way.
    EXPECT_FALSE(none.Load()) << "negative id";
    EXPECT_FALSE(none.Reload());
    none.id = 424242;
    EXPECT_FALSE(none.Load());
    EXPECT_FALSE(none.Reload());

    // The row has NULLs in chosen columns and an address that starts with "#".
    Db().Execute("INSERT INTO Feed (Title, Uri, Type, LI, RI, ImageTitle, FolderExpand, "
                 "CheckCommentThreshold) VALUES (NULL, '#http://example.org/x', 0, 300, 301, "
                 "NULL, NULL, NULL)");
    int id = static_cast<int>(Db().LastInsertId());
    TBRFeed f;
    f.id = id;
    f.title = "kept when the column is null";
    f.imageTitle = "cleared even when null";
    f.expanded = true;
    f.commentThresholdDays = 3;
    ASSERT_TRUE(f.Load());
    // Load drops the leading "#" of the stored address.
    EXPECT_EQ(f.uri, "http://example.org/x");
    // NULL columns are not all handled alike. A NULL Title leaves the title in memory, a NULL
    // ImageTitle clears it, a NULL FolderExpand reads as false, and a NULL CheckCommentThreshold
    // keeps 3.
    EXPECT_EQ(f.title, "kept when the column is null");
    EXPECT_EQ(f.imageTitle, "");
    EXPECT_FALSE(f.expanded);
    EXPECT_EQ(f.commentThresholdDays, 3);
    EXPECT_EQ(f.leftIndex, 300);

    // Reload reads what another writer stored meanwhile.
    Db().Execute("UPDATE Feed SET Title = 'changed' WHERE Id = " + std::to_string(id));
    // Reload reads the row again by the id already set.
    EXPECT_TRUE(f.Reload());
    EXPECT_EQ(f.title, "changed");
    // GetDisplayTitle returns the title until userEditedTitle is non-empty, and then returns that
    // instead.
    EXPECT_EQ(f.GetDisplayTitle(), "changed");
    f.userEditedTitle = "mine";
    EXPECT_EQ(f.GetDisplayTitle(), "mine");
}

TEST_F(FeedTest, InsertKeepsTheDefaultLastCheckedForTimesBeforeAnyFetch) {
    // -70000 lies below the -60000 line this test uses and is stored as NULL, so the column keeps
    // its default. -100 is written as given.
    for (double checked : {-70000.0, -100.0}) {
        TBRFeed f;
        f.isNew = true;
        f.lastChecked = checked;
        // The two rows get distinct tree indices: 701/801 for -70000 and 700/800 for -100.
        f.leftIndex = 700 + static_cast<int>(checked < -60000);
        f.rightIndex = 800 + static_cast<int>(checked < -60000);
        ASSERT_TRUE(f.Save());
        Statement q = Db().Prepare("SELECT LastChecked, NextUpdate FROM Feed WHERE Id = :Id");
        q.Bind("Id", f.id);
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.IsNull(0), checked < -60000) << checked;
        EXPECT_TRUE(q.IsNull(1)) << "a new node is due at once";
    }
}

TEST_F(FeedTest, ScheduleNextUpdateFollowsTheOverrideOrTheDefault) {
    struct Case {
        int code;
        int defaultRefresh;
        double days;
    } cases[] = {
        {1, 5, 1.0 / 96}, {2, 5, 1.0 / 48}, {3, 5, 1.0 / 32}, {4, 5, 1.0 / 24},
        {5, 5, 1.0 / 12}, {6, 5, 1.0 / 6},  {7, 5, 1.0 / 3},  {8, 5, 1.0 / 2},
        {9, 5, 1.0},      {10, 5, 7.0},     {11, 5, 0},       {12, 5, 0},
        {-1, 5, 0},       {0, 3, 1.0 / 24}, {0, 5, 1.0 / 6},  {0, 10, 0},
    };
    // Codes 1 to 10 map to fixed intervals; for example, code 4 is 1/24 of a day (one hour) and
    // code 10 is seven days. Codes 11, 12 and -1 give 0, so the feed is due at once. Code 0 uses
    // the default setting, which sits one below the matching code: default 3 gives code 4's 1/24,
    // 5 gives code 6's 1/6, and 10 gives code 11's 0.
    for (const auto& c : cases) {
        Options().SetDefaultRefresh(c.defaultRefresh);
        TBRFeed f;
        f.refreshOverride = c.code;
        double before = DatabaseNow();
        f.ScheduleNextUpdate();
        double after = DatabaseNow();
        // nextUpdate is now plus the interval, so it must fall between before and after plus that
        // interval. The 1e-9 allows for rounding in the double arithmetic.
        EXPECT_GE(f.nextUpdate, before + c.days - 1e-9) << "code " << c.code;
        EXPECT_LE(f.nextUpdate, after + c.days + 1e-9) << "code " << c.code;
    }
}

// Items of a parsed document are saved with the feed's insert, in its transaction.
TEST_F(FeedTest, ItemsAreSavedInsideTheInsert) {
    // A saver that writes one row per item stands in for the item store, whose own saver is
    // put back at the end. The items themselves are never looked at, so any address serves as
    // their handle.
    struct RestoreItemStore {
        // The destructor runs at the end of the test even when an ASSERT returns early, which puts
        // the item store's own saver back.
        ~RestoreItemStore() { InstallItemStore(); }
    } restore;
    // An empty function counts as no saver installed.
    SetFeedItemSaver({});
    // The array is static so the addresses stay valid for the whole test.
    static int handles[3];
    auto fakeItem = [](int i) {
        // The no-op deleter keeps shared_ptr from deleting memory it never allocated.
        return std::shared_ptr<TBRFeedItem>(reinterpret_cast<TBRFeedItem*>(&handles[i]),
                                            [](TBRFeedItem*) {});
    };
    TBRFeed feed;
    feed.isNew = true;
    feed.title = "with items";
    feed.leftIndex = 900;
    feed.rightIndex = 901;
    for (int i = 0; i < 3; ++i)
        feed.AddItem(fakeItem(i));

    // With no saver, Save throws before anything is kept: the feed stays new and no row is
    // written.
    EXPECT_THROW(feed.Save(), EDatabaseError) << "no item store installed";
    EXPECT_TRUE(feed.isNew);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Title = 'with items'"), 0);

    int calls = 0;
    // The saver runs once per item inside the insert's transaction, with owner.id already set to
    // the new row's id. Its third call throws only for the feed titled "fails".
    SetFeedItemSaver([&](TBRFeed& owner, TBRFeedItem&, Connection& c) {
        EXPECT_TRUE(c.InTransaction());
        if (++calls == 3 && owner.title == "fails")
            throw EDatabaseError("disk full");
        c.Prepare("INSERT INTO FeedItem (FeedId, Title) VALUES (:F, 'item')")
            .Bind("F", owner.id)
            .Execute();
        return true;
    });
    int progress = 0;
    // The second argument is called once per saved item, so 3 times here.
    ASSERT_TRUE(feed.Save(nullptr, [&] { ++progress; }));
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(feed.id)), 3);

    // A failing item takes the whole insert back.
    TBRFeed failing;
    failing.isNew = true;
    failing.title = "fails";
    failing.leftIndex = 902;
    failing.rightIndex = 903;
    for (int i = 0; i < 3; ++i)
        failing.AddItem(fakeItem(i));
    // calls is reset so the third call again falls on the failing feed's third item.
    calls = 0;
    // The exception leaves the failing feed as it was before Save: still new, with id back at -1.
    EXPECT_THROW(failing.Save(), EDatabaseError);
    EXPECT_TRUE(failing.isNew);
    EXPECT_EQ(failing.id, -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Title = 'fails'"), 0);
    // Only the first feed's 3 item rows remain. The 2 rows the failing feed inserted before the
    // throw were rolled back with its insert.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 3);
}

} // namespace
