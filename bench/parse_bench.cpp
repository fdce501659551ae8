// Parse throughput of the feed parsers over the generated benchmark corpus, without pacing:
// the whole road from fetched bytes to items with their dates, and, for reference, the XML load
// alone and libxml2's bare parse of the same bytes.
//
// The corpus is ../shared/bench/gen-feeds.py's (500 feeds x 30 items by default), read from
// PARSE_BENCH_CORPUS (default /tmp/feedbench/corpus-n500-m30) and generated there when missing.
// Every file is read into memory first; the timed part touches no file.
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRXmlDocument.h"
#include "retrieval/PRInternetAccess.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TCorpus {
    std::vector<std::string> files;
    std::int64_t bytes = 0;
    std::string error;
};

std::string CorpusFolder() {
    const char* folder = std::getenv("PARSE_BENCH_CORPUS");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp/feedbench/corpus-n500-m30";
}

// The generator lives in the shared folder beside the checkout.
fs::path Generator() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "bench" /
           "gen-feeds.py";
}

const TCorpus& Corpus() {
    static const TCorpus corpus = [] {
        TCorpus c;
        const fs::path folder = CorpusFolder();
        if (!fs::is_directory(folder / "feeds")) {
            const std::string command =
                "python3 '" + Generator().string() + "' '" + folder.string() + "' >/dev/null";
            if (std::system(command.c_str()) != 0) {
                c.error = "cannot generate the corpus with " + Generator().string();
                return c;
            }
        }
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder / "feeds"))
            if (entry.path().extension() == ".xml")
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            c.files.push_back(text.str());
            c.bytes += static_cast<std::int64_t>(c.files.back().size());
        }
        if (c.files.empty())
            c.error = "no feeds in " + (folder / "feeds").string();
        return c;
    }();
    return corpus;
}

// Fetched bytes to a feed with its items and their published dates, as a refresh would get it.
void BM_ParseCorpus(benchmark::State& state) {
    const TCorpus& corpus = Corpus();
    if (!corpus.error.empty()) {
        state.SkipWithError(corpus.error.c_str());
        return;
    }
    brontle::TBRParseOptions options;
    options.pacingMilliseconds = 0;
    std::int64_t items = 0;
    for (auto _ : state) {
        for (const std::string& body : corpus.files) {
            const std::string text = brontle::SniffUtf8Text(body);
            std::unique_ptr<brontle::TBRFeed> feed = brontle::ParseFeedBody(body, text, options);
            if (!feed) {
                state.SkipWithError("a corpus file found no parser");
                return;
            }
            for (const auto& item : feed->items)
                brontle::ComputePublishedDate(*item);
            items += static_cast<std::int64_t>(feed->items.size());
            benchmark::DoNotOptimize(feed.get());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
    state.counters["items_per_second"] =
        benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
    state.counters["files"] = static_cast<double>(corpus.files.size());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

// The XML document alone (UTF-8 sniffing and the load), without walking it.
void BM_LoadDocumentsOnly(benchmark::State& state) {
    const TCorpus& corpus = Corpus();
    if (!corpus.error.empty()) {
        state.SkipWithError(corpus.error.c_str());
        return;
    }
    for (auto _ : state) {
        for (const std::string& body : corpus.files) {
            brontle::TBRXmlDocument document =
                brontle::TBRXmlDocument::FromText(brontle::SniffUtf8Text(body));
            benchmark::DoNotOptimize(document.DocumentElement().Raw());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_LoadDocumentsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// libxml2's bare tree parse of the same bytes, the floor under everything above.
void BM_Libxml2TreeOnly(benchmark::State& state) {
    const TCorpus& corpus = Corpus();
    if (!corpus.error.empty()) {
        state.SkipWithError(corpus.error.c_str());
        return;
    }
    for (auto _ : state) {
        for (const std::string& body : corpus.files) {
            xmlDocPtr doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr,
                                          nullptr, XML_PARSE_NONET);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_Libxml2TreeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
