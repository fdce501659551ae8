// Tree operations on a store of realistic size: moving one node in a tree of 5,000 nodes (target:
// a move under 5 ms), adding 5,000 feeds one by one, and adding them as one forest. Each runs
// without (/0) and with (/1) an index on RI, to weigh what it saves the range queries against
// what it costs every statement that rewrites RI. The store has none: with it a move costs about
// half as much again, while only adding nodes one by one gains, and imports add theirs as one
// forest.
//
//   bench_tree_bench                      the figures, with median_ms and p90_ms per operation
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRDatabaseFile.h"
#include "store/BRTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace brontle;

namespace {

// A data folder of its own for every benchmark, removed afterwards.
class BenchStore {
public:
    explicit BenchStore(bool riIndex) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brontle-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        setenv("BRONTLE_DATA_DIR", folder_.c_str(), 1);
        RecreateOptions();
        OpenDatabase();
        SharedConnection().Execute(riIndex ? "CREATE INDEX IF NOT EXISTS idxFeedRI ON Feed (RI)"
                                           : "DROP INDEX IF EXISTS idxFeedRI");
    }
    ~BenchStore() {
        ShutdownDatabase();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

// 50 folders of 99 feeds each: 5,000 nodes with the folders.
std::vector<TBRNewNode> Forest() {
    std::vector<TBRNewNode> forest;
    for (int f = 0; f < 50; ++f) {
        forest.push_back({MakeNewNode("Folder " + std::to_string(f), ntFolder, "", "", ""), {}});
        for (int i = 0; i < 99; ++i)
            forest.back().children.push_back(
                {MakeNewNode("http://example.org/" + std::to_string(f) + "/" + std::to_string(i),
                             ntFeed, "", "", ""),
                 {}});
    }
    return forest;
}

// The forest under "Feeds"; the ids of the folders and of the feeds.
std::vector<int> BuildTree(std::vector<int>& folders) {
    std::vector<TBRNewNode> forest = Forest();
    AddSubtree(FindNodeOfType(ntFeeds)->id, forest);
    std::vector<int> leaves;
    for (const TBRNewNode& folder : forest) {
        folders.push_back(folder.node->id);
        for (const TBRNewNode& feed : folder.children)
            leaves.push_back(feed.node->id);
    }
    return leaves;
}

void ReportDistribution(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}

// One feed moved to a random place among the 5,000 nodes, per iteration.
void BM_MoveNodeIn5000(benchmark::State& state) {
    BenchStore store(state.range(0) != 0);
    std::vector<int> folders;
    std::vector<int> leaves = BuildTree(folders);
    std::mt19937 random(5000);
    std::uniform_int_distribution<size_t> leaf(0, leaves.size() - 1), mode(1, 4);
    std::vector<double> ms;
    for (auto _ : state) {
        int node = leaves[leaf(random)];
        int target = leaves[leaf(random)];
        int how = static_cast<int>(mode(random));
        if (how >= amFirstChild)
            target = folders[leaf(random) % folders.size()];
        auto start = std::chrono::steady_clock::now();
        MoveNode(node, target, how);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    ReportDistribution(state, ms);
}
BENCHMARK(BM_MoveNodeIn5000)->Unit(benchmark::kMillisecond)->Iterations(500)->Arg(0)->Arg(1);

// A folder with its 99 feeds moved between the first and the last place, per iteration.
void BM_MoveFolderIn5000(benchmark::State& state) {
    BenchStore store(state.range(0) != 0);
    std::vector<int> folders;
    BuildTree(folders);
    std::vector<double> ms;
    bool toEnd = true;
    for (auto _ : state) {
        int moved = folders[25];
        int target = toEnd ? folders.back() : folders.front();
        auto start = std::chrono::steady_clock::now();
        MoveNode(moved, target, toEnd ? amAfter : amBefore);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        toEnd = !toEnd;
    }
    ReportDistribution(state, ms);
}
BENCHMARK(BM_MoveFolderIn5000)->Unit(benchmark::kMillisecond)->Iterations(200)->Arg(0)->Arg(1);

// 5,000 feeds added one by one, each in its own transaction, as subscriptions arrive.
void BM_Add5000Feeds(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchStore store(state.range(0) != 0);
            int feeds = FindNodeOfType(ntFeeds)->id;
            TAddNodeOptions options;
            options.targetNodeId = feeds;
            state.ResumeTiming();
            for (int i = 0; i < 5000; ++i) {
                auto start = std::chrono::steady_clock::now();
                AddNode("http://example.org/feed/" + std::to_string(i), ntFeed, "", "", "",
                        options);
                ms.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    ReportDistribution(state, ms);
}
BENCHMARK(BM_Add5000Feeds)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

// The same 5,000 nodes added as one forest, committed, into a tree that holds 5,000 already.
void BM_AddSubtree5000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchStore store(state.range(0) != 0);
            std::vector<int> folders;
            BuildTree(folders);
            const int feeds = FindNodeOfType(ntFeeds)->id;
            std::vector<TBRNewNode> forest = Forest();
            state.ResumeTiming();
            AddSubtree(feeds, forest);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddSubtree5000)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
