// The import of the earlier version's data at the size of a long-time user's folder.
//
//   bench_import_v1_bench [benchmark flags]
//       generates an earlier data folder of 2,000 nodes (100 folders of 19 feeds) holding
//       100,000 items (one in twenty with a comment) and imports it into a fresh store; reports
//       the time and the process's peak memory.
//   bench_import_v1_bench --generate DIR
//       only writes the folder, for `brontle import-v1 DIR`.
#include "import/BREarlierData.h"
#include "import/Import.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace brontle;
namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFeedsPerFolder = 19;
constexpr int kItems = 100000;

// Writes one feed's content file in the earlier XML layout with `items` items. `itemNumber` runs
// across all feeds and is advanced once per item, so titles, permalinks and guids are unique over
// the whole folder. The read, flag and comment patterns follow it: over numbers 0 to 99,999, every
// multiple of 3 is unread, every multiple of 40 is flagged and every multiple of 20 gets a
// comment, 5,000 comments in all.
void WriteFeed(const fs::path& file, int feed, int items, int& itemNumber) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Feed>\n  <DataVersion>1.10</DataVersion>\n"
        << "  <Title>Feed " << feed << "</Title>\n  <Uri>http://feeds.example/" << feed
        << ".xml</Uri>\n  <HomePage>http://feeds.example/" << feed << "/</HomePage>\n"
        << "  <LastChecked>2005-03-01T10:00:00.0000000+01:00</LastChecked>\n";
    // The dates follow the item's index within its feed, not `itemNumber`. That gives days 10 to
    // 27 and minutes 10 to 59, always two digits, so the timestamps need no padding.
    for (int i = 0; i < items; ++i, ++itemNumber) {
        out << "  <Item>\n    <Title>Story " << itemNumber << " of feed " << feed
            << "</Title>\n    <Description>&lt;p&gt;Paragraph " << itemNumber
            << " with &lt;b&gt;some&lt;/b&gt; words about the day's news, long enough to look "
               "like a summary of an article.&lt;/p&gt;</Description>\n"
            << "    <Permalink>http://feeds.example/" << feed << "/" << itemNumber
            << "</Permalink>\n    <GuidString>urn:item:" << itemNumber << "</GuidString>\n"
            << "    <PublishedDate>2005-02-" << 10 + i % 18 << "T08:" << 10 + i % 50
            << ":00.0000000+01:00</PublishedDate>\n    <FirstSeen>2005-02-28T09:00:00.0000000"
               "+01:00</FirstSeen>\n    <IsRead>"
            << (itemNumber % 3 ? "true" : "false") << "</IsRead>\n    <FlagStatus>"
            << (itemNumber % 40 == 0 ? "Flagged" : "NotFlagged") << "</FlagStatus>\n"
            << "    <Author>Writer " << itemNumber % 17 << "</Author>\n";
        if (itemNumber % 20 == 0)
            out << "    <Comments><Comment><Title>Comment on " << itemNumber
                << "</Title><Description>Agreed.</Description><Author>Reader</Author>"
                   "<PublishedDate>2005-02-27T12:00:00.0000000+01:00</PublishedDate>"
                   "</Comment></Comments>\n";
        out << "  </Item>\n";
    }
    out << "</Feed>\n";
}

// Lays out the earlier folder: the options file, and the OPML list with one virtual-folder outline
// per folder and its feed outlines nested inside. Under contentDB it writes one file per folder
// and per feed, named by ContentFileName of its URL.
void GenerateEarlierFolder(const fs::path& folder) {
    fs::create_directories(folder / "contentDB");
    std::ofstream(folder / "UserOptions2.xml")
        << "<UserOptions><UseGroupBy>true</UseGroupBy><MaxConnections>4</MaxConnections>"
           "<DefaultUpdateFrequency>3600</DefaultUpdateFrequency></UserOptions>\n";
    std::ofstream opml(folder / "subscription.opml");
    opml << "<?xml version=\"1.0\"?>\n<opml version=\"1.1\"><body>\n";
    const int feeds = kFolders * kFeedsPerFolder;
    int feed = 0;
    int itemNumber = 0;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folderUrl = "http://virtual/folder" + std::to_string(f);
        std::ofstream(folder / "contentDB" / (ContentFileName(folderUrl) + ".xml"))
            << "<VirtualFeed><DataVersion>1.10</DataVersion><Title>Folder " << f
            << "</Title><IsExpand>true</IsExpand></VirtualFeed>\n";
        opml << "<outline type=\"virtualfolder\" title=\"Folder " << f << "\" xmlUrl=\""
             << folderUrl << "\">\n";
        for (int i = 0; i < kFeedsPerFolder; ++i, ++feed) {
            const std::string url = "http://feeds.example/" + std::to_string(feed) + ".xml";
            // The items are shared out evenly, with the remainder going to the first feeds.
            // 100,000 / 1,900 is 52 rest 1,200, so feeds 0 to 1,199 get 53 items and feeds 1,200
            // to 1,899 get 52: 63,600 + 36,400 = 100,000.
            const int items = kItems / feeds + (feed < kItems % feeds ? 1 : 0);
            WriteFeed(folder / "contentDB" / (ContentFileName(url) + ".xml"), feed, items,
                      itemNumber);
            opml << "  <outline type=\"rss\" title=\"Feed " << feed << "\" xmlUrl=\"" << url
                 << "\"/>\n";
        }
        opml << "</outline>\n";
    }
    opml << "</body></opml>\n";
}

// Generates the earlier folder once, on the first call, under a temporary root named with the
// process id. The root holds `earlier` and the per-run data folders, and main removes it after the
// benchmarks.
fs::path& EarlierFolder() {
    static fs::path folder = [] {
        fs::path path =
            fs::temp_directory_path() / ("brontle-import-bench-" + std::to_string(::getpid()));
        GenerateEarlierFolder(path / "earlier");
        return path;
    }();
    return folder;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size, in kilobytes on Linux, so dividing by 1024 gives
    // megabytes.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Each iteration imports into its own data folder, data0, data1 and so on. Setting the
// environment, recreating the options, opening the store, shutting it down and deleting the folder
// all happen with the timer paused. Only the import thread's construction and Execute are
// measured.
void BM_ImportEarlierData(benchmark::State& state) {
    const fs::path root = EarlierFolder();
    int run = 0;
    TImportReport report;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path data = root / ("data" + std::to_string(run++));
        fs::create_directories(data);
        setenv("BRONTLE_DATA_DIR", data.c_str(), 1);
        RecreateOptions();
        OpenDatabaseOptions open;
        open.path = (data / "brontle.db").string();
        OpenDatabase(open);
        state.ResumeTiming();

        TImportThread import((root / "earlier").string() + "/", Options());
        report = import.Execute();

        state.PauseTiming();
        ShutdownDatabase();
        fs::remove_all(data);
        state.ResumeTiming();
    }
    // Only the last iteration's report is checked and counted: a fatal message, or an item count
    // other than 100,000, marks the run as failed.
    if (!report.fatal.empty() || report.items != kItems)
        state.SkipWithError(("import incomplete: " + report.fatal).c_str());
    state.counters["nodes"] = report.nodesAdded;
    state.counters["items"] = report.items;
    state.counters["comments"] = report.comments;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ImportEarlierData)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// With `--generate DIR`, only the folder is written and its path printed; the benchmark library is
// never initialised. Otherwise the benchmarks run and the temporary root is removed, with errors
// ignored through the error_code overload.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        GenerateEarlierFolder(argv[2]);
        std::cout << argv[2] << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(EarlierFolder(), ignored);
    return 0;
}
