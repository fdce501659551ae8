// XML loading throughput (MB/s of input) over a set of files, through the same doors the
// program uses: FromText (the fetched body as text), FromLocation (a file on disk), and, as the
// floor to compare with, a bare libxml2 parse of the same bytes. Synthetic big feeds, clean and
// broken (the forgiving second parse), show the cost per feed.
//
//   bench_xml_bench [google-benchmark flags] [PATH]     PATH: a file or a folder (recursive)
//   BRONTLE_XML_BENCH_PATH=PATH bench_xml_bench          the same through the environment
//   bench_xml_bench --load PATH...                       load every file once and exit (for
//                                                        whole-process timing, see
//                                                        xml_vs_xmllint.sh)
// Without a path the feedparser corpus under ../shared/corpora is used.
#include "retrieval/BRXmlDocument.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace brontle;

namespace {

std::string ReadAll(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk, so the sizes summed into Corpus::bytes are
    // the file sizes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A single file is taken even if it is named LICENSE or ends in .md; in a folder, those are
// skipped at any depth. A path that is neither file nor folder gives an empty list, which main
// reports as "no files".
std::vector<fs::path> CollectFiles(const fs::path& root) {
    std::vector<fs::path> files;
    if (fs::is_regular_file(root)) {
        files.push_back(root);
    } else if (fs::is_directory(root)) {
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().filename() != "LICENSE" &&
                e.path().extension() != ".md")
                files.push_back(e.path());
    }
    return files;
}

// `paths` and `texts` run in parallel, entry for entry; `bytes` is the sum of the text sizes and
// is the figure every throughput is measured against.
struct Corpus {
    std::vector<fs::path> paths;
    std::vector<std::string> texts;
    int64_t bytes = 0;
};

// One corpus shared by all benchmarks, filled by LoadCorpus before any of them is registered.
Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

// Appends to the corpus, so it is meant to be called once.
void LoadCorpus(const fs::path& root) {
    Corpus& c = TheCorpus();
    c.paths = CollectFiles(root);
    for (const auto& p : c.paths) {
        c.texts.push_back(ReadAll(p));
        c.bytes += static_cast<int64_t>(c.texts.back().size());
    }
}

void BM_FromText(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    int64_t failed = 0;
    for (auto _ : state) {
        for (const std::string& text : c.texts) {
            try {
                // Only ECreateXmlDocumentError is caught and counted; any other exception leaves
                // the benchmark.
                TBRXmlDocument doc = TBRXmlDocument::FromText(text);
                benchmark::DoNotOptimize(doc.DocumentElement().Raw());
            } catch (const ECreateXmlDocumentError&) {
                ++failed;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
    state.counters["files"] = static_cast<double>(c.texts.size());
    // Failures summed over all iterations, divided by the iteration count: 3 bad files over 10
    // iterations give 30 / 10 = 3.
    state.counters["failed/iter"] =
        static_cast<double>(failed) / static_cast<double>(state.iterations());
}

// Each pass reads every file from disk again, so file reading is part of the time. Failed files
// are ignored, yet their bytes still count toward the throughput.
void BM_FromLocation(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        for (const fs::path& path : c.paths) {
            try {
                TBRXmlDocument doc = TBRXmlDocument::FromLocation(path.string());
                benchmark::DoNotOptimize(doc.DocumentElement().Raw());
            } catch (const ECreateXmlDocumentError&) {
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

// Receives libxml2's generic messages and drops them.
void IgnoreGenericError(void*, const char*, ...) {}

// The floor: libxml2 alone, the way xmllint --noout parses (tree built and freed).
void BM_Libxml2Only(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    // The encoding converters report to the thread's generic handler even with NOERROR.
    xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
    for (auto _ : state) {
        for (const std::string& text : c.texts) {
            // NONET keeps the parser off the network; NOERROR and NOWARNING keep reports quiet,
            // leaving the parse and the tree.
            xmlDocPtr doc =
                xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        }
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

// When `broken`, every item with i % 10 == 0 gets a bare "&" in its title and every one with i %
// 10 == 5 gets an unclosed <i> in its description: 1,000 items give 100 of each. Each item carries
// 400 filler characters in CDATA.
std::string SyntheticFeed(int items, bool broken) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                      "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n"
                      "<channel><title>Bench</title><link>http://example.com/</link>\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        out += "<item><title>Item " + n + (broken && i % 10 == 0 ? " Fish & Chips" : "") +
               "</title><link>http://example.com/items/" + n + "</link><guid>urn:item:" + n +
               "</guid><dc:creator>Writer " + n +
               "</dc:creator><pubDate>Fri, 04 Mar 2005 10:20:30 GMT</pubDate>"
               "<description>&lt;p&gt;Some &lt;b&gt;escaped&lt;/b&gt; markup for item " +
               n + (broken && i % 10 == 5 ? " <i>left open" : "") +
               " with a few more words to make it look like a summary.&lt;/p&gt;</description>"
               "<content:encoded><![CDATA[<p>Full text of item " +
               n + ", a paragraph or two of it.</p><p>" + std::string(400, 'x') +
               "</p>]]></content:encoded></item>\n";
    }
    out += "</channel></rss>\n";
    return out;
}

void BM_SyntheticFeed(benchmark::State& state) {
    const bool broken = state.range(1) != 0;
    // range(0) is the item count and range(1) the broken flag; the text is built before the loop,
    // so only loading is timed.
    const std::string text = SyntheticFeed(static_cast<int>(state.range(0)), broken);
    for (auto _ : state) {
        // Nothing is caught here: a load that throws stops the benchmark.
        TBRXmlDocument doc = TBRXmlDocument::FromText(text);
        benchmark::DoNotOptimize(doc.DocumentElement().Raw());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(std::string(broken ? "broken (forgiving parse)" : "well-formed") + ", " +
                   std::to_string(text.size() / 1024) + " KiB");
}

// Whole-process mode: every file once, a summary line, nothing else.
int LoadOnce(int argc, char** argv) {
    size_t files = 0, failed = 0;
    // Arguments from index 2 on, after the program name and "--load"; each may be a file or a
    // folder. The document is freed at the end of each pass, so loading and freeing are what is
    // timed. Returns 0 even when files fail.
    for (int i = 2; i < argc; ++i) {
        for (const fs::path& p : CollectFiles(argv[i])) {
            ++files;
            try {
                TBRXmlDocument doc = TBRXmlDocument::FromLocation(p.string());
            } catch (const ECreateXmlDocumentError&) {
                ++failed;
            }
        }
    }
    std::cout << files << " files, " << failed << " failed\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // --load is recognized only as the first argument, and it bypasses Google Benchmark entirely.
    if (argc > 1 && std::string(argv[1]) == "--load")
        return LoadOnce(argc, argv);
    // Initialize runs first so that it strips the benchmark flags from argv; whatever is left at
    // argv[1] is then taken as the path.
    benchmark::Initialize(&argc, argv);
    // The default is found relative to the source file's location at compile time, not to the
    // working directory.
    fs::path root =
        fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "corpora" / "feedparser";
    // An empty variable is ignored. A path on the command line overrides the variable, which
    // overrides the default.
    if (const char* env = std::getenv("BRONTLE_XML_BENCH_PATH"); env != nullptr && *env != 0)
        root = env;
    if (argc > 1)
        root = argv[1];
    LoadCorpus(root);
    if (TheCorpus().texts.empty()) {
        std::cerr << "no files under " << root << "\n";
        return 1;
    }
    std::cerr << TheCorpus().texts.size() << " files, " << TheCorpus().bytes << " bytes from "
              << root.lexically_normal() << "\n";
    // Registered at run time, after the corpus is loaded and found non-empty.
    benchmark::RegisterBenchmark("BM_FromText", BM_FromText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FromLocation", BM_FromLocation)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Libxml2Only", BM_Libxml2Only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SyntheticFeed", BM_SyntheticFeed)
        ->Args({1000, 0})
        ->Args({1000, 1})
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
