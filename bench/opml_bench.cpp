// Subscription lists of realistic and large size: importing an OPML file of 10,000 outlines
// (100 folders of 99 feeds each, and the same 10,000 as a flat list) into a fresh store, and
// exporting the resulting tree. Target: the 10,000-outline import in seconds, not minutes.
//
//   bench_opml_bench                      the figures, one import per iteration
#include "retrieval/BROpml.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace brontle;

namespace {

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brontle-opml-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

// A fresh store in its own data folder.
class BenchStore {
public:
    explicit BenchStore(const BenchFolder& folder, const std::string& name) {
        setenv("BRONTLE_DATA_DIR", folder.Path(name).c_str(), 1);
        RecreateOptions();
        OpenDatabase();
    }
    ~BenchStore() { ShutdownDatabase(); }
};

// `folders` folders of `perFolder` feeds each; 0 folders: a flat list of `perFolder` feeds.
std::string WriteOpml(const BenchFolder& folder, int folders, int perFolder) {
    const std::string path =
        folder.Path("list-" + std::to_string(folders) + "x" + std::to_string(perFolder) + ".opml");
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"1.0\"><head><title>Bench"
           "</title></head><body>\n";
    auto feeds = [&](int f) {
        for (int i = 0; i < perFolder; ++i)
            out << "<outline type=\"rss\" text=\"Feed " << f << "/" << i << " &amp; more\" "
                << "xmlUrl=\"http://127.0.0.1:9/" << f << "/" << i << ".xml\"/>\n";
    };
    if (folders == 0) {
        feeds(0);
    } else {
        for (int f = 0; f < folders; ++f) {
            out << "<outline text=\"Folder " << f << "\">\n";
            feeds(f);
            out << "</outline>\n";
        }
    }
    out << "</body></opml>\n";
    return path;
}

void ImportBench(benchmark::State& state, int folders, int perFolder) {
    BenchFolder folder;
    const std::string file = WriteOpml(folder, folders, perFolder);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchStore store(folder, "data" + std::to_string(run++));
            state.ResumeTiming();
            TOpmlImportResult result = ImportOpmlFile(file);
            benchmark::DoNotOptimize(result.feedsAdded);
            state.PauseTiming();
            if (!result.imported)
                state.SkipWithError(result.error.c_str());
            state.counters["outlines"] = result.feedsAdded + result.foldersAdded;
        }
        state.ResumeTiming();
    }
}

// 100 folders of 99 feeds: 10,000 outlines.
void BM_Import10000Nested(benchmark::State& state) {
    ImportBench(state, 100, 99);
}
BENCHMARK(BM_Import10000Nested)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 feeds in one list.
void BM_Import10000Flat(benchmark::State& state) {
    ImportBench(state, 0, 10000);
}
BENCHMARK(BM_Import10000Flat)->Unit(benchmark::kMillisecond)->Iterations(1);

// A typical list: 10 folders of 20 feeds.
void BM_Import200(benchmark::State& state) {
    ImportBench(state, 10, 20);
}
BENCHMARK(BM_Import200)->Unit(benchmark::kMillisecond);

// Exporting a tree of 10,000 nodes.
void BM_Export10000(benchmark::State& state) {
    BenchFolder folder;
    const std::string file = WriteOpml(folder, 100, 99);
    BenchStore store(folder, "data");
    ImportOpmlFile(file);
    for (auto _ : state) {
        TOpmlExportResult counts;
        benchmark::DoNotOptimize(BuildOpmlExport(counts));
        state.counters["outlines"] = counts.feedsWritten + counts.foldersWritten;
    }
}
BENCHMARK(BM_Export10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
