// The full-text index follows items and comments through every change, inside the same
// transactions.
#include "StoreFixture.h"
#include "store/BRFullText.h"
#include "store/BRSchema.h"
#include "store/BRSearch.h"

#include <algorithm>
#include <chrono>

using namespace brontle;
using namespace brontle::test;

namespace {

class FullTextTest : public StoreTest {
protected:
    // Every test starts with one feed, "Fossils", added under the node of type ntFeeds; all items
    // go into it.
    void SetUp() override {
        StoreTest::SetUp();
        feed_ = Add("Fossils", IdOfType(ntFeeds));
    }

    // Returns the matching rowids, which are item ids, in ascending order. The query is bound as a
    // parameter, so FTS5 syntax such as column filters works.
    std::vector<int> Search(const std::string& query) {
        Statement q = Db().Prepare("SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH "
                                   ":Q ORDER BY rowid");
        q.Bind("Q", query);
        std::vector<int> ids;
        while (q.Step())
            ids.push_back(static_cast<int>(q.Int(0)));
        return ids;
    }
    int AddText(const std::string& title, const std::string& description) {
        return AddItem(feed_, title, 0, description);
    }
    int AddComment(int item, const std::string& author, const std::string& text) {
        // The comment row carries both the item id and the feed id; the tests expect its text to
        // reach the index without any explicit indexing call.
        Db().Prepare("INSERT INTO Comment (FeedItemId, FeedId, Author, Title, Description) "
                     "VALUES (:Item, :Feed, :Author, 'Re', :Text)")
            .Bind("Item", item)
            .Bind("Feed", feed_)
            .Bind("Author", author)
            .Bind("Text", text)
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }
    // One index entry per item, and every word of every item's text (as the view computes it
    // now) in the index: a trigger that took out other values than it put in fails here.
    void ExpectInStep() {
        // FeedItemSearch_docsize, the FTS5 shadow table, has one row per indexed rowid, so its
        // count and ids must match FeedItem's.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearch_docsize"),
                  Count("SELECT COUNT(*) FROM FeedItem"));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearch_docsize WHERE id NOT IN (SELECT Id "
                        "FROM FeedItem)"),
                  0);
        // The integrity-check command raises an error on any mismatch, and Execute turns that
        // error into an exception.
        EXPECT_NO_THROW(Db().Execute(
            "INSERT INTO FeedItemSearch (FeedItemSearch, rank) VALUES ('integrity-check', 1)"));
    }

    int feed_ = -1;
};

TEST_F(FullTextTest, ItemsAreFoundByTheirTextsButNotTheirMarkup) {
    // The description mixes markup, an attribute holding an address, an entity and a script, to
    // show what is indexed and what is not.
    int a = AddText("Ichthyosaur found",
                    "<p class=\"lead\">A <b>marine</b> reptile &amp; a <a "
                    "href=\"http://example.org/\">link</a></p><script>var hidden;</script>");
    // Author and Subject are indexed as columns of their own, so a column filter such as
    // "Author:anning" finds them.
    Db().Prepare("UPDATE FeedItem SET Author = 'Mary Anning', Subject = 'Palaeontology' WHERE "
                 "Id = :Id")
        .Bind("Id", a)
        .Execute();
    // Entities are decoded before indexing, so &eacute; becomes é. Diacritics are then folded, so
    // "ete" and "bronte" match.
    int b = AddText("Brontë sisters", "Haworth &#x2014; Yorkshire &eacute;t&eacute;");
    struct Case {
        const char* query;
        std::vector<int> ids;
    } cases[] = {
        {"ichthyosaur", {a}}, {"marine", {a}},        {"reptile", {a}},
        {"link", {a}},        {"Author:anning", {a}}, {"Subject:palaeontology", {a}},
        {"bronte", {b}}, // diacritics folded
        {"ete", {b}},         {"haworth", {b}},       {"href", {}},
        {"lead", {}},         {"hidden", {}},         {"amp", {}},
        {"example", {}},
    };
    // Tag names, attribute names and values, script contents and the names of decoded entities are
    // not indexed, so "href", "lead", "hidden", "amp" and "example" find nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Search(c.query), c.ids) << c.query;
    ExpectInStep();
}

TEST_F(FullTextTest, ChangesOfItemsAndCommentsKeepTheIndexInStep) {
    int item = AddText("Old title", "first words");
    int other = AddText("Other", "unrelated");
    // An update replaces the item's old words in the index with the new ones.
    Db().Prepare("UPDATE FeedItem SET Title = 'New title', Description = 'second words' WHERE "
                 "Id = :Id")
        .Bind("Id", item)
        .Execute();
    EXPECT_EQ(Search("old"), std::vector<int>{});
    EXPECT_EQ(Search("first"), std::vector<int>{});
    EXPECT_EQ(Search("second"), std::vector<int>{item});
    // Status changes do not touch the index, and leave it right.
    Db().Execute("UPDATE FeedItem SET FeedItemStatus = 2");
    EXPECT_EQ(Search("new"), std::vector<int>{item});

    // A comment's text and author are indexed in the Comments column of the item it belongs to,
    // with markup removed, so "i" finds nothing.
    int c1 = AddComment(item, "Lyme Regis", "a <i>plesiosaur</i> instead");
    AddComment(item, "Second Commenter", "coprolite");
    EXPECT_EQ(Search("Comments:plesiosaur"), std::vector<int>{item});
    EXPECT_EQ(Search("regis"), std::vector<int>{item});
    EXPECT_EQ(Search("coprolite"), std::vector<int>{item});
    EXPECT_EQ(Search("i"), std::vector<int>{});

    // Editing a comment replaces its words in the index.
    Db().Prepare("UPDATE Comment SET Description = 'belemnite' WHERE Id = :Id")
        .Bind("Id", c1)
        .Execute();
    EXPECT_EQ(Search("plesiosaur"), std::vector<int>{});
    EXPECT_EQ(Search("belemnite"), std::vector<int>{item});

    // A comment moved to another item takes its words along.
    Db().Prepare("UPDATE Comment SET FeedItemId = :Other WHERE Id = :Id")
        .Bind("Other", other)
        .Bind("Id", c1)
        .Execute();
    EXPECT_EQ(Search("belemnite"), std::vector<int>{other});
    // Deleting one comment removes only its words; the other comment's "coprolite" stays.
    Db().Prepare("DELETE FROM Comment WHERE Id = :Id").Bind("Id", c1).Execute();
    EXPECT_EQ(Search("belemnite"), std::vector<int>{});
    EXPECT_EQ(Search("coprolite"), std::vector<int>{item});

    // Deleting the item removes its own words and those of its remaining comment.
    Db().Prepare("DELETE FROM FeedItem WHERE Id = :Id").Bind("Id", item).Execute();
    EXPECT_EQ(Search("coprolite"), std::vector<int>{});
    EXPECT_EQ(Search("second"), std::vector<int>{});
    ExpectInStep();
}

TEST_F(FullTextTest, RollbacksAndCascadesLeaveNoStrayRows) {
    int kept = AddText("Kept item", "stays");
    {
        // The transaction ends without Commit, so the insert and the title change are both undone,
        // and the index with them. "vanishes" and "changed" are not found, while "kept" is.
        Transaction transaction(Db());
        AddText("Rolled back", "vanishes");
        Db().Execute("UPDATE FeedItem SET Title = 'Changed' WHERE Title = 'Kept item'");
    }
    EXPECT_EQ(Search("vanishes"), std::vector<int>{});
    EXPECT_EQ(Search("kept"), std::vector<int>{kept});
    EXPECT_EQ(Search("changed"), std::vector<int>{});

    AddComment(kept, "Someone", "remark");
    // Deleting the feed's subtree removes its items, their comments and all their index entries.
    DeleteSubtree(feed_);
    EXPECT_EQ(Search("stays"), std::vector<int>{});
    EXPECT_EQ(Search("remark"), std::vector<int>{});
    ExpectInStep();
}

TEST_F(FullTextTest, RebuildReproducesTheIndex) {
    int item = AddText("Rebuilt", "<em>words</em>");
    AddComment(item, "Commenter", "more");
    // This empties the index only; the items and comments remain.
    Db().Execute("DELETE FROM FeedItemSearch");
    EXPECT_EQ(Search("words"), std::vector<int>{});
    // Rebuilding reads the items and comments again with markup stripped, so "em" finds nothing.
    RebuildFullTextIndex(Db());
    EXPECT_EQ(Search("words"), std::vector<int>{item});
    EXPECT_EQ(Search("more"), std::vector<int>{item});
    EXPECT_EQ(Search("em"), std::vector<int>{});
    ExpectInStep();
}

// A store whose index kept its own copy of the texts, with triggers of the same names, is made
// over in the present form when opened: every item found as before, none indexed twice.
TEST_F(FullTextTest, IndexOfTheEarlierFormIsMadeOverAtOpen) {
    int item = AddText("Ammonite", "<b>coiled</b> shell");
    AddComment(item, "Collector", "spiral");
    // Removes the present triggers, the index and its source view.
    for (const std::string& trigger : FullTextTriggerNames())
        Db().Execute("DROP TRIGGER " + trigger);
    Db().Execute("DROP TABLE FeedItemSearch");
    Db().Execute("DROP VIEW FeedItemSearchSource");
    // Without a content option, FTS5 keeps its own copy of the texts in a FeedItemSearch_content
    // table.
    Db().Execute("CREATE VIRTUAL TABLE FeedItemSearch USING fts5(Title, Description, Author, "
                 "Subject, Comments, tokenize = 'unicode61 remove_diacritics 2')");
    // An old-style trigger under the present name, indexing only the title and the description.
    Db().Execute("CREATE TRIGGER FeedItemSearchInsert AFTER INSERT ON FeedItem BEGIN INSERT INTO "
                 "FeedItemSearch (rowid, Title, Description) VALUES (new.Id, new.Title, "
                 "new.Description); END");
    // Index entries for the existing items, with the comment text written in directly.
    Db().Execute("INSERT INTO FeedItemSearch (rowid, Title, Description, Comments) SELECT Id, "
                 "Title, Description, 'spiral' FROM FeedItem");
    // Reopening and upgrading must detect the old form and build the index again.
    ShutdownDatabase();
    OpenDatabase();
    UpgradeSchema(); // as the programs do after opening

    // The rebuilt index keeps no copy of its own.
    EXPECT_FALSE(Db().TableExists("FeedItemSearch_content"));
    EXPECT_EQ(Search("coiled"), std::vector<int>{item});
    EXPECT_EQ(Search("Comments:spiral"), std::vector<int>{item});
    EXPECT_EQ(Search("b"), std::vector<int>{});
    // New inserts are indexed through the present triggers, and ExpectInStep confirms each item
    // has exactly one entry.
    int later = AddText("Belemnite", "guard");
    EXPECT_EQ(Search("belemnite"), std::vector<int>{later});
    ExpectInStep();
}

// Items stored while indexing is put off wait in a list; the next search through the store's
// functions indexes them first, as they are by then: changed, commented or deleted meanwhile.
TEST_F(FullTextTest, ItemsLeftForLaterAreIndexedAsTheyAreWhenASearchComes) {
    // Counts the items waiting in FeedItemSearchPending.
    auto pending = [&] { return Count("SELECT COUNT(*) FROM FeedItemSearchPending"); };
    int kept = -1, changed = -1, gone = -1, commented = -1;
    {
        // While this object lives, inserted items are listed as waiting instead of being indexed.
        TScopedDeferredSearchIndex deferred;
        kept = AddText("Ammonite", "coiled shell");
        changed = AddText("Trilobite", "first text");
        gone = AddText("Crinoid", "sea lily");
        commented = AddText("Nautilus", "chambered");
    }
    // All 4 items wait, and the index holds nothing yet.
    EXPECT_EQ(pending(), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearch_docsize"), 0);
    Db().Prepare("UPDATE FeedItem SET Description = 'second text' WHERE Id = :Id")
        .Bind("Id", changed)
        .Execute();
    Db().Prepare("DELETE FROM FeedItem WHERE Id = :Id").Bind("Id", gone).Execute();
    AddComment(commented, "Mary Anning", "a siphuncle");
    const int indexedAtOnce = AddText("Belemnite", "guard");
    // Deleting "gone" takes it off the list. Belemnite, inserted after the scope ended, was
    // indexed at once, which leaves 3 waiting.
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(Search("guard"), std::vector<int>{indexedAtOnce});

    // RunIndexQuery first indexes every waiting item with its present text, then searches.
    // "second" finds the edited item, the old "first" finds nothing, and the deleted item is never
    // indexed.
    EXPECT_EQ(RunIndexQuery("second", 0, Db()), std::vector<int>{changed});
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(Search("coiled"), std::vector<int>{kept});
    EXPECT_EQ(Search("first"), std::vector<int>{});
    EXPECT_EQ(Search("lily"), std::vector<int>{});
    EXPECT_EQ(Search("siphuncle"), std::vector<int>{commented});
    ExpectInStep();
    // With nothing left waiting, IndexPendingItems indexes 0 items.
    EXPECT_EQ(IndexPendingItems(Db()), 0);
}

// A search neither waits for nor fails on another writer of the store: it finds what is indexed,
// and the waiting items at a later search.
TEST_F(FullTextTest, ASearchWhileAnotherProcessWritesLeavesTheWaitingItemsForLater) {
    const int indexed = AddText("Ammonite", "fossil");
    int waiting = -1;
    {
        TScopedDeferredSearchIndex deferred;
        // Only this item waits; "Ammonite" was indexed at once.
        waiting = AddText("Trilobite", "fossil");
    }
    // A second connection to the same file takes the write lock with BEGIN IMMEDIATE, as another
    // process would.
    Connection other(DatabaseFile());
    other.Execute("BEGIN IMMEDIATE");
    const auto started = std::chrono::steady_clock::now();
    // The search cannot index the waiting item while the other writer holds the lock. It still
    // returns at once, with what the index already holds.
    EXPECT_EQ(RunIndexQuery("fossil", 0, Db()), std::vector<int>{indexed});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
        << "the engine's busy wait is 15 s";
    // TryIndexPendingItems reports false while the lock is held.
    EXPECT_FALSE(TryIndexPendingItems(Db()));
    other.Execute("ROLLBACK");
    // After the other writer rolls back, the next search indexes the waiting item and finds both.
    // The results are sorted before comparing, so their order does not matter.
    std::vector<int> both = *RunIndexQuery("fossil", 0, Db());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<int>{indexed, waiting}));
    // Nothing waits any more, and trying again succeeds.
    EXPECT_TRUE(TryIndexPendingItems(Db()));
    ExpectInStep();
}

// A store made before items could wait for the index has triggers that index every insert; they
// are replaced when the store is opened, or an item put off would be indexed twice.
TEST_F(FullTextTest, TriggersOfTheEarlierFormAreReplacedAndTheIndexKept) {
    const int before = AddText("Ammonite", "coiled");
    // This is the present insert trigger's SQL, including the condition that skips indexing while
    // indexing is deferred.
    std::string insertTrigger = *Db().QueryText(
        "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'FeedItemSearchInsert'");
    const std::string condition = "WHEN NOT SearchIndexDeferred() ";
    ASSERT_NE(insertTrigger.find(condition), std::string::npos);
    // Removing that condition gives a trigger that indexes every insert. The deferred insert
    // trigger and the pending table are then dropped, as in a store made before deferral existed.
    insertTrigger.erase(insertTrigger.find(condition), condition.size());
    Db().Execute("DROP TRIGGER FeedItemSearchDeferredInsert");
    Db().Execute("DROP TRIGGER FeedItemSearchInsert");
    Db().Execute(insertTrigger);
    Db().Execute("DROP TABLE FeedItemSearchPending");

    // EnsureFullTextIndex is expected to return false here, and the earlier entry is still found
    // afterwards.
    EXPECT_FALSE(EnsureFullTextIndex(Db()));
    EXPECT_EQ(Search("coiled"), std::vector<int>{before});
    int later = -1;
    {
        TScopedDeferredSearchIndex deferred;
        // A deferred insert now lands in the list exactly once, and the old trigger does not index
        // it too.
        later = AddText("Trilobite", "segmented");
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearchPending"), 1);
    // IndexPendingItems reports that it indexed 1 item.
    EXPECT_EQ(IndexPendingItems(Db()), 1);
    EXPECT_EQ(Search("segmented"), std::vector<int>{later});
    ExpectInStep();
}

// Texts worked out ahead answer the SQL function while their scope lasts, inner scopes first;
// anything else is worked out as before. (The prepared answers here differ from SearchText's on
// purpose, to show where each answer came from.)
TEST_F(FullTextTest, PreparedSearchTextsAnswerWhileTheirScopeLasts) {
    // Runs the SQL function SearchText on one HTML text through the fixture's connection.
    auto searchText = [&](const std::string& html) {
        Statement q = Db().Prepare("SELECT SearchText(:Html)");
        q.Bind("Html", html);
        EXPECT_TRUE(q.Step());
        return q.Text(0);
    };
    const std::string outerText = "<b>outer</b>", innerText = "<i>inner</i>";
    {
        // Each scope registers texts with answers prepared ahead of time. The innermost scope that
        // holds a text gives its answer.
        TScopedPreparedSearchTexts outer({{outerText, "from outer"}, {innerText, "outer's inner"}});
        {
            TScopedPreparedSearchTexts inner({{innerText, "from inner"}});
            EXPECT_EQ(searchText("<i>inner</i>"), "from inner");
            EXPECT_EQ(searchText("<b>outer</b>"), "from outer");
            // A text no scope holds is reduced as usual, with each tag becoming a space.
            EXPECT_EQ(searchText("<u>neither</u>"), " neither ");
        }
        // Once the inner scope ends, the outer scope's answer for the same text applies again.
        EXPECT_EQ(searchText("<i>inner</i>"), "outer's inner");
    }
    // After both scopes end, every answer is worked out afresh.
    EXPECT_EQ(searchText("<b>outer</b>"), " outer ");
}

TEST(SearchText, ReducesHtmlToItsWords) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"plain words stay", "plain words stay"},
        {"a < b and c > d", "a < b and c > d"},
        {"<p>one</p><p>two</p>", " one  two "},
        {"x<br/>y", "x y"},
        {"&lt;tag&gt; &amp;&quot;&#39;&#x41;", "<tag> &\"'A"},
        {"&unknown; &", "&unknown; &"},
        {"<script type=\"x\">if (a < b) alert(1)</script>after", " after"},
        {"<STYLE>p { color: red }</STYLE>text", " text"},
        {"<!-- a comment -->seen", " seen"},
        {"<unclosed", " "},
        {"&#0;", "\xEF\xBF\xBD"},
    };
    // Each tag becomes one space, so there are two between "one" and "two", while a "<" or ">"
    // that opens no tag stays. Script and style elements lose their contents whatever the case of
    // the tag name, and comments vanish. Entities known by name or number are decoded, while
    // unknown ones and a lone "&" stay as written. An unclosed tag is dropped to the end, leaving
    // one space.
    for (const auto& c : cases)
        EXPECT_EQ(SearchText(c.html), c.text) << c.html;
}

} // namespace
