// The local search over a store of 1,000,000 items of 5 to 50 words each, drawn from a vocabulary
// of 50,000 words with a Zipf spread (the commonest word in about 9 of 10 items, the rarest in
// about 50), in 1,000 feeds, with 50 search folders.
//
// Times what the item list does for a search, for a rare word, a common word (in more than 30% of
// the items) and a two-word phrase: the first page on screen (the first page of the matches in
// the list's order, read alone when the matches are many, else the whole list at once, plus the
// rows of that page), without and with groups; the whole list that follows it (the matches in the
// list's order with their groups); the same first page through a LIKE '%...%' scan of the titles
// and texts, the way other readers search, with the ratio; the recount of the 50 search folders;
// the index's checks; and the index's size.
//
// Targets: first page under 100 ms for each query; recount of 50 folders under 2 s.
//
// The store is generated once (a few minutes on 2 cores) into search_bench_data/ beside this
// program and reused by later runs.
//
//   bench_search_bench                  1,000,000 items
//   bench_search_bench --items 100000   a smaller store of its own, for a quick look
//   bench_search_bench --regenerate     makes the store again
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFullText.h"
#include "store/BRItemQueries.h"
#include "store/BRSchema.h"
#include "store/BRSearch.h"
#include "store/BRSearchQuery.h"
#include "store/BRTree.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace brontle;
namespace fs = std::filesystem;

namespace {

constexpr int kVocabulary = 50000;
constexpr int kFeeds = 1000;
constexpr int kSearchFolders = 50;
// Rows a full-height item list shows at once (40) plus the 3 x 30 its first load adds around them.
constexpr std::size_t kFirstPage = 130;
// Changes whenever the generated store would differ, so an old cache is never measured.
constexpr const char* kGeneratorVersion = "1";

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The word of a vocabulary rank (1 = commonest): two or three syllables, all distinct.
std::string Word(int rank) {
    static const char consonants[] = "bcdfghjklmnprstvz";
    static const char vowels[] = "aeiou";
    constexpr int kSyllables = 17 * 5;
    std::string word;
    int n = rank - 1;
    const int syllables = n < kSyllables * kSyllables ? 2 : 3;
    if (syllables == 3)
        n -= kSyllables * kSyllables;
    for (int s = 0; s < syllables; ++s) {
        const int syllable = n % kSyllables;
        n /= kSyllables;
        word += consonants[syllable / 5];
        word += vowels[syllable % 5];
    }
    return word;
}

class ZipfRanks {
public:
    explicit ZipfRanks(int words) : cumulative_(static_cast<std::size_t>(words)) {
        double sum = 0;
        for (int r = 1; r <= words; ++r)
            cumulative_[static_cast<std::size_t>(r - 1)] = (sum += 1.0 / r);
        for (double& c : cumulative_)
            c /= sum;
    }
    template <class Random> int Draw(Random& random) {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        return 1 + static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) -
                                    cumulative_.begin());
    }

private:
    std::vector<double> cumulative_;
};

// The words chosen for the measured queries, kept in the store beside the items.
struct Choices {
    std::string rare, common, phrase;
};

void SaveChoice(Connection& c, const std::string& key, const std::string& value) {
    c.Prepare("INSERT OR REPLACE INTO SearchBenchInfo (Key, Value) VALUES (:K, :V)")
        .Bind("K", key)
        .Bind("V", value)
        .Execute();
}

std::string ReadChoice(Connection& c, const std::string& key) {
    Statement q = c.Prepare("SELECT Value FROM SearchBenchInfo WHERE Key = :K");
    q.Bind("K", key);
    return q.Step() ? q.Text(0) : std::string();
}

// The queries of the 50 search folders: the commonest words, middling ones, rare ones, phrases
// and a few with OR, NOT and a prefix.
std::vector<std::string> FolderQueries() {
    std::vector<std::string> queries;
    for (int rank : {1, 2, 3, 5, 8})
        queries.push_back(Word(rank));
    for (int rank : {20, 35, 50, 75, 100, 150, 200, 300, 400, 500, 700, 1000, 1500, 2000, 3000})
        queries.push_back(Word(rank));
    for (int rank : {5000, 7500, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 42000, 44000,
                     46000, 48000, 49000, 50000})
        queries.push_back(Word(rank));
    for (auto [a, b] : {std::pair{1, 2},
                        {2, 3},
                        {3, 4},
                        {1, 5},
                        {4, 6},
                        {10, 11},
                        {2, 20},
                        {50, 60},
                        {100, 1},
                        {7, 8}})
        queries.push_back("\"" + Word(a) + " " + Word(b) + "\"");
    queries.push_back(Word(1) + " OR " + Word(40));
    queries.push_back(Word(3) + " -" + Word(1));
    queries.push_back(Word(12).substr(0, 3) + "*");
    queries.push_back(Word(20) + " " + Word(30));
    queries.push_back(Word(5) + " OR " + Word(500) + " OR " + Word(5000));
    return queries;
}

void Generate(int items) {
    Connection& c = SharedConnection();
    const auto started = std::chrono::steady_clock::now();
    c.Execute("PRAGMA synchronous = OFF; PRAGMA cache_size = -400000");
    c.Execute("CREATE TABLE IF NOT EXISTS SearchBenchInfo (Key TEXT PRIMARY KEY, Value TEXT)");
    // The item indexes are made again after the insert: one sort each instead of a million
    // scattered inserts. The index of the search stays live, as it is in use.
    std::vector<std::string> indexes;
    {
        Statement q = c.Prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                                "tbl_name = 'FeedItem' AND sql IS NOT NULL");
        while (q.Step())
            indexes.push_back(q.Text(0));
        for (const auto& sql : indexes) {
            const auto on = sql.find(" ON ");
            const auto name = sql.substr(0, on).substr(sql.rfind(' ', on - 1) + 1);
            c.Execute("DROP INDEX " + name);
        }
    }

    c.Execute("BEGIN");
    const int root = FindNodeOfType(ntFeeds)->id;
    TAddNodeOptions options;
    options.targetNodeId = root;
    std::vector<int> feeds;
    for (int f = 0; f < kFeeds; ++f)
        feeds.push_back(
            AddNode("http://feeds.example/" + std::to_string(f), ntFeed, "", "", "", options)->id);
    options.targetNodeId = FindNodeOfType(ntSearchFolders)->id;
    for (const auto& query : FolderQueries())
        AddNode(query, ntSearchFolder, "", "", "", options);

    Statement insert = c.Prepare(
        "INSERT INTO FeedItem (FeedId, Title, Description, Permalink, Author, PublishedDate, "
        "PublishedDateSinceEpoch, FirstSeen, FeedItemStatus, FlagStatus) VALUES (:Feed, :Title, "
        ":Description, :Permalink, :Author, :Published, :Epoch, :Seen, :Status, :Flag)");
    std::mt19937_64 random(1980);
    ZipfRanks zipf(kVocabulary);
    std::vector<int> documents(kVocabulary + 1, 0), lastSeen(kVocabulary + 1, -1);
    const double now = DatabaseNow();
    std::vector<int> ranks;
    for (int i = 0; i < items; ++i) {
        const int words = 5 + static_cast<int>(random() % 46);
        ranks.clear();
        for (int w = 0; w < words; ++w) {
            const int rank = zipf.Draw(random);
            ranks.push_back(rank);
            if (lastSeen[std::size_t(rank)] != i) {
                lastSeen[std::size_t(rank)] = i;
                ++documents[std::size_t(rank)];
            }
        }
        std::string title, text = "<p>";
        for (int w = 0; w < words; ++w) {
            std::string& target = w < 4 ? title : text;
            if (!target.empty() && target != "<p>")
                target += ' ';
            target += Word(ranks[std::size_t(w)]);
        }
        text += "</p>";
        const double published = now - std::uniform_real_distribution<double>(0, 730)(random);
        const unsigned roll = static_cast<unsigned>(random() % 100);
        insert.Bind("Feed", feeds[std::size_t(i % kFeeds)])
            .Bind("Title", title)
            .Bind("Description", text)
            .Bind("Permalink", "http://feeds.example/item/" + std::to_string(i))
            .Bind("Author", "Author " + std::to_string(i % 60))
            .Bind("Published", published)
            .Bind("Epoch", DaysSince1980(published))
            .Bind("Seen", published + 0.01)
            .Bind("Status", roll < 5    ? 1
                            : roll < 30 ? 0
                                        : 2)
            .Bind("Flag", roll % 25 == 0 ? 1 : 0);
        insert.Execute();
        insert.Reset();
        if ((i + 1) % 50000 == 0) {
            // Batches keep the journal small.
            c.Execute("COMMIT; BEGIN");
        }
        if ((i + 1) % 100000 == 0)
            std::cerr << "search_bench: " << (i + 1) << " items, "
                      << static_cast<int>(Seconds(std::chrono::steady_clock::now() - started))
                      << " s\n";
    }
    for (const auto& sql : indexes)
        c.Execute(sql);

    // The common word: the one whose share of the items is nearest 35%; the rare one: in about
    // 50 items; the phrase: the second and third commonest words.
    int common = 1, rare = kVocabulary;
    for (int r = 1; r <= kVocabulary; ++r) {
        const double share = double(documents[std::size_t(r)]) / items;
        if (std::abs(share - 0.35) <
            std::abs(double(documents[std::size_t(common)]) / items - 0.35))
            common = r;
        if (documents[std::size_t(r)] > 0 &&
            std::abs(documents[std::size_t(r)] - 50) < std::abs(documents[std::size_t(rare)] - 50))
            rare = r;
    }
    SaveChoice(c, "common", Word(common));
    SaveChoice(c, "rare", Word(rare));
    SaveChoice(c, "phrase", "\"" + Word(2) + " " + Word(3) + "\"");
    SaveChoice(c, "generator", kGeneratorVersion);
    SaveChoice(c, "items", std::to_string(items));
    SaveChoice(
        c, "seconds",
        std::to_string(static_cast<int>(Seconds(std::chrono::steady_clock::now() - started))));
    c.Execute("COMMIT");
    c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

double TimeMs(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return Seconds(std::chrono::steady_clock::now() - start) * 1000;
}

// The median of `runs` timings of fn, after one run to warm the caches.
double MedianMs(int runs, const std::function<void()>& fn) {
    fn();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        times.push_back(Seconds(std::chrono::steady_clock::now() - start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The first page the way other readers search: a LIKE scan of titles and texts, in the list's
// order.
std::size_t LikeFirstPage(const std::string& pattern) {
    Connection& c = SharedConnection();
    Statement q = c.Prepare("SELECT Id, FeedItemStatus FROM FeedItem WHERE (Title LIKE :P OR "
                            "Description LIKE :P) AND IsArchived = 0 AND IsRemoved = 0 ORDER BY " +
                            BuildItemOrderBy(TItemSort()));
    q.Bind("P", "%" + pattern + "%");
    TItemList list;
    while (q.Step())
        list.Append(static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)));
    LoadItemRows(list.IdsAt(0, kFirstPage));
    return list.Count();
}

// The matches the full-text index alone finds, without looking at the items: the part of a
// search's time that is the index's own.
std::size_t IndexMatches(const std::string& text) {
    Statement q = SharedConnection().Prepare(
        "SELECT COUNT(*) FROM FeedItemSearch WHERE FeedItemSearch MATCH :match");
    q.Bind("match", TranslateSearchQuery(text).value());
    return q.Step() ? static_cast<std::size_t>(q.Int(0)) : 0;
}

// The whole list of a search's matches, with its groups when asked for.
TItemListing SearchWholeList(const std::string& text, bool withGroups) {
    auto listing = SearchItems(text, withGroups, TItemSort(), SystemDateClock());
    if (!listing)
        throw std::runtime_error("the search could not run: " + text);
    return std::move(*listing);
}

// What the item list puts on screen first: the first page of the matches when the store gives it
// alone, else the whole list; and the rows of that page.
void SearchFirstPage(const std::string& text, bool withGroups) {
    std::optional<TItemListing> listing = OpenFirstSearchPage(
        SearchSource(text).value(), kFirstPage, withGroups, TItemSort(), SystemDateClock());
    if (!listing)
        listing = SearchWholeList(text, withGroups);
    LoadItemRows(listing->list.IdsAt(0, kFirstPage));
}

const char* Mark(bool met) {
    return met ? "ok" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
    int items = 1000000;
    bool regenerate = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--items") && i + 1 < argc)
            items = std::max(1000, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--regenerate"))
            regenerate = true;
        // The options bench.sh gives every Google Benchmark program do not apply.
    }
    try {
        const fs::path folder = fs::canonical("/proc/self/exe").parent_path() /
                                "search_bench_data" / ("items-" + std::to_string(items));
        if (regenerate)
            fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("BRONTLE_DATA_DIR", folder.c_str(), 1);
        RecreateOptions();
        OpenDatabase();
        Connection& c = SharedConnection();
        const bool cached =
            c.TableExists("SearchBenchInfo") && ReadChoice(c, "generator") == kGeneratorVersion;
        if (!cached) {
            ShutdownDatabase();
            fs::remove_all(folder);
            fs::create_directories(folder);
            OpenDatabase();
            std::cerr << "search_bench: generating " << items << " items into " << folder
                      << " (once)\n";
            Generate(items);
            // Measured with the connection settings the program uses, not the generator's.
            ShutdownDatabase();
            OpenDatabase();
        }
        // As the program does at each start: a store of an earlier build gains what is new.
        UpgradeSchema();
        Connection& db = SharedConnection();
        const Choices choices{ReadChoice(db, "rare"), ReadChoice(db, "common"),
                              ReadChoice(db, "phrase")};

        std::printf("search over %d items (store %s, generated in %s s)\n", items, folder.c_str(),
                    ReadChoice(db, "seconds").c_str());
        std::printf("%-8s %-14s %8s %11s %10s %13s %11s %10s %7s\n", "query", "text", "matches",
                    "index (ms)", "page (ms)", "+groups (ms)", "whole (ms)", "LIKE (ms)", "ratio");
        bool allMet = true;
        const struct {
            const char* name;
            std::string text;
            std::string like;
        } queries[] = {
            {"rare", choices.rare, choices.rare},
            {"common", choices.common, choices.common},
            {"phrase", choices.phrase, choices.phrase.substr(1, choices.phrase.size() - 2)},
        };
        for (const auto& q : queries) {
            std::size_t matches = 0, likeMatches = 0;
            const double index = MedianMs(5, [&] { IndexMatches(q.text); });
            const double page = MedianMs(5, [&] { SearchFirstPage(q.text, false); });
            const double grouped = MedianMs(5, [&] { SearchFirstPage(q.text, true); });
            const double whole =
                MedianMs(3, [&] { matches = SearchWholeList(q.text, true).list.Count(); });
            const double like = MedianMs(1, [&] { likeMatches = LikeFirstPage(q.like); });
            allMet = allMet && page < 100;
            std::printf("%-8s %-14s %8zu %11.1f %10.1f %13.1f %11.1f %10.0f %6.0fx  %s%s\n", q.name,
                        q.text.c_str(), matches, index, page, grouped, whole, like, like / page,
                        Mark(page < 100),
                        likeMatches < matches ? "  (LIKE finds fewer: word parts differ)" : "");
        }

        std::vector<TSearchFolderCount> counts;
        const double recount = MedianMs(3, [&] { counts = RecountSearchFolders(); });
        allMet = allMet && recount < 2000 && counts.size() == kSearchFolders;
        long long unread = 0;
        std::size_t visited = 0;
        for (const auto& folderCount : counts) {
            unread += folderCount.unread.value_or(0);
            visited += IndexMatches(folderCount.query);
        }
        std::printf("recount of %zu search folders: %.0f ms (%zu matches looked up, %lld of them "
                    "unread)  %s\n",
                    counts.size(), recount, visited, unread, Mark(recount < 2000));

        const double quick = MedianMs(1, [] { CheckSearchIndex(TSearchIndexCheck::Quick); });
        const double thorough = TimeMs([] { CheckSearchIndex(TSearchIndexCheck::Thorough); });
        std::printf("index check at start: %.0f ms; thorough check: %.1f s\n", quick,
                    thorough / 1000);

        const TSearchIndexSize size = ReadSearchIndexSize();
        const auto fileBytes = fs::file_size(folder / "brontle.db");
        std::printf("index size: %lld items, %s; database file %.1f MB\n",
                    static_cast<long long>(size.items),
                    size.bytes ? (std::to_string(*size.bytes / (1024 * 1024)) + " MB").c_str()
                               : "bytes unknown",
                    double(fileBytes) / (1024 * 1024));
        std::printf("targets: %s\n", allMet ? "all met" : "MISSED (see above)");
        ShutdownDatabase();
        return 0; // a missed target is reported, not a failed run
    } catch (const std::exception& e) {
        std::cerr << "bench_search_bench: " << e.what() << "\n";
        return 1;
    }
}
