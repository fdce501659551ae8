// The local search over a real store of a few hundred items: the matches as an item list (order,
// groups, pages) against the same items listed by id, ranking, "could not run" against "nothing
// found", search folder counts, and the index's check and rebuild.
#include "StoreFixture.h"

#include "store/BRFeedItems.h"
#include "store/BRFullText.h"
#include "store/BRItemOps.h"
#include "store/BRItemQueries.h"
#include "store/BRSearch.h"

#include <functional>
#include <set>

using namespace brontle;
using namespace brontle::test;

namespace {

// The SetUp formulas index this list, so the stone words each item holds can be worked out from
// its number.
const char* const kStones[] = {"amber",  "basalt", "chalk",     "dolomite", "flint",
                               "gneiss", "jasper", "malachite", "obsidian", "quartz"};

// What the fixture stored for one item, to work out what a query must find.
struct ModelItem {
    // Stays -1 until the row is inserted, then holds the row's id.
    int id = -1;
    // The words stored in the title and the text, without the HTML tags; duplicates collapse into
    // one entry.
    std::set<std::string> words;
    int titleStone = 0; // index into kStones of the title's first word
    TBRFeedItemStatus status = fisUnread;
    // False for archived or removed items. Expected keeps only listed items, because search
    // results leave the others out.
    bool listed = true;

    // The lookup is exact and case-sensitive, so the query "Amber" is checked against the model
    // word "amber".
    bool Has(const std::string& word) const { return words.count(word) > 0; }
};
using ModelTest = std::function<bool(const ModelItem&)>;

class SearchTest : public StoreTest {
protected:
    // Builds three feeds and 300 items, and records in model_ what each item holds.
    void SetUp() override {
        StoreTest::SetUp();
        const int feeds = IdOfType(ntFeeds);
        for (int f = 0; f < 3; ++f)
            feeds_.push_back(Add("http://stones.example/" + std::to_string(f), feeds));
        const double base = DateTimeFromLocal(2024, 3, 1);
        for (int i = 0; i < 300; ++i) {
            ModelItem item;
            item.titleStone = i % 10;
            // For i = 12 the title is "chalk sample 12".
            const std::string title = std::string(kStones[i % 10]) + " sample " + std::to_string(i);
            // For i = 12 the text is "<p>jasper and <b>gneiss</b></p> common": (12 * 3) % 10 = 6
            // and (12 * 7 + 1) % 10 = 5.
            std::string text = std::string("<p>") + kStones[(i * 3) % 10] + " and <b>" +
                               kStones[(i * 7 + 1) % 10] + "</b></p>";
            // Every even item holds "common", 150 in all, before unlisted ones are taken away.
            if (i % 2 == 0)
                text += " common";
            // Only item 137 holds "scarce", so that query has a single match.
            if (i == 137)
                text += " scarce";
            item.words = {kStones[i % 10],       "sample", std::to_string(i),
                          kStones[(i * 3) % 10], "and",    kStones[(i * 7 + 1) % 10]};
            if (i % 2 == 0)
                item.words.insert("common");
            if (i == 137)
                item.words.insert("scarce");
            // Statuses cycle unread, read, unread-comments by i % 3. Only the first kind counts as
            // unread in Expected.
            item.status = i % 3 == 0 ? fisUnread : i % 3 == 1 ? fisRead : fisUnreadComments;
            // Archived items are those with i % 25 == 0, and removed ones have i % 40 == 1. No
            // number is both, because a multiple of 25 is never 1 more than a multiple of 40. So
            // 20 items are unlisted and 280 listed.
            const bool archived = i % 25 == 0;
            const bool removed = i % 40 == 1;
            item.listed = !archived && !removed;
            Db().Prepare("INSERT INTO FeedItem (FeedId, Title, Description, FeedItemStatus, "
                         "FlagStatus, PublishedDate, FirstSeen, Author, IsArchived, IsRemoved) "
                         "VALUES (:F, :T, :D, :S, :Flag, :P, :Seen, :A, :Arch, :Rem)")
                .Bind("F", feeds_[std::size_t(i % 3)])
                .Bind("T", title)
                .Bind("D", text)
                .Bind("S", item.status)
                .Bind("Flag", i % 4 == 0 ? kFlagFlagged : kFlagNone)
                // Many equal dates, so that the ties are ordered by id, and some missing.
                .Bind("P", i % 17 == 0 ? std::optional<double>() : base + (i % 50))
                .Bind("Seen", base + (i % 7) + 0.5)
                .Bind("A", i % 11 == 0  ? std::optional<std::string>()
                           : i % 5 == 0 ? std::string()
                                        : "Author " + std::to_string(i % 4))
                .Bind("Arch", archived)
                .Bind("Rem", removed)
                .Execute();
            // The model keeps the row's real id, so expected ids match the store.
            item.id = static_cast<int>(Db().LastInsertId());
            model_.push_back(item);
        }
        // Values of other kinds than the column's, as an older or foreign program may leave.
        Db().Execute("UPDATE FeedItem SET FirstSeen = 'unknown' WHERE Id % 29 = 0");
        // This integer is above 2^53, where not every integer has an exact double, so it tests
        // sorting by FlagStatus.
        Db().Execute("UPDATE FeedItem SET FlagStatus = 9007199254740993 WHERE Id % 31 = 0");
        // A real value in FlagStatus, between the integer flag values.
        Db().Execute("UPDATE FeedItem SET FlagStatus = 2.5 WHERE Id % 37 = 0");
    }

    // The ids of the listed items the predicate holds for, in id order.
    std::vector<int> Expected(const ModelTest& holds, bool unreadOnly = false) const {
        // With unreadOnly, items whose status is fisUnreadComments are left out along with read
        // ones.
        std::vector<int> ids;
        for (const auto& item : model_)
            if (item.listed && holds(item) && (!unreadOnly || item.status == fisUnread))
                ids.push_back(item.id);
        return ids;
    }
    // Adds an item to the store and the model.
    int AddModelItem(const std::string& title, const std::string& text) {
        ModelItem item;
        item.id = AddItem(feeds_.front(), title, fisUnread, text);
        // Words are split on single spaces and kept as written, case included. Two spaces in a row
        // would add an empty word.
        for (const std::string& part : {title, text}) {
            std::size_t at = 0;
            while (at < part.size()) {
                std::size_t end = part.find(' ', at);
                if (end == std::string::npos)
                    end = part.size();
                item.words.insert(part.substr(at, end - at));
                at = end + 1;
            }
        }
        // -1 matches no stone, so the "chalk sample" case never expects an added item.
        item.titleStone = -1;
        model_.push_back(item);
        return item.id;
    }

    // The three feed ids. AddModelItem and the later tests add to the first one.
    std::vector<int> feeds_;
    std::vector<ModelItem> model_;
};

struct QueryCase {
    const char* text;
    ModelTest holds;
};

// The lambda keeps the pointer. Every caller passes a string literal, which lives for the whole
// program.
ModelTest HasWord(const char* word) {
    return [word](const ModelItem& m) { return m.Has(word); };
}

// Each search text comes with a predicate over the model that picks its expected matches.
std::vector<QueryCase> QueryCases() {
    return {
        {"common", HasWord("common")},
        {"scarce", HasWord("scarce")},
        {"Amber", HasWord("amber")},
        {"amber OR basalt", [](const auto& m) { return m.Has("amber") || m.Has("basalt"); }},
        {"common -chalk", [](const auto& m) { return m.Has("common") && !m.Has("chalk"); }},
        // Only the titles hold "chalk sample", and only those that start with "chalk".
        {"\"chalk sample\"", [](const auto& m) { return m.titleStone == 2; }},
        {"\"sample chalk\"", [](const auto&) { return false; }},
        {"obsid*", HasWord("obsidian")},
        {"nowhere", [](const auto&) { return false; }},
    };
}

// Takes the ids by value, so the caller's vector stays in its ranked order.
std::vector<int> Sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sorting and grouping the matches must give exactly what the same ids give when listed by id.
// That holds for every query, across sorts over clean columns, mixed-type columns (FlagStatus,
// FirstSeen) and Author with null and empty values.
TEST_F(SearchTest, MatchesListLikeTheSameItemsListedById) {
    // A fixed clock keeps the date groups the same whenever the test runs.
    const TDateClock clock = [] { return DateTimeFromLocal(2024, 4, 20, 12); };
    const TItemSort sorts[] = {TItemSort(),
                               TItemSort("PublishedDate", true),
                               TItemSort("Title", true),
                               TItemSort("FlagStatus", false),
                               TItemSort("FlagStatus", true),
                               TItemSort("FirstSeen", true),
                               TItemSort("FirstSeen", false),
                               TItemSort("Author", false),
                               TItemSort("FeedItemStatus", true)};
    for (const auto& query : QueryCases()) {
        const std::vector<int> expected = Expected(query.holds);
        for (const auto& sort : sorts) {
            const std::string what = std::string(query.text) + " by " + std::string(sort.Column()) +
                                     std::string(sort.Direction());
            // The flag set to true asks for groups. A first page with the flag false has no
            // groups, as the next test shows.
            auto found = SearchItems(query.text, true, sort, clock);
            ASSERT_TRUE(found) << what;
            const TItemListing byId =
                OpenGroupedItemList(TItemFilter::Id, expected, true, sort, clock);
            EXPECT_EQ(found->list.Ids(), byId.list.Ids()) << what;
            EXPECT_EQ(found->groups, byId.groups) << what;
            // ASSERT stops at the first status that differs, so one wrong row gives one message.
            for (std::size_t i = 0; i < found->list.Count(); ++i)
                ASSERT_EQ(found->list.StatusAt(i), byId.list.StatusAt(i)) << what;
        }
    }
}

TEST_F(SearchTest, FirstPageIsTheHeadOfTheWholeList) {
    const TDateClock clock = [] { return DateTimeFromLocal(2024, 4, 20, 12); };
    // Items without a date come last newest first and first oldest first.
    const TItemSort sorts[] = {TItemSort(), TItemSort("PublishedDate", true)};
    for (const auto& query : QueryCases()) {
        // Dereferencing assumes every query case translates; all of them do in QueryCases.
        const TItemSource source = *SearchSource(query.text);
        for (const auto& sort : sorts) {
            const TItemListing whole = *SearchItems(query.text, true, sort, clock);
            // 1000 exceeds the 300 items, so that page must hold the whole list, as IdsAt(0, 1000)
            // does.
            for (std::size_t count :
                 {std::size_t(1), std::size_t(7), std::size_t(60), std::size_t(1000)}) {
                const std::string what = std::string(query.text) + std::string(sort.Direction()) +
                                         " first " + std::to_string(count);
                // 1 is the lowest last argument used. In FirstPageOnlyWhereItIsQuicker a value
                // above the match count gives nullopt, so 1 lets every query with a match take the
                // page path.
                auto page = OpenFirstSearchPage(source, count, true, sort, clock, 1);
                if (whole.list.Empty()) {
                    // No match at all: nothing to walk for.
                    EXPECT_EQ(page, std::nullopt) << what;
                    continue;
                }
                ASSERT_TRUE(page) << what;
                EXPECT_EQ(page->sort, sort);
                EXPECT_EQ(page->list.Ids(), whole.list.IdsAt(0, count)) << what;
                for (std::size_t i = 0; i < page->list.Count(); ++i)
                    ASSERT_EQ(page->list.StatusAt(i), whole.list.StatusAt(i)) << what;
                // The page's groups must be those of the whole list cut to the rows the page
                // holds.
                EXPECT_EQ(page->groups, FirstGroups(whole.groups, page->list.Count())) << what;
                // With the flag false, no groups are made.
                EXPECT_TRUE(
                    OpenFirstSearchPage(source, count, false, sort, clock, 1)->groups.empty());
            }
        }
    }
}

TEST_F(SearchTest, FirstPageOnlyWhereItIsQuicker) {
    const TItemSource common = *SearchSource("common");
    const TDateClock clock = SystemDateClock();
    // More than 100 matches, so the threshold 100 lies below the match count and 1000 above it.
    ASSERT_GT(Expected(HasWord("common")).size(), 100u);
    // An order without an index to walk, and a word with few matches, take the whole list.
    EXPECT_EQ(OpenFirstSearchPage(common, 20, false, TItemSort("Title", false), clock, 1),
              std::nullopt);
    // 1000 is above the match count, so the whole list is taken. The default of the last argument,
    // on the next line, also refuses for this word.
    EXPECT_EQ(OpenFirstSearchPage(common, 20, false, TItemSort(), clock, 1000), std::nullopt);
    EXPECT_EQ(OpenFirstSearchPage(common, 20, false, TItemSort(), clock), std::nullopt);
    EXPECT_TRUE(OpenFirstSearchPage(common, 20, false, TItemSort(), clock, 100));
    // An expression the engine refuses is an error, as for the whole list.
    EXPECT_THROW(OpenFirstSearchPage(TItemSource::SearchMatches("\"unclosed"), 20, false,
                                     TItemSort(), clock, 1),
                 EDatabaseError);
}

TEST_F(SearchTest, PagesOfTheMatchesComeInListOrder) {
    // The list is sorted by title, descending, without groups.
    auto found = SearchItems("common", false, TItemSort("Title", false), SystemDateClock());
    ASSERT_TRUE(found);
    const std::vector<int> expected = Expected(HasWord("common"));
    ASSERT_EQ(found->list.Count(), expected.size());
    ASSERT_GT(expected.size(), 100u);
    // Takes rows 50 to 89 of the list. LoadItemRows gives one optional row per id, in the order
    // asked.
    const std::vector<int> page = found->list.IdsAt(50, 40);
    const auto rows = LoadItemRows(page);
    ASSERT_EQ(rows.size(), 40u);
    std::string previous;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(rows[i]) << i;
        EXPECT_EQ(rows[i]->id, page[i]);
        EXPECT_NE(rows[i]->description.find("common"), std::string::npos) << rows[i]->id;
        if (i > 0) {
            // Titles compare as strings, so "chalk sample 92" comes after "chalk sample 102" in
            // descending order.
            EXPECT_LE(rows[i]->title, previous) << "titles descending";
        }
        previous = rows[i]->title;
    }
}

TEST_F(SearchTest, RankedIdsOfListedMatches) {
    for (const auto& query : QueryCases()) {
        // RunIndexQuery returns ids in rank order, so they are sorted before the comparison with
        // the model.
        auto ids = RunIndexQuery(query.text);
        ASSERT_TRUE(ids) << query.text;
        EXPECT_EQ(Sorted(*ids), Expected(query.holds)) << query.text;
    }

    // A word in the title ranks above the same word in the text, and both above one in a
    // comment; equal items come newest first.
    const int feed = feeds_.front();
    // The item's own title and text lack "ammonite", so only its comment can match.
    const int inComment = AddItem(feed, "Notes", 0, "nothing here");
    Db().Prepare("INSERT INTO Comment (FeedItemId, FeedId, Title, Description) VALUES (:I, :F, "
                 "'Re', 'an ammonite')")
        .Bind("I", inComment)
        .Bind("F", feed)
        .Execute();
    const int inText = AddItem(feed, "Notes", 0, "an ammonite on the beach");
    const int inTitle = AddItem(feed, "Ammonite", 0, "on the beach");
    const int twinOld = AddItem(feed, "Belemnite", 0, "twin");
    const int twinNew = AddItem(feed, "Belemnite", 0, "twin");
    // Removed after indexing, so RunIndexQuery must leave it out even though it was indexed.
    const int gone = AddItem(feed, "Ammonite", 0, "removed");
    Db().Prepare("UPDATE FeedItem SET IsRemoved = 1 WHERE Id = :Id").Bind("Id", gone).Execute();

    EXPECT_EQ(RunIndexQuery("ammonite"), (std::vector<int>{inTitle, inText, inComment}));
    // The second argument limits the result to the two best-ranked ids.
    EXPECT_EQ(RunIndexQuery("ammonite", 2), (std::vector<int>{inTitle, inText}));
    // The twins are identical, and twinNew was added after twinOld.
    EXPECT_EQ(RunIndexQuery("belemnite twin"), (std::vector<int>{twinNew, twinOld}));
}

TEST_F(SearchTest, CouldNotRunIsNotTheSameAsNothingFound) {
    // "nowhere" translates and runs, so finding nothing is an empty result and a count of 0, not
    // nullopt.
    EXPECT_EQ(RunIndexQuery("nowhere"), std::vector<int>{});
    auto none = SearchItems("nowhere", true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->list.Empty());
    EXPECT_EQ(CountUnreadMatches("nowhere"), 0);

    // Each text either translates to nothing or is refused for length. The last one is given
    // length 3 so that its NUL byte stays in the string.
    const std::string texts[] = {"",
                                 "\"\"",
                                 "OR NOT",
                                 "-common",
                                 std::string(100 * 1024, 'x'),
                                 std::string("\xff\xfe\0", 3)};
    for (const std::string& text : texts) {
        EXPECT_EQ(RunIndexQuery(text), std::nullopt);
        EXPECT_EQ(SearchItems(text, true), std::nullopt);
        EXPECT_EQ(CountUnreadMatches(text), std::nullopt);
    }

    // Without the index nothing runs, and nothing throws.
    EXPECT_TRUE(SearchIndexAvailable());
    // Drops the index table so that search has no index to run against.
    Db().Execute("DROP TABLE FeedItemSearch");
    EXPECT_FALSE(SearchIndexAvailable());
    EXPECT_EQ(RunIndexQuery("common"), std::nullopt);
    EXPECT_EQ(SearchItems("common", true), std::nullopt);
    EXPECT_EQ(CountUnreadMatches("common"), std::nullopt);
    // With the index table gone, its size reads as zero items.
    EXPECT_EQ(ReadSearchIndexSize().items, 0);
}

TEST_F(SearchTest, MatchesReachTheStatementThroughTheIndexNotAnIdList) {
    // The list, count and group statements must reach the matches by joining the index, not
    // through an inlined list of ids.
    const auto source = *SearchSource("common");
    // Each match is looked up by its id: in the narrow list index while the statement reads
    // nothing else, else in the table.
    const std::string narrow = "SEARCH FeedItem USING COVERING INDEX idxFeedItemSearchList (Id=?";
    const std::string table = "SEARCH FeedItem USING INTEGER PRIMARY KEY";
    // A count looks among the unread listed items only.
    const std::string unread = "idxFeedItemUnreadListed (Id=?";
    const struct {
        std::string sql;
        const std::string& lookup;
    } cases[] = {
        {detail::ItemListSql(source, TItemSort()), narrow},
        {detail::ItemListSql(source, TItemSort("FlagStatus", true)), narrow},
        {detail::UnreadInSql(source), unread},
        {detail::DateGroupSql(source, TItemSort("FirstSeen", false)), narrow},
        {detail::ItemListSql(source, TItemSort("Title", true)), table},
        {detail::ValueGroupSql(source, TItemSort("Author", true)), table},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sql.find(" IN ("), std::string::npos) << c.sql;
        std::string plan;
        // The match is bound, and lastMonthDate only where the statement has it, as only date
        // grouping does.
        Statement q = Db().Prepare("EXPLAIN QUERY PLAN " + c.sql);
        q.Bind("match", source.MatchExpression());
        if (q.HasParameter("lastMonthDate"))
            q.Bind("lastMonthDate", 0.0);
        while (q.Step())
            plan += q.Text(3) + "\n";
        // The index's matches drive the loop.
        EXPECT_EQ(plan.find("SCAN FeedItemSearch VIRTUAL TABLE"), 0u) << plan;
        EXPECT_NE(plan.find(c.lookup), std::string::npos) << c.sql << "\n" << plan;
    }
}

TEST_F(SearchTest, SearchFoldersCountTheirUnreadListedMatches) {
    const int searchFolders = IdOfType(ntSearchFolders);
    // A plain folder inside the search folders, to hold a nested search folder.
    const int inner = Add("Stones", searchFolders, ntFolder);
    const int common = AddSearchFolder("common")->id;
    const int either = AddSearchFolder("amber OR basalt")->id;
    const int broken = AddSearchFolder("\"\"")->id;
    const int nested = AddSearchFolder("chalk -common", inner)->id;
    const int none = AddSearchFolder("nowhere")->id;
    const int movedOut = AddSearchFolder("scarce")->id;
    // Moved under the feeds root, it drops out of the recount, which leaves five of the six.
    ASSERT_TRUE(MoveNode(movedOut, IdOfType(ntFeeds), amLastChild));

    // The expected counts come from model_ on each call, so after the changes below they reflect
    // the updated statuses and listings.
    auto expectCounts = [&](const std::string& when) {
        const std::vector<int> commonUnread = Expected(HasWord("common"), true);
        const std::vector<int> eitherUnread =
            Expected([](const auto& m) { return m.Has("amber") || m.Has("basalt"); }, true);
        const std::vector<int> nestedUnread =
            Expected([](const auto& m) { return m.Has("chalk") && !m.Has("common"); }, true);
        const auto counts = RecountSearchFolders();
        ASSERT_EQ(counts.size(), 5u) << when;
        // Tree order: the folder "Stones" with its search folder comes first.
        EXPECT_EQ(counts[0].id, nested);
        EXPECT_EQ(counts[0].query, "chalk -common");
        EXPECT_EQ(counts[0].unread, int(nestedUnread.size())) << when;
        EXPECT_EQ(counts[1].id, common);
        EXPECT_EQ(counts[1].unread, int(commonUnread.size())) << when;
        EXPECT_EQ(counts[2].id, either);
        EXPECT_EQ(counts[2].unread, int(eitherUnread.size())) << when;
        EXPECT_EQ(counts[3].id, broken);
        // The query "\"\"" cannot run, so its count is nullopt rather than 0.
        EXPECT_EQ(counts[3].unread, std::nullopt) << when;
        EXPECT_EQ(counts[4].id, none);
        EXPECT_EQ(counts[4].unread, 0) << when;
    };
    expectCounts("as stored");
    // Enough unread matches remain for the changes below to lower the counts.
    ASSERT_GT(Expected(HasWord("common"), true).size(), 10u);

    // Reading matches, removing and archiving them brings the counts down.
    std::vector<int> read;
    // The model is changed along with the store, so expectCounts sees the same reads.
    for (auto& item : model_)
        if (item.listed && item.status == fisUnread && item.Has("amber")) {
            read.push_back(item.id);
            item.status = fisRead;
        }
    ASSERT_FALSE(read.empty());
    MarkItemsRead(read, true);
    // Archives the chalk items with even ids, which changes both the nested folder's count and the
    // counts for "common".
    for (auto& item : model_)
        if (item.listed && item.Has("chalk") && item.id % 2 == 0) {
            Db().Prepare("UPDATE FeedItem SET IsArchived = 1 WHERE Id = :Id")
                .Bind("Id", item.id)
                .Execute();
            item.listed = false;
        }
    expectCounts("after changes");
}

TEST_F(SearchTest, AddingSearchFolders) {
    const int searchFolders = IdOfType(ntSearchFolders);
    // Surrounding spaces are given on purpose. The check below only needs "lyme fossil" somewhere
    // in the stored description.
    auto folder = AddSearchFolder("  lyme fossil ");
    ASSERT_TRUE(folder);
    auto bounds = ParentOf(folder->id);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->id, searchFolders);
    TBRFeed loaded;
    loaded.id = folder->id;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.type, ntSearchFolder);
    EXPECT_EQ(loaded.description, folder->title);
    EXPECT_NE(loaded.description.find("lyme fossil"), std::string::npos);

    // A query of spaces only makes no folder, and null is returned.
    EXPECT_EQ(AddSearchFolder("   "), nullptr);
    const int inner = Add("Stones", searchFolders, ntFolder);
    auto nested = AddSearchFolder("quartz", inner);
    ASSERT_TRUE(nested);
    EXPECT_EQ(ParentOf(nested->id)->id, inner);

    const int before = static_cast<int>(Count("SELECT COUNT(*) FROM Feed"));
    // A feed, the feeds root, a search folder and a missing id are all refused as parents. The row
    // count after the loop shows that nothing was written.
    for (int parent : {feeds_.front(), IdOfType(ntFeeds), folder->id, 99999})
        EXPECT_THROW(AddSearchFolder("quartz", parent), ETreeError) << parent;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed"), before);
}

// --- The index's check and rebuild ---------------------------------------------------------------

TEST_F(SearchTest, CatalogueFindsAHealthyIndexAndMakesAMissingOne) {
    // A new catalogue reports the index unavailable until Prepare has checked it.
    TSearchCatalogue catalogue;
    EXPECT_FALSE(catalogue.Available());
    EXPECT_EQ(catalogue.Prepare(), TSearchIndexState::Healthy);
    EXPECT_TRUE(catalogue.Available());
    EXPECT_EQ(catalogue.Prepare(TSearchIndexCheck::Thorough), TSearchIndexState::Healthy);
    // All 300 rows are indexed, including archived and removed ones. Queries leave those out when
    // they run.
    EXPECT_EQ(ReadSearchIndexSize().items, 300);
    // Items waiting for the index are no damage: the check indexes them.
    {
        // The braces end the deferral before the thorough check. The item added inside goes into
        // the model, so later expectations for "common" include it.
        TScopedDeferredSearchIndex deferred;
        AddModelItem("waiting", "common");
    }
    EXPECT_EQ(catalogue.Prepare(TSearchIndexCheck::Thorough), TSearchIndexState::Healthy);
    EXPECT_EQ(ReadSearchIndexSize().items, 301);

    // With the table gone, Prepare must make a new index, and queries must again find all the
    // matches.
    Db().Execute("DROP TABLE FeedItemSearch");
    EXPECT_EQ(catalogue.Prepare(), TSearchIndexState::Created);
    EXPECT_TRUE(catalogue.Available());
    EXPECT_EQ(Sorted(*RunIndexQuery("common")), Expected(HasWord("common")));
}

// The damages build on each other in one store, because each rebuild must restore the index over
// everything that came before.
TEST_F(SearchTest, CatalogueRebuildsAnIndexOutOfStepOrDamaged) {
    struct Damage {
        const char* what;
        std::function<void()> apply;
        TSearchIndexCheck depth;
    } damages[] = {
        {"a trigger lost while items came",
         [&] {
             // With the insert trigger gone, the next item reaches the table but not the index.
             Db().Execute("DROP TRIGGER FeedItemSearchInsert");
             AddModelItem("late arrival", "common");
         },
         TSearchIndexCheck::Quick},
        {"rows deleted from the index",
         [&] { Db().Execute("DELETE FROM FeedItemSearch WHERE rowid % 3 = 0"); },
         TSearchIndexCheck::Quick},
        {"the word lists overwritten",
         [&] {
             // Overwrites the FTS5 blocks whose id is above 10 with bytes that are not valid
             // blocks.
             Db().Execute("UPDATE FeedItemSearch_data SET block = x'00ff00ff00' WHERE id > 10");
         },
         TSearchIndexCheck::Quick},
        {"words indexed that the items do not have",
         [&] {
             // The FTS5 'delete' command removes the even rows with their true values. They are
             // then put back with the title "forged". The index stays readable but no longer
             // agrees with the items, and only the thorough check compares the two.
             Db().Execute("INSERT INTO FeedItemSearch (FeedItemSearch, rowid, Title, "
                          "Description, Author, Subject, Comments) SELECT 'delete', * FROM "
                          "FeedItemSearchSource WHERE Id % 2 = 0");
             Db().Execute("INSERT INTO FeedItemSearch (rowid, Title, Description, Author, "
                          "Subject, Comments) SELECT Id, 'forged', Description, Author, "
                          "Subject, Comments FROM FeedItemSearchSource WHERE Id % 2 = 0");
         },
         TSearchIndexCheck::Thorough},
    };
    for (const auto& damage : damages) {
        damage.apply();
        TSearchCatalogue catalogue;
        EXPECT_EQ(catalogue.Prepare(damage.depth), TSearchIndexState::Rebuilt) << damage.what;
        EXPECT_TRUE(catalogue.Available()) << damage.what;
        // A thorough check after the rebuild must find nothing wrong, whichever depth found the
        // damage.
        EXPECT_EQ(CheckSearchIndex(TSearchIndexCheck::Thorough), TSearchIndexState::Healthy)
            << damage.what;
        auto found = RunIndexQuery("common");
        ASSERT_TRUE(found) << damage.what;
        EXPECT_EQ(Sorted(*found), Expected(HasWord("common"))) << damage.what;
        EXPECT_EQ(RunIndexQuery("forged"), std::vector<int>{}) << damage.what;
        // The triggers work again.
        const int added = AddItem(feeds_.front(), "afterwards " + std::string(damage.what));
        EXPECT_EQ(RunIndexQuery("afterwards"), std::vector<int>{added}) << damage.what;
        Db().Prepare("DELETE FROM FeedItem WHERE Id = :Id").Bind("Id", added).Execute();
    }
}

TEST_F(SearchTest, CatalogueThatCannotMakeTheIndexLeavesTheFlagClear) {
    Db().Execute("DROP TABLE FeedItemSearch");
    // A second connection that cannot write, so Prepare cannot create the dropped table.
    Connection readOnly(DatabaseFile(), Connection::Mode::ReadOnly);
    TSearchCatalogue catalogue;
    // Prepare returns nullopt rather than a state, and leaves the catalogue unavailable.
    EXPECT_EQ(catalogue.Prepare(TSearchIndexCheck::Quick, readOnly), std::nullopt);
    EXPECT_FALSE(catalogue.Available());
    EXPECT_FALSE(SearchIndexAvailable(readOnly));
}

} // namespace
