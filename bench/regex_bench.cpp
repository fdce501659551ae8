// What the regex layer costs on top of PCRE2 itself: the same JIT-compiled patterns over the
// same subjects, once through IRegex and once through bare pcre2_match calls doing the same work
// (find, read a group, rebuild text). The target is a wrapper within 1.2x of bare PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/PCRE.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace brontle;

namespace {

// An HTML page of about 100 KB in the shape of a feed item list: paragraphs with links,
// entities and non-ASCII text.
const std::string& Page() {
    // Built once, on the first call, and shared by reference by every benchmark. The loop appends
    // whole items until the text reaches 100 * 1024 bytes, so the page ends up somewhat larger, by
    // at most one item, before the closing tags are added.
    static const std::string page = [] {
        std::string s = "<html><head><title>Feed</title></head><body>\n";
        for (int i = 0; s.size() < 100 * 1024; ++i) {
            s += "<div class=\"item\"><h2>Entry " + std::to_string(i) +
                 "</h2><p>Some caf\xc3\xa9 text &amp; more words about things, "
                 "<a href=\"http://example.org/posts/" +
                 std::to_string(i) + "\" title=\"t\">read on</a> and &#8230; the end.</p></div>\n";
        }
        return s + "</body></html>\n";
    }();
    return page;
}

// The only capture group is the href value. The wrappers read it as group 1, and the bare loop
// reads it from ovector slots 2 and 3.
const char* const kLinkPattern = "<a\\s+[^>]*href=\"([^\"]*)\"";
const char* const kTagPattern = "<[^>]+>";
const char* const kUrlPattern = "^(https?)://([^/:]+)(?::(\\d+))?(/.*)?$";
const std::string kUrl = "http://www.example.org:8080/feeds/atom.xml?x=1";

// Owns one compiled pattern and one match-data block and frees both on destruction. Each Match
// overwrites that block, so the pointer from Vector reflects only the latest Match.
struct Bare {
    explicit Bare(const char* pattern, std::uint32_t options) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_ZERO_TERMINATED lets PCRE2 measure the C string itself, and the null compile
        // context selects the defaults.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options,
                             &error, &offset, nullptr);
        // With PCRE2_JIT_COMPLETE, later pcre2_match calls on this code use the JIT-compiled
        // matcher for full matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        // Sized from the pattern's capture count plus one, so group n sits at ovector slots 2n and
        // 2n+1, with slot pair 0 holding the whole match.
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Bare() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    // The subject length is passed explicitly, so embedded NULs are matched. A result above 0
    // means a match, which is what every loop below tests.
    int Match(const std::string& s, PCRE2_SIZE start) const {
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), start, 0, data,
                           nullptr);
    }
    const PCRE2_SIZE* Vector() const { return pcre2_get_ovector_pointer(data); }
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
};

// ---- IsMatch / Match on a short subject ---------------------------------------------------------

void WrapperUrlGroups(benchmark::State& state) {
    // Caseless on both sides, so the wrapper and bare versions run the same pattern.
    IRegexPtr re = RegexCreate(kUrlPattern, {TRegexOption::Caseless});
    for (auto _ : state) {
        IMatchPtr m = re->Match(kUrl);
        ICaptureGroupCollectionPtr g = m->Groups();
        std::string host = g->Items(2)->Value();
        std::string path = g->Items(4)->Value();
        benchmark::DoNotOptimize(host);
        benchmark::DoNotOptimize(path);
    }
}
void BareUrlGroups(benchmark::State& state) {
    Bare re(kUrlPattern, PCRE2_CASELESS);
    for (auto _ : state) {
        re.Match(kUrl, 0);
        const PCRE2_SIZE* v = re.Vector();
        std::string host = kUrl.substr(v[4], v[5] - v[4]);
        std::string path = kUrl.substr(v[8], v[9] - v[8]);
        benchmark::DoNotOptimize(host);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(WrapperUrlGroups);
BENCHMARK(BareUrlGroups);

void WrapperIsMatchPage(benchmark::State& state) {
    // The page holds none of these markers, since its only tags are html, head, title, body, div,
    // h2, p and a. Both sides therefore scan all of it and fail.
    IRegexPtr re = RegexCreate("<rss|<feed|<rdf:RDF", {TRegexOption::Caseless});
    for (auto _ : state)
        benchmark::DoNotOptimize(re->IsMatch(Page()));
}
void BareIsMatchPage(benchmark::State& state) {
    Bare re("<rss|<feed|<rdf:RDF", PCRE2_CASELESS);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.Match(Page(), 0));
}
BENCHMARK(WrapperIsMatchPage);
BENCHMARK(BareIsMatchPage);

// ---- Global iteration over a page ---------------------------------------------------------------

void WrapperLinksCallback(benchmark::State& state) {
    IRegexPtr re = RegexCreate(kLinkPattern, {TRegexOption::Caseless});
    for (auto _ : state) {
        std::size_t total = 0;
        // Sums the href lengths as each match is handed over, while the collection version builds
        // every match first. All three link benchmarks compute the same total.
        re->Matches(Page(),
                    [&](const IMatchPtr& m) { total += m->Groups()->Items(1)->Value().size(); });
        benchmark::DoNotOptimize(total);
    }
}
void WrapperLinksCollection(benchmark::State& state) {
    IRegexPtr re = RegexCreate(kLinkPattern, {TRegexOption::Caseless});
    for (auto _ : state) {
        std::size_t total = 0;
        IMatchCollectionPtr all = re->Matches(Page());
        for (int i = 0; i < all->Count(); ++i)
            total += all->Items(i)->Groups()->Items(1)->Value().size();
        benchmark::DoNotOptimize(total);
    }
}
void BareLinks(benchmark::State& state) {
    Bare re(kLinkPattern, PCRE2_CASELESS);
    const std::string& page = Page();
    for (auto _ : state) {
        std::size_t total = 0;
        // The bound start <= size still allows an empty match at the very end. After an empty
        // match the next search starts one byte further on; without that step it would find the
        // same spot forever. The link, tag and newline patterns here never match empty text.
        for (PCRE2_SIZE start = 0; start <= page.size() && re.Match(page, start) > 0;) {
            const PCRE2_SIZE* v = re.Vector();
            // Copies the group out with substr, so the bare side also builds a string for each
            // match.
            total += page.substr(v[2], v[3] - v[2]).size();
            start = v[1] > v[0] ? v[1] : v[1] + 1;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(WrapperLinksCallback);
BENCHMARK(WrapperLinksCollection);
BENCHMARK(BareLinks);

void WrapperStripTags(benchmark::State& state) {
    IRegexPtr re = RegexCreate(kTagPattern, {TRegexOption::Utf8});
    for (auto _ : state)
        benchmark::DoNotOptimize(re->Substitute(Page(), ""));
}
void WrapperStripTagsReplacement(benchmark::State& state) {
    IRegexPtr re = RegexCreate(kTagPattern, {TRegexOption::Utf8});
    for (auto _ : state)
        benchmark::DoNotOptimize(re->Substitute(Page(), "[$0]"));
}
void BareStripTags(benchmark::State& state) {
    // PCRE2_MATCH_INVALID_UTF lets matching continue over invalid UTF-8 instead of rejecting the
    // subject.
    Bare re(kTagPattern, PCRE2_UTF | PCRE2_MATCH_INVALID_UTF);
    const std::string& page = Page();
    for (auto _ : state) {
        std::string out;
        // last is the end of the previous tag. The text from last up to the next tag's start is
        // copied unchanged, and the remaining tail is copied after the loop.
        PCRE2_SIZE last = 0;
        for (PCRE2_SIZE start = 0; start <= page.size() && re.Match(page, start) > 0;) {
            const PCRE2_SIZE* v = re.Vector();
            // On "<html><head>" the first tag is [0,6) and the second is [6,12). Both times
            // nothing is appended, and last moves to 6 and then 12.
            out.append(page, last, v[0] - last);
            last = v[1];
            start = v[1] > v[0] ? v[1] : v[1] + 1;
        }
        out.append(page, last, std::string::npos);
        benchmark::DoNotOptimize(out);
    }
}
void BareStripTagsReplacement(benchmark::State& state) {
    Bare re(kTagPattern, PCRE2_UTF | PCRE2_MATCH_INVALID_UTF);
    const std::string& page = Page();
    for (auto _ : state) {
        std::string out;
        PCRE2_SIZE last = 0;
        for (PCRE2_SIZE start = 0; start <= page.size() && re.Match(page, start) > 0;) {
            const PCRE2_SIZE* v = re.Vector();
            out.append(page, last, v[0] - last);
            // Wraps the matched text in brackets, so "<p>" becomes "[<p>]", the counterpart of
            // "[$0]".
            out += '[';
            out.append(page, v[0], v[1] - v[0]);
            out += ']';
            last = v[1];
            start = v[1] > v[0] ? v[1] : v[1] + 1;
        }
        out.append(page, last, std::string::npos);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(WrapperStripTags);
BENCHMARK(BareStripTags);
BENCHMARK(WrapperStripTagsReplacement);
BENCHMARK(BareStripTagsReplacement);

void WrapperSplitLines(benchmark::State& state) {
    IRegexPtr re = RegexCreate("\\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(re->Split(Page()));
}
void BareSplitLines(benchmark::State& state) {
    Bare re("\\n", 0);
    const std::string& page = Page();
    for (auto _ : state) {
        // n newlines give n + 1 pieces. The page ends with "\n", so the last piece is empty.
        std::vector<std::string> pieces;
        PCRE2_SIZE last = 0;
        for (PCRE2_SIZE start = 0; start <= page.size() && re.Match(page, start) > 0;) {
            const PCRE2_SIZE* v = re.Vector();
            pieces.emplace_back(page, last, v[0] - last);
            last = v[1];
            start = v[1] > v[0] ? v[1] : v[1] + 1;
        }
        pieces.emplace_back(page, last, std::string::npos);
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(WrapperSplitLines);
BENCHMARK(BareSplitLines);

} // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
