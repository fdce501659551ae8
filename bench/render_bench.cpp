// Reading-pane displays over a store built once per run in a temporary folder: 40 feeds of 250
// items, each item with a description of about 2 KB of markup (paragraphs, relative links and
// images, a list) and 8 comments, every fifth with an enclosure.
//
// Target: an overview page of 25 items with their comments (the reads, the data document, the
// render with the Classic style and the unsafe-markup filter, the page file) under 5 ms of CPU.
// Each figure is given as the median of 5 repetitions, with the machine's load average before
// and after the run (the machine may be shared: compare figures taken under a similar load).
//
//   bench_render_bench                              every figure
//   bench_render_bench --benchmark_filter=Overview  one family
#include "render/BRDisplayQueries.h"
#include "render/BRPageBuilder.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace brontle;

namespace {

// 40 x 250 gives 10,000 items, 80,000 comments and 2,000 enclosures. kOverviewItems also sets how
// many feeds FolderOverview reads, so it must not exceed kFeeds or kItemsPerFeed.
constexpr int kFeeds = 40;
constexpr int kItemsPerFeed = 250;
constexpr int kCommentsPerItem = 8;
constexpr int kOverviewItems = 25;

// Five paragraphs, each with a relative link and an absolute link whose query holds an escaped
// ampersand, followed by a relative image, a list and a quotation. The item number keeps every
// text distinct.
std::string Description(int item) {
    const std::string n = std::to_string(item);
    std::string text;
    for (int p = 0; p < 5; ++p) {
        text += "<p>Paragraph " + std::to_string(p) + " of item " + n +
                ": the quick brown fox jumps over the lazy dog, and <a href=\"/posts/" + n +
                "/part" + std::to_string(p) +
                "\">a relative link</a> with <em>emphasis</em> "
                "and <a href=\"http://elsewhere.example/x?y=" +
                n + "&amp;z=1\">an absolute one</a>.</p>\n";
    }
    text += "<p><img src=\"images/" + n + ".png\" alt=\"picture " + n +
            "\" width=\"320\" height=\"200\"></p>\n<ul><li>one</li><li>two</li><li>three</li>"
            "</ul>\n<blockquote>A quotation that runs on for a while, to make the text of an "
            "ordinary weblog post.</blockquote>\n";
    return text;
}

class BenchStore {
public:
    // Created by the first call to Get, which each benchmark makes before its timed loop, so the
    // build is never timed. It is destroyed after main returns, and the destructor removes the
    // folder.
    static BenchStore& Get() {
        static BenchStore store;
        return store;
    }

    // Item ids of each feed in insertion order. Published dates grow with the serial number, so
    // back() is the newest item.
    std::vector<std::vector<int>> itemsByFeed;

private:
    BenchStore() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brontle-render-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets the string's
        // writable buffer. A null return means no folder was made.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        // Set before the options are recreated and the database is opened, so that both work
        // within the new folder.
        setenv("BRONTLE_DATA_DIR", folder_.c_str(), 1);
        RecreateOptions();
        OpenDatabase();
        Build();
    }
    ~BenchStore() {
        ShutdownDatabase();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(folder_, ignored);
    }

    void Build() {
        Connection& c = SharedConnection();
        // All inserts share one transaction, committed at the end of Build.
        Transaction transaction(c);
        Statement feedUpdate =
            c.Prepare("UPDATE Feed SET Title = :title, HomePage = :home WHERE Id = :id");
        Statement item = c.Prepare(
            "INSERT INTO FeedItem (FeedId, Title, Description, Permalink, Author, PublishedDate, "
            "FirstSeen, FeedItemStatus, ContainsEnclosures) VALUES (:feed, :title, :description, "
            ":link, 'Author', :published, :published, :status, :enclosures)");
        Statement comment = c.Prepare(
            "INSERT INTO Comment (FeedItemId, Title, Description, Author, PublishedDate) VALUES "
            "(:item, :title, :description, 'Commenter', :published)");
        Statement enclosure =
            c.Prepare("INSERT INTO Enclosure (FeedItemId, Type, Url, Length) VALUES (:item, "
                      "'audio/mpeg', :url, 12345678)");
        int serial = 0;
        for (int f = 0; f < kFeeds; ++f) {
            const int feed =
                AddNode("http://feeds.example/" + std::to_string(f), ntFeed, "", "", "")->id;
            feedUpdate.Bind("title", "Feed " + std::to_string(f))
                .Bind("home", "http://site" + std::to_string(f) + ".example/blog/")
                .Bind("id", feed)
                .Execute();
            // Each statement is reset after it executes, so it can be bound and run again.
            feedUpdate.Reset();
            itemsByFeed.emplace_back();
            for (int i = 0; i < kItemsPerFeed; ++i, ++serial) {
                // Each serial adds 1/24, so 24 items fill one unit. Serial 48 is published at
                // 38002.
                const double published = 38000 + serial / 24.0;
                item.Bind("feed", feed)
                    .Bind("title", "Item " + std::to_string(serial))
                    .Bind("description", Description(serial))
                    .Bind("link", "http://site.example/posts/" + std::to_string(serial))
                    .Bind("published", published)
                    .Bind("status", serial % 3 == 0 ? 2 : 0)
                    .Bind("enclosures", serial % 5 == 0)
                    .Execute();
                item.Reset();
                // Read straight after the item insert and before any comment insert, which would
                // change the last inserted id.
                const int id = static_cast<int>(c.LastInsertId());
                itemsByFeed.back().push_back(id);
                for (int k = 0; k < kCommentsPerItem; ++k) {
                    comment.Bind("item", id)
                        .Bind("title", "Re: item " + std::to_string(serial))
                        .Bind("description", "<p>I agree with <a href=\"/about\">this</a>, "
                                             "mostly. Comment " +
                                                 std::to_string(k) + ".</p>")
                        .Bind("published", published + k / 100.0)
                        .Execute();
                    comment.Reset();
                }
                if (serial % 5 == 0) {
                    enclosure.Bind("item", id)
                        .Bind("url", "http://media.example/ep" + std::to_string(serial) + ".mp3")
                        .Execute();
                    enclosure.Reset();
                }
            }
        }
        transaction.Commit();
    }

    std::string folder_;
};

TBRPageSettings OverviewSettings() {
    TBRPageSettings settings; // Classic, unsafe-markup filter on
    settings.expandOverView = true;
    return settings;
}

// The newest 25 items of one feed: the overview of a feed.
std::vector<int> OneFeedOverview() {
    // The last 25 ids of feed 7 are its newest items, serials 1975 to 1999.
    const auto& items = BenchStore::Get().itemsByFeed[7];
    return std::vector<int>(items.end() - kOverviewItems, items.end());
}

// One item from each of 25 feeds: the overview of a folder.
std::vector<int> FolderOverview() {
    std::vector<int> ids;
    // The newest item of each of feeds 0 to 24.
    for (int f = 0; f < kOverviewItems; ++f)
        ids.push_back(BenchStore::Get().itemsByFeed[static_cast<std::size_t>(f)].back());
    return ids;
}

void Display(benchmark::State& state, const std::vector<int>& ids) {
    TBRPageBuilder builder;
    const TBRPageSettings settings = OverviewSettings();
    Connection& connection = SharedConnection();
    // This first call stays outside the timed loop, so the timed iterations measure repeated
    // displays only.
    builder.DisplayItems(ids, settings, connection); // unpacks the style once
    for (auto _ : state) {
        auto page = builder.DisplayItems(ids, settings, connection);
        // A missing or unwritten page marks the run as an error instead of reporting a time for
        // work not done.
        if (!page || !page->written)
            state.SkipWithError("no page was written");
        benchmark::DoNotOptimize(page);
    }
    // Records the page size next to the time: 25 items for the overviews and 1 for the single
    // item.
    state.counters["items"] = static_cast<double>(ids.size());
}

void BM_OverviewOneFeed(benchmark::State& state) {
    Display(state, OneFeedOverview());
}
// Prints only the aggregates of the 5 repetitions, the median among them.
BENCHMARK(BM_OverviewOneFeed)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_OverviewTwentyFiveFeeds(benchmark::State& state) {
    Display(state, FolderOverview());
}
BENCHMARK(BM_OverviewTwentyFiveFeeds)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_SingleItem(benchmark::State& state) {
    Display(state, {OneFeedOverview().back()});
}
BENCHMARK(BM_SingleItem)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The share of the three reads in an overview display.
void BM_OverviewReadsOnly(benchmark::State& state) {
    const std::vector<int> ids = OneFeedOverview();
    for (auto _ : state) {
        // Times only the reads with the default sort, with no rendering. Compared with
        // BM_OverviewOneFeed, it shows the rendering's share.
        auto data = LoadDisplayData(ids, TItemSort(), SharedConnection());
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_OverviewReadsOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

std::string LoadAverage() {
    // The first three fields are the 1-, 5- and 15-minute load averages. If the file cannot be
    // read, the three strings stay empty.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the program with status 1 before any store is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The load before the run goes into the benchmark's context header, and the load after it goes
    // to standard output.
    benchmark::AddCustomContext("load average before", LoadAverage());
    benchmark::RunSpecifiedBenchmarks();
    std::cout << "load average after: " << LoadAverage() << std::endl;
    // The temporary store is removed later, when the static BenchStore is destroyed after main
    // returns.
    benchmark::Shutdown();
    return 0;
}
