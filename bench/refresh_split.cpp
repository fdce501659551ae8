// Where the CPU of a refresh goes, and one very large feed.
//
//   bench_refresh_split [--reps N] [--group ITEMS] [--without-index NAME] [CORPUS]
//
// --without-index drops that index from both stores of the cold pass, to show what it costs
// there (run once with and once without it).
// 1. With CORPUS (a folder of feed files, the feeds/ folder of ../shared/bench/gen-feeds.py): a
//    cold refresh of every file into an empty store on one thread, in the steps the refresh
//    takes, each timed in thread CPU:
//      parse    the document into a feed and its items (pacing 0)
//      merge    the look-up of every item, its dates and the multi-row inserts of the new items
//               with their enclosures, without the full-text index (its triggers dropped)
//      index    what the full-text index adds to those inserts: the same inserts into a store
//               that keeps it, minus merge
//      commit   the commits, one per group of about ITEMS items (the group commit of the refresh
//               under its default of 150; 0 means one commit per feed)
//    No HTTP: the files are read into memory first.
// 2. One feed of 10,000 items (RSS 2.0, descriptions of about 700 bytes), through the refresh of
//    the store with the document handed over from memory, pacing 0: the first refresh into an
//    empty store, then a second one of the same document (nothing new: what a server without
//    validators makes the refresh do; with them the second answer is a 304 and nothing is
//    parsed), wall time, and the parse of the document alone.
//
// Every figure is the median of N repetitions (5); the machine's load is printed before and
// after, since the machine may be shared.
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRUpdater.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"
#include "store/BRFeedRefresh.h"
#include "store/BRFullText.h"
#include "store/BRTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brontle;
namespace fs = std::filesystem;

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "brontle-refresh-split-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// An empty store in a folder of its own, open for this process while the object lives.
class FreshStore {
public:
    FreshStore(const TempFolder& folder, const std::string& name) {
        const fs::path data = folder.Path() / name;
        fs::remove_all(data);
        fs::create_directories(data);
        setenv("BRONTLE_DATA_DIR", data.c_str(), 1);
        RecreateOptions();
        Options().SetPacingMilliseconds(0);
        Options().SetRefreshComments(false);
        OpenDatabase();
    }
    ~FreshStore() { ShutdownDatabase(); }
};

struct Document {
    std::string address;
    std::string bytes;
};

std::vector<Document> ReadCorpus(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Document> documents;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        documents.push_back({"http://127.0.0.1/feeds/" + file.filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return documents;
}

struct Split {
    double parse = 0;
    double merge = 0; // with the index when the store keeps one
    double commit = 0;
    int items = 0;
};

// One cold pass over the documents on this thread, into the open store.
Split ColdPass(const std::vector<Document>& documents, std::size_t groupItems) {
    TBRParseOptions unpaced;
    unpaced.pacingMilliseconds = 0;
    Connection& connection = SharedConnection();
    std::vector<std::unique_ptr<TBRFeed>> rows;
    std::vector<std::unique_ptr<TBRFeed>> parsedFeeds;
    std::vector<TBRFeedItem*> group;
    Split split;

    auto store = [&] {
        if (group.empty())
            return;
        double start = ThreadCpuSeconds();
        Transaction transaction(connection);
        split.items += InsertFeedItems(group, connection);
        double inserted = ThreadCpuSeconds();
        transaction.Commit();
        split.merge += inserted - start;
        split.commit += ThreadCpuSeconds() - inserted;
        group.clear();
        parsedFeeds.clear();
    };

    for (const Document& document : documents) {
        auto row = AddNode(document.address, ntFeed, "", "", "");
        if (!row)
            throw std::runtime_error("cannot add " + document.address);
        double start = ThreadCpuSeconds();
        auto parsed = ParseFeedBody(document.bytes, {}, unpaced, document.address);
        split.parse += ThreadCpuSeconds() - start;
        if (!parsed)
            continue;
        start = ThreadCpuSeconds();
        const double now = DatabaseNow();
        for (auto& item : parsed->items) {
            if (FindStoredItem(*item, "FeedItem", row->id, connection) != -1)
                continue;
            item->feed = row.get();
            item->firstSeen = now;
            SetPublishedDateFromRaw(*item);
            group.push_back(item.get());
        }
        split.merge += ThreadCpuSeconds() - start;
        parsedFeeds.push_back(std::move(parsed));
        rows.push_back(std::move(row));
        if (group.size() >= groupItems)
            store();
    }
    store();
    return split;
}

void DropFullTextTriggers(Connection& connection) {
    for (const std::string& trigger : FullTextTriggerNames())
        connection.Execute("DROP TRIGGER IF EXISTS " + trigger);
}

void DropIndex(Connection& connection, const std::string& index) {
    if (index.empty())
        return;
    // Only a name the schema has goes into the statement.
    Statement known =
        connection.Cached("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = :name");
    known.Bind("name", index);
    if (!known.Step())
        throw std::runtime_error("no index named " + index);
    known.Reset();
    connection.Execute("DROP INDEX \"" + index + "\"");
}

void CorpusSplit(const fs::path& corpus, int reps, std::size_t groupItems,
                 const std::string& withoutIndex) {
    const std::vector<Document> documents = ReadCorpus(corpus);
    std::size_t bytes = 0;
    for (const auto& document : documents)
        bytes += document.bytes.size();
    std::printf("cold refresh CPU split: %zu documents, %.1f MB, commit every %zu items, one "
                "thread, median of %d\n",
                documents.size(), static_cast<double>(bytes) / 1e6, groupItems, reps);
    if (!withoutIndex.empty())
        std::printf("  without the index %s\n", withoutIndex.c_str());
    std::vector<double> parse, merge, index, commit, total;
    int items = 0;
    for (int rep = 0; rep < reps; ++rep) {
        TempFolder folder;
        Split indexed;
        {
            FreshStore store(folder, "indexed");
            DropIndex(SharedConnection(), withoutIndex);
            indexed = ColdPass(documents, groupItems);
        }
        Split plain;
        {
            FreshStore store(folder, "plain");
            DropFullTextTriggers(SharedConnection());
            DropIndex(SharedConnection(), withoutIndex);
            plain = ColdPass(documents, groupItems);
        }
        items = indexed.items;
        parse.push_back(indexed.parse);
        merge.push_back(plain.merge);
        index.push_back(std::max(0.0, indexed.merge - plain.merge));
        commit.push_back(indexed.commit);
        total.push_back(indexed.parse + indexed.merge + indexed.commit);
    }
    const double sum = Median(total);
    auto line = [&](const char* name, const std::vector<double>& values) {
        std::printf("  %-7s %7.3f s  %5.1f %%\n", name, Median(values),
                    sum > 0 ? 100 * Median(values) / sum : 0.0);
    };
    line("parse", parse);
    line("merge", merge);
    line("index", index);
    line("commit", commit);
    std::printf("  %-7s %7.3f s  (%d items stored)\n", "total", sum, items);
}

// An RSS 2.0 document of `items` items, the newest first.
std::string LargeFeed(int items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel>"
                       "<title>Large feed</title><link>http://large.example/</link>"
                       "<description>A feed that keeps every post</description>\n";
    for (int i = items; i > 0; --i) {
        const std::string n = std::to_string(i);
        text += "<item><title>Post number " + n + "</title><link>http://large.example/posts/" + n +
                "</link><guid>http://large.example/posts/" + n + "</guid><dc:creator>Writer " +
                std::to_string(i % 17) + "</dc:creator><pubDate>Mon, 0" +
                std::to_string(1 + i % 9) + " Jan 2024 10:" + std::to_string(10 + i % 50) +
                ":00 GMT</pubDate><description>&lt;p&gt;Paragraph one of post " + n +
                ", with &lt;a href=\"/posts/" + n +
                "/more\"&gt;a link&lt;/a&gt; and &lt;em&gt;emphasis&lt;/em&gt;; the quick brown "
                "fox jumps over the lazy dog, and the lazy dog does not mind at all.&lt;/p&gt;"
                "&lt;p&gt;Paragraph two runs on for a while to make the text of an ordinary "
                "post: some news, a thought or two, a quotation, and the sign-off of somebody "
                "who writes every day.&lt;/p&gt;&lt;ul&gt;&lt;li&gt;one&lt;/li&gt;&lt;li&gt;two"
                "&lt;/li&gt;&lt;/ul&gt;</description></item>\n";
    }
    return text + "</channel></rss>\n";
}

void LargeFeedRefresh(int reps) {
    constexpr int kItems = 10000;
    const std::string document = LargeFeed(kItems);
    std::printf("one feed of %d items (%.1f MB), refresh with pacing 0, the document from "
                "memory, median of %d\n",
                kItems, static_cast<double>(document.size()) / 1e6, reps);
    std::vector<double> first, second, parse;
    int stored = 0;
    for (int rep = 0; rep < reps; ++rep) {
        TempFolder folder;
        FreshStore store(folder, "large");
        SetFeedFetcher([&](const TFeedFetchRequest& request) {
            TBRParseOptions unpaced;
            unpaced.pacingMilliseconds = 0;
            return ParseFeedBody(document, {}, unpaced, request.address);
        });
        auto feed = AddNode("http://large.example/feed.xml", ntFeed, "", "", "");
        double start = WallSeconds();
        const TBRRefreshOutcome cold = RefreshFeed(*feed);
        first.push_back(WallSeconds() - start);
        start = WallSeconds();
        const TBRRefreshOutcome again = RefreshFeed(*feed);
        second.push_back(WallSeconds() - start);
        if (cold.result == lurFailed || again.result == lurFailed || again.newItems != 0)
            throw std::runtime_error("the large feed's refresh failed: " + cold.errorMessage +
                                     again.errorMessage);
        stored = cold.newItems;
        start = WallSeconds();
        TBRParseOptions unpaced;
        unpaced.pacingMilliseconds = 0;
        const auto parsed = ParseFeedBody(document, {}, unpaced, feed->uri);
        parse.push_back(WallSeconds() - start);
    }
    std::printf("  first refresh   %7.3f s  (%d items stored)\n", Median(first), stored);
    std::printf("  second refresh  %7.3f s  (nothing new; the whole document again, not a 304)\n",
                Median(second));
    std::printf("  of which parse  %7.3f s  (the document alone)\n", Median(parse));
}

} // namespace

int main(int argc, char** argv) {
    int reps = 5;
    std::size_t groupItems = 150;
    std::string corpus;
    std::string withoutIndex;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--group" && i + 1 < argc)
            groupItems = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
        else if (arg == "--without-index" && i + 1 < argc)
            withoutIndex = argv[++i];
        else
            corpus = arg;
    }
    try {
        InstallFeedRetrieval();
        std::printf("load average before: %s\n", LoadAverage().c_str());
        if (!corpus.empty())
            CorpusSplit(corpus, reps, groupItems, withoutIndex);
        LargeFeedRefresh(reps);
        std::printf("load average after: %s\n", LoadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_refresh_split: %s\n", e.what());
        return 1;
    }
    return 0;
}
