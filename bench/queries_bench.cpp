// The item queries on a store of realistic size: one feed of 100,000 items among 1,000 feeds
// (the other 999 with 50 items each), built once per run in a temporary folder.
//
// Targets: opening the big feed's list plus its first page of rows under 50 ms; its groups by
// date and by author under 50 ms each; the tree's counts over the 1,000 feeds under 20 ms.
//
//   bench_queries_bench                 every figure
//   bench_queries_bench --benchmark_filter=Open    one family
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRItemQueries.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace brontle;

namespace {

// The store holds the big feed plus 999 feeds of 50 items, 100,000 + 49,950 = 149,950 items, in 20
// folders of 50 feeds.
constexpr int kFeeds = 1000;
constexpr int kBigFeedItems = 100000;
constexpr int kItemsPerOtherFeed = 50;
// Rows the item list shows at once plus the 30 it loads around them.
constexpr std::size_t kFirstPage = 70;

// A process-wide store shared by every benchmark. It is built on the first Get, in a new temporary
// folder, and torn down by the static's destructor at exit, which shuts the database and deletes
// the folder. The benchmarks only read `bigFeed` and `feeds`.
class BenchStore {
public:
    static BenchStore& Get() {
        static BenchStore store;
        return store;
    }

    // Both hold node ids: `bigFeed` stays -1 until Build runs, and `feeds` lists all 1,000 feed
    // ids in creation order, with the big feed at index 0.
    int bigFeed = -1;
    std::vector<int> feeds;

private:
    BenchStore() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brontle-queries-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so afterwards `pattern` holds the
        // created folder's name.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        // The data folder is set before the options are recreated and the database opened.
        // EnsureItemQueryIndexes runs before Build, so it already applies when the rows are
        // inserted.
        setenv("BRONTLE_DATA_DIR", folder_.c_str(), 1);
        RecreateOptions();
        OpenDatabase();
        EnsureItemQueryIndexes(SharedConnection());
        Build();
    }
    ~BenchStore() {
        ShutdownDatabase();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void Build() {
        Connection& c = SharedConnection();
        const int root = FindNodeOfType(ntFeeds)->id;
        // Every node and all 149,950 items go in under this one transaction, committed at the end
        // of Build.
        Transaction transaction(c);
        TAddNodeOptions options;
        int folder = -1;
        for (int f = 0; f < kFeeds; ++f) {
            // Every 50th feed opens a new folder under the root, Folder 0 to Folder 19. The target
            // then switches back to that folder for the feeds that follow.
            if (f % 50 == 0) {
                options.targetNodeId = root;
                folder =
                    AddNode("Folder " + std::to_string(f / 50), ntFolder, "", "", "", options)->id;
            }
            options.targetNodeId = folder;
            feeds.push_back(
                AddNode("http://feeds.example/" + std::to_string(f), ntFeed, "", "", "", options)
                    ->id);
        }
        bigFeed = feeds.front();

        // One prepared statement serves every row: it is bound, executed and reset for each item.
        Statement s = c.Prepare(
            "INSERT INTO FeedItem (FeedId, Title, Description, Permalink, ItemGuid, Author, "
            "Subject, RawPublishedDate, PublishedDate, PublishedDateSinceEpoch, FirstSeen, "
            "FeedItemStatus, FlagStatus, ContainsEnclosures, PermalinkTitleHash, "
            "TitleDescriptionHash) VALUES (:FeedId, :Title, :Description, :Permalink, :Guid, "
            ":Author, :Subject, :Raw, :Published, :Epoch, :FirstSeen, :Status, :Flag, "
            ":Enclosures, :Hash1, :Hash2)");
        // A fixed seed, so each run builds the same store.
        std::mt19937 random(42);
        const double now = DatabaseNow();
        const std::string words = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
                                  "sed do eiusmod tempor incididunt ut labore et dolore.</p>\n";
        int serial = 0;
        auto insert = [&](int feed, int index, int count) {
            ++serial;
            const std::string n = std::to_string(serial);
            // Newer items later, a few hours apart with jitter: the big feed spans about two
            // years, and a tenth of the items share their date with a neighbour.
            const double age = (count - index) * (730.0 / count) + (random() % 100) / 400.0;
            // Each step back in index moves the date by 730 / count: 0.0073 for the big feed, 14.6
            // for a feed of 50. Index 0 is the oldest, at 730 back plus a jitter of 0 to 0.2475. A
            // roll of 0 in 10 drops the jitter and puts the item exactly on that grid.
            const double published =
                random() % 10 == 0 ? now - (count - index) * (730.0 / count) : now - age;
            std::string description;
            const int paragraphs = 1 + static_cast<int>(random() % 30); // up to ~4 KB
            for (int p = 0; p < paragraphs; ++p)
                description += words;
            // About seven items in eight get one of 60 author names; the rest bind an empty
            // optional.
            std::optional<std::string> author;
            if (random() % 8 != 0)
                author = "Author " + std::to_string(random() % 60);
            // One roll drives status, flag and enclosures. Status is 1 for rolls 0 and 1, 0 for
            // rolls 2 to 34, and 2 for rolls 35 to 99. Items are flagged when the roll is a
            // multiple of 20 and get enclosures when it is a multiple of 10, so every flagged item
            // also has enclosures.
            const unsigned roll = random() % 100;
            s.Bind("FeedId", feed)
                .Bind("Title", "Item " + n + ": a headline of ordinary length for the list")
                .Bind("Description", description)
                .Bind("Permalink", "http://feeds.example/" + std::to_string(feed) + "/item/" + n)
                .Bind("Guid", "urn:item:" + n)
                .Bind("Author", author)
                .Bind("Subject", "Subject " + std::to_string(random() % 20))
                .Bind("Raw", "Wed, 02 Mar 2005 12:00:00 GMT")
                .Bind("Published", published)
                .Bind("Epoch", DaysSince1980(published))
                .Bind("FirstSeen", published + 0.01)
                .Bind("Status", roll < 2 ? 1 : (roll < 35 ? 0 : 2))
                .Bind("Flag", roll % 20 == 0 ? 1 : 0)
                .Bind("Enclosures", roll % 10 == 0 ? 1 : 0)
                .Bind("Hash1", "0123456789ABCDEF0123456789ABCDEF")
                .Bind("Hash2", "FEDCBA9876543210FEDCBA9876543210");
            s.Execute();
            // Reset readies the statement for the next row's bindings.
            s.Reset();
        };
        // The big feed is filled first, so its items take serials 1 to 100,000.
        for (int i = 0; i < kBigFeedItems; ++i)
            insert(bigFeed, i, kBigFeedItems);
        for (std::size_t f = 1; f < feeds.size(); ++f)
            for (int i = 0; i < kItemsPerOtherFeed; ++i)
                insert(feeds[f], i, kItemsPerOtherFeed);
        transaction.Commit();
    }

    std::string folder_;
};

double ToMs(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Opening the big feed's list and loading its first page, by sort column (0 is the default,
// PublishedDate descending).
void BM_OpenListAndFirstPage(benchmark::State& state) {
    BenchStore& store = BenchStore::Get();
    // range(0) indexes kSortableItemColumns, and a nonzero range(1) asks for ascending order. The
    // argument product gives 8 columns times two directions, 16 runs.
    const auto column = static_cast<std::size_t>(state.range(0));
    const TItemSort sort(kSortableItemColumns[column], state.range(1) != 0);
    std::size_t items = 0, bytes = 0;
    for (auto _ : state) {
        // The timed work is opening the list and loading its first 70 rows. The counters keep the
        // last iteration's count and list size.
        TItemList list = OpenItemList(TItemFilter::FeedId, {store.bigFeed}, sort);
        auto rows = LoadItemRows(list.IdsAt(0, kFirstPage));
        benchmark::DoNotOptimize(rows.data());
        items = list.Count();
        bytes = list.MemoryBytes();
    }
    state.SetLabel(std::string(sort.Column()) + (sort.Ascending() ? " asc" : " desc"));
    state.counters["items"] = static_cast<double>(items);
    state.counters["list_KB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_OpenListAndFirstPage)
    ->ArgsProduct({{3, 4, 2, 5, 6, 0, 1, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The whole rebuild of a grouped list by date: list and groups in one snapshot.
void BM_OpenGroupedList(benchmark::State& state) {
    BenchStore& store = BenchStore::Get();
    const TItemSort sort("PublishedDate", false);
    for (auto _ : state) {
        TItemListing listing = OpenGroupedItemList(TItemFilter::FeedId, {store.bigFeed}, true, sort,
                                                   SystemDateClock());
        benchmark::DoNotOptimize(listing.groups.data());
    }
}
BENCHMARK(BM_OpenGroupedList)->Unit(benchmark::kMillisecond);

// A folder of 50 feeds (2,500 items), a search result of 10,000 items of the big feed, and all
// 1,000 feeds at once (149,950 items; several feeds are merged by a sort).
void BM_OpenOtherLists(benchmark::State& state) {
    BenchStore& store = BenchStore::Get();
    // Argument 0 takes feeds 1 to 50 by feed id, the big feed excluded. Argument 1 takes every
    // tenth item of the big feed by item id, 100,000 / 10 = 10,000 ids. Argument 2 takes all 1,000
    // feeds. The id lists are built before the timed loop.
    const bool search = state.range(0) == 1;
    std::vector<int> ids;
    if (search) {
        TItemList all = OpenItemList(TItemFilter::FeedId, {store.bigFeed}, TItemSort());
        for (std::size_t i = 0; i < all.Count(); i += 10)
            ids.push_back(all.IdAt(i));
    } else if (state.range(0) == 2) {
        ids = store.feeds;
    } else {
        ids.assign(store.feeds.begin() + 1, store.feeds.begin() + 51);
    }
    const TItemFilter filter = search ? TItemFilter::Id : TItemFilter::FeedId;
    for (auto _ : state) {
        TItemList list = OpenItemList(filter, ids, TItemSort());
        auto rows = LoadItemRows(list.IdsAt(0, kFirstPage));
        benchmark::DoNotOptimize(rows.data());
    }
    // The labels are indexed by the same argument, 0 to 2 from DenseRange.
    static const char* labels[] = {"folder of 50 feeds", "search of 10,000 items",
                                   "all 1,000 feeds"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_OpenOtherLists)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_CountItemGroups(benchmark::State& state) {
    BenchStore& store = BenchStore::Get();
    const char* column = state.range(0) == 0 ? "PublishedDate" : "Author";
    const TItemSort sort(column, false);
    // The list's count is taken once, outside the timed loop, and passed in. ComputeDateBoundaries
    // is called in every iteration, so its cost is part of the figure.
    const std::size_t listed = OpenItemList(TItemFilter::FeedId, {store.bigFeed}, sort).Count();
    std::size_t groups = 0;
    for (auto _ : state) {
        TItemGroups g = CountItemGroups(TItemFilter::FeedId, {store.bigFeed}, listed, sort,
                                        ComputeDateBoundaries());
        groups = g.size();
    }
    state.SetLabel(std::string("by ") + column);
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_CountItemGroups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The tree's counts over the 1,000 feeds: one kind, and the three kinds the tree reads.
void BM_ReadFeedCounts(benchmark::State& state) {
    BenchStore& store = BenchStore::Get();
    std::size_t feeds = 0;
    for (auto _ : state) {
        // Arguments 0 to 2 are cast to TFeedCountKind and read one kind. Argument 3 reads the
        // three lists together and reports the size of `all`.
        if (state.range(0) < 3) {
            auto kind = static_cast<TFeedCountKind>(state.range(0));
            feeds = ReadFeedCounts(kind, store.feeds).size();
        } else {
            feeds = ReadFeedCountLists(store.feeds).all.size();
        }
    }
    static const char* labels[] = {"unread", "unread comments", "all", "all three kinds"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["feeds"] = static_cast<double>(feeds);
}
BENCHMARK(BM_ReadFeedCounts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

// Unknown flags end the program with 1. The store is built and timed here, before any benchmark,
// so its build time is reported on stderr and lands in no benchmark figure.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    BenchStore::Get();
    std::cerr << "store of " << kBigFeedItems + (kFeeds - 1) * kItemsPerOtherFeed << " items in "
              << kFeeds << " feeds built in " << ToMs(std::chrono::steady_clock::now() - start)
              << " ms\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
