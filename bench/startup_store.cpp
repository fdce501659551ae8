// The store the reader's start-up is measured on, and the time it takes to build one.
//
//   bench_startup_store --generate DIR [--feeds N] [--items M] [--sample]
//       writes DIR/brontle.db: N feeds in folders of 50 under "Feeds" (default 1,000) with M items
//       spread over them (default 200,000; about a third unread, one in fifty with unread
//       comments). --sample makes a small tree with readable names for pictures of the window.
//   bench_startup_store [benchmark flags]
//       times building a store of 100 feeds and 20,000 items.
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace brontle;

namespace {

// Creates the folder and points BRONTLE_DATA_DIR at it, overwriting any earlier value, before
// RecreateOptions runs, so anything the options read from the environment sees this folder; the
// database file is always brontle.db inside it.
void OpenStoreIn(const std::string& folder) {
    std::filesystem::create_directories(folder);
    setenv("BRONTLE_DATA_DIR", folder.c_str(), 1);
    RecreateOptions();
    OpenDatabaseOptions open;
    open.path = (std::filesystem::path(folder) / "brontle.db").string();
    OpenDatabase(open);
}

// Passes the address as the first argument and empty strings for the other three, under `parent`;
// when `title` is non-empty it then writes Feed.Title for the new row by id, otherwise the row
// keeps whatever AddNode stored. Returns the new node's id.
int AddUnder(int parent, TBRNodeType type, const std::string& address, const std::string& title) {
    TAddNodeOptions options;
    options.targetNodeId = parent;
    std::unique_ptr<TBRFeed> node = AddNode(address, type, "", "", "", options);
    if (!title.empty()) {
        Statement s = SharedConnection().Cached("UPDATE Feed SET Title = :T WHERE Id = :Id");
        s.Bind("T", title).Bind("Id", node->id).Execute();
    }
    return node->id;
}

// Every third item unread; one in `commentsEvery` with unread comments (0: none).
void AddItems(const std::vector<int>& feeds, int items, int commentsEvery = 50) {
    Connection& c = SharedConnection();
    // One prepared statement serves every row; :Published is bound once and fills both
    // PublishedDate and FirstSeen.
    Statement s = c.Prepare(
        "INSERT INTO FeedItem (FeedId, Title, Description, Permalink, FeedItemStatus, "
        "PublishedDate, FirstSeen) VALUES (:FeedId, :Title, :Description, :Permalink, :Status, "
        ":Published, :Published)");
    const double now = DatabaseNow();
    for (int i = 0; i < items; ++i) {
        // Items go round-robin over `feeds`, so `feeds` must not be empty: with three feeds, item
        // 4 goes to feeds[1].
        const int feed = feeds[size_t(i) % feeds.size()];
        // The comments test is checked first, so with commentsEvery 50, i = 57 gets 1 although it
        // is a multiple of three; i = 9 gets 0 and i = 10 gets 2.
        const int status = commentsEvery > 0 && i % commentsEvery == 7 ? 1 : (i % 3 == 0 ? 0 : 2);
        s.Bind("FeedId", feed)
            .Bind("Title", "Item " + std::to_string(i))
            .Bind("Description", "<p>The text of item " + std::to_string(i) + ".</p>")
            .Bind("Permalink",
                  "http://feeds.example/" + std::to_string(feed) + "/" + std::to_string(i))
            .Bind("Status", status)
            .Bind("Published", now - double(i % 1000) / 24.0);
        s.Execute();
        // Reset lets the same statement be bound and executed again on the next pass.
        s.Reset();
    }
}

// Everything is written in one transaction, committed only at the end. A new folder starts at
// every 50th feed, so 120 feeds give three folders, the last holding 20. `folder` is always
// replaced at i = 0 before its first use.
void BuildLarge(int feedCount, int itemCount) {
    Connection& c = SharedConnection();
    Transaction transaction(c);
    const int feedsFolder = FindNodeOfType(ntFeeds)->id;
    std::vector<int> feeds;
    int folder = -1;
    for (int i = 0; i < feedCount; ++i) {
        if (i % 50 == 0)
            folder = AddUnder(feedsFolder, ntFolder, "Folder " + std::to_string(i / 50), "");
        feeds.push_back(AddUnder(folder, ntFeed, "http://feeds.example/" + std::to_string(i),
                                 "Feed " + std::to_string(i)));
    }
    // With no feeds, AddItems is skipped, since its round-robin needs at least one feed.
    if (!feeds.empty())
        AddItems(feeds, itemCount);
    transaction.Commit();
}

// Three folders and a loose feed, with the folders and the "Feeds" node marked FolderExpand = 1.
// Only "Kernel Notes" gets status 1 items: with 30 items and commentsEvery 20, items 7 and 27.
void BuildSample() {
    Connection& c = SharedConnection();
    Transaction transaction(c);
    const int feedsFolder = FindNodeOfType(ntFeeds)->id;
    struct Folder {
        const char* name;
        std::vector<std::pair<const char*, int>> feeds; // title, items
    };
    const std::vector<Folder> folders = {
        {"News", {{"World Report", 40}, {"City Chronicle", 25}, {"Morning Briefing", 12}}},
        {"Technology", {{"Kernel Notes", 30}, {"Open Source Weekly", 18}, {"Gadget Bench", 9}}},
        {"Science", {{"Star Gazers", 14}, {"Field Biology Log", 6}}},
    };
    std::vector<int> all;
    for (const Folder& f : folders) {
        const int folder = AddUnder(feedsFolder, ntFolder, f.name, "");
        SharedConnection().Execute("UPDATE Feed SET FolderExpand = 1 WHERE Id = " +
                                   std::to_string(folder));
        for (const auto& [title, items] : f.feeds) {
            std::string address = "http://feeds.example/" + std::string(title);
            for (char& ch : address)
                if (ch == ' ')
                    ch = '-';
            const int feed = AddUnder(folder, ntFeed, address, title);
            // One feed shows the picture of a feed with unread comments.
            AddItems({feed}, items, std::string(title) == "Kernel Notes" ? 20 : 0);
            all.push_back(feed);
        }
    }
    // Added straight under "Feeds", outside any folder.
    const int loose =
        AddUnder(feedsFolder, ntFeed, "http://feeds.example/cooking", "Kitchen Table");
    AddItems({loose}, 7, 0);
    SharedConnection().Execute("UPDATE Feed SET FolderExpand = 1 WHERE Id = " +
                               std::to_string(feedsFolder));
    transaction.Commit();
}

void BM_BuildStartupStore(benchmark::State& state) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / "brontle-startup-bench").string();
    for (auto _ : state) {
        // Every iteration starts from an empty folder and ends with ShutdownDatabase, so the timed
        // span covers removal, opening, building and closing.
        std::filesystem::remove_all(folder);
        OpenStoreIn(folder);
        BuildLarge(100, 20000);
        ShutdownDatabase();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BuildStartupStore)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    int feeds = 1000, items = 200000;
    bool sample = false;
    // Unknown arguments are skipped, and a flag with no value after it is ignored. atoi turns a
    // non-number into 0; --feeds 0 then builds no folders, feeds or items.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--generate") && i + 1 < argc)
            folder = argv[++i];
        else if (!std::strcmp(argv[i], "--feeds") && i + 1 < argc)
            feeds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--items") && i + 1 < argc)
            items = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--sample"))
            sample = true;
    }
    // Without --generate the program only runs the benchmark.
    if (folder.empty()) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    // Any std::exception while building is reported on stderr and gives exit status 1.
    try {
        OpenStoreIn(folder);
        if (sample)
            BuildSample();
        else
            BuildLarge(feeds, items);
        ShutdownDatabase();
    } catch (const std::exception& e) {
        std::cerr << "bench_startup_store: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
