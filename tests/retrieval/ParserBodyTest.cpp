// Fetched bodies in their encodings, the factory, and the per-item pause.
#include "ParserTestSupport.h"

#include "settings/BROptions.h"
#include "store/BRFeedRefresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace brontle {
namespace {

using test::CorporaPath;
using test::ScopedEnv;
using test::TempDir;

const std::string kCafe = "Caf\xC3\xA9"; // "Café" in UTF-8

// Prepends the declaration (or nothing) exactly as given and puts the title in raw, so each case
// controls the exact bytes of the document.
std::string RssWithTitle(const std::string& declaration, const std::string& title) {
    return declaration + R"(<rss version="2.0"><channel><title>)" + title +
           "</title></channel></rss>";
}

// Hands over the bytes with empty text, so the encoding must be worked out from the bytes
// themselves. Returns null when no parser takes the root.
std::unique_ptr<TBRFeed> ParseDeclared(const std::string& bytes) {
    TBRFetchedDocument fetched = ParseFetchedBody(bytes, "");
    if (!fetched.parser)
        return nullptr;
    auto feed = std::make_unique<TBRFeed>();
    fetched.parser->Parse(fetched.root, *feed, TBRParseOptions{0});
    return feed;
}

// Counts the entries directly in `folder`, not in its subfolders. The tests use it to show that no
// temporary file was left in TMPDIR.
std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Writes the byte-order mark FF FE, then each character followed by a zero byte. That is UTF-16LE
// only for ASCII input, which is all the caller passes.
std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(ParserBody, BytesAreReadInTheEncodingTheyDeclare) {
    TempDir temp;
    // Points TMPDIR at an empty folder, so any temporary file a decode made would be counted at
    // the end.
    ScopedEnv tmpdir("TMPDIR", temp.str());
    // Each pair holds a document's bytes and the UTF-8 title expected after decoding. The case
    // with no declaration is expected to be read as UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {RssWithTitle(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)", "Caf\xE9"), kCafe},
        {RssWithTitle(R"(<?xml version='1.0' encoding='windows-1252'?>)", "\x93q\x94"),
         "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {RssWithTitle(R"(<?xml version="1.0" encoding="utf-8"?>)", kCafe), kCafe},
        {RssWithTitle("", kCafe), kCafe},
        // The declaration may sit past the first 50 bytes; the parser still honours it.
        {RssWithTitle(R"(<?xml version="1.0"                                 encoding="latin1"?>)",
                      "Caf\xE9"),
         kCafe},
    };
    for (const auto& [bytes, title] : cases) {
        auto feed = ParseDeclared(bytes);
        ASSERT_TRUE(feed) << bytes;
        EXPECT_EQ(feed->title, title) << bytes;
    }
    // UTF-16 with its byte-order mark.
    auto wide =
        ParseDeclared(Utf16Le(RssWithTitle(R"(<?xml version="1.0" encoding="UTF-16"?>)", "W")));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->title, "W");
    // None of these needed a temporary file.
    EXPECT_EQ(FilesIn(temp.path()), 0u);
}

TEST(ParserBody, BytesThatDoNotDecodeAreRepairedAndLeaveNoTemporaryFile) {
    TempDir temp;
    ScopedEnv tmpdir("TMPDIR", temp.str());
    // Declared UTF-8 but Latin-1 inside: the forgiving parser reads the stray byte.
    auto lying =
        ParseDeclared(RssWithTitle(R"(<?xml version="1.0" encoding="UTF-8"?>)", "Caf\xE9"));
    ASSERT_TRUE(lying);
    EXPECT_EQ(lying->title, kCafe);
    // An encoding nobody knows: still read, as far as it can be.
    auto unknown =
        ParseDeclared(RssWithTitle(R"(<?xml version="1.0" encoding="x-no-such-thing"?>)", "Plain"));
    ASSERT_TRUE(unknown);
    // Only a plain ASCII title is checked, since nothing here says how other bytes in an unknown
    // encoding should read.
    EXPECT_EQ(unknown->title, "Plain");
    EXPECT_EQ(FilesIn(temp.path()), 0u);
}

TEST(ParserBody, TextFromTheFetchIsUsedAsItIs) {
    // The fetch has already decoded the body: its text wins over the bytes.
    TBRFetchedDocument fetched =
        ParseFetchedBody("ignored bytes", RssWithTitle(R"(<?xml version="1.0"?>)", kCafe));
    // "ignored bytes" is not XML, so finding a parser at all shows that the text was used.
    ASSERT_TRUE(fetched.parser);
    EXPECT_EQ(fetched.parser->FormatCode(), ffRSS);
    TBRFeed feed;
    fetched.parser->Parse(fetched.root, feed, TBRParseOptions{0});
    EXPECT_EQ(feed.title, kCafe);
}

// Decoding bytes in memory must build the same document as the parser reading them from a file.
TEST(ParserBody, DeclaredEncodingPathMatchesReadingTheFile) {
    BRONTLE_NEED_CORPUS("feedparser/encoding");
    int compared = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(CorporaPath("feedparser/encoding"))) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        std::string fromFile, fromBytes, fileError, bytesError;
        // The file read and the byte decode each get their own try, so one throwing does not hide
        // the other's result.
        try {
            fromFile = TBRXmlDocument::FromLocation(path).Xml();
        } catch (const std::exception& e) {
            fileError = e.what();
        }
        try {
            fromBytes = ParseFetchedBody(test::ReadFile(entry.path()), "").document.Xml();
        } catch (const std::exception& e) {
            bytesError = e.what();
        }
        // When both throw, both strings are empty and compare equal. The next check then requires
        // that the two failed together.
        EXPECT_EQ(fromBytes, fromFile) << path;
        EXPECT_EQ(bytesError.empty(), fileError.empty())
            << path << ": " << bytesError << " / " << fileError;
        ++compared;
    }
    // More than 50 files compared shows the loop really ran over the corpus and did not pass on an
    // almost empty folder.
    EXPECT_GT(compared, 50);
}

TEST(ParserFactory, FirstEnabledClassThatCanParseWinsElseTheDefault) {
    // Accepts any root whose local name is "list" and takes the root's first child as its channel.
    struct TTakesList : TBRFeedParser {
        explicit TTakesList(int code) : code_(code) {}
        bool CanParse(const TBRXmlNode& root) const override { return HasLocalName(root, "list"); }
        void Prepare(const TBRXmlNode&) override {}
        TBRXmlNode FirstChannelNode(const TBRXmlNode& root) override { return root.FirstChild(); }
        bool IsItem(const TBRXmlNode&) const override { return false; }
        bool IsChannelNode(const TBRXmlNode& node) const override { return bool(node); }
        int FormatCode() const override { return code_; }
        int code_;
    };
    // Also accepts "list" but starts disabled, so it must be skipped even though it is registered
    // first.
    struct TDisabled : TTakesList {
        TDisabled() : TTakesList(1) { SetEnabled(false); }
    };
    // Registration order is disabled(1), 2, 3. The first enabled class that can parse gives 2, and
    // 3 is never reached.
    TBRFeedParserFactory factory;
    factory.Register([] { return std::make_unique<TDisabled>(); });
    factory.Register([] { return std::make_unique<TTakesList>(2); });
    factory.Register([] { return std::make_unique<TTakesList>(3); });
    TBRXmlDocument list = TBRXmlDocument::FromText("<list/>");
    TBRXmlDocument other = TBRXmlDocument::FromText("<other/>");

    auto a = factory.ParserFor(list.DocumentElement());
    auto b = factory.ParserFor(list.DocumentElement());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->FormatCode(), 2);
    EXPECT_NE(a.get(), b.get()); // a new instance for every document
    // Without a default, a root that no class accepts yields null.
    EXPECT_FALSE(factory.ParserFor(other.DocumentElement()));

    // Once a default is set, it answers for roots no class takes, as code 7 shows.
    factory.SetDefault([] { return std::make_unique<TTakesList>(7); });
    auto fallback = factory.ParserFor(other.DocumentElement());
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->FormatCode(), 7);
}

// Eight threads each make fifty lookups through FeedParserFactory(). Each thread starts at a
// different document, via (t + round) modulo the five, so the threads overlap on every format at
// once.
TEST(ParserFactory, BuiltInParsersServeManyThreadsAtOnce) {
    const std::pair<std::string, int> documents[] = {
        {R"(<rss version="2.0"><channel/></rss>)", ffRSS},
        {R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/>)", ffRDF},
        {R"(<feed version="0.3"/>)", ffAtom},
        {R"(<feed xmlns="http://www.w3.org/2005/Atom"/>)", ffAtom10},
        // Atom 0.3 is registered before Atom 1.0.
        {R"(<feed version="0.3" xmlns="http://www.w3.org/2005/Atom"/>)", ffAtom},
    };
    std::vector<std::thread> threads;
    // Wrong answers are counted in an atomic and checked after the joins, instead of asserting
    // inside the threads.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const auto& [text, format] = documents[(t + round) % std::size(documents)];
                TBRXmlDocument doc = TBRXmlDocument::FromText(text);
                auto parser = FeedParserFactory().ParserFor(doc.DocumentElement());
                if (!parser || parser->FormatCode() != format)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ParserPacing, TheSettingGivesThePauseAfterEachItem) {
    TempDir dir;
    TBROptions settings((dir / "brontle.ini").string());
    // A fresh settings file gives 50.
    EXPECT_EQ(ParseOptionsFromSettings(settings).pacingMilliseconds, 50);
    settings.SetPacingMilliseconds(0);
    EXPECT_EQ(ParseOptionsFromSettings(settings).pacingMilliseconds, 0);
    settings.SetPacingMilliseconds(-3);
    // A negative setting is read as zero.
    EXPECT_EQ(ParseOptionsFromSettings(settings).pacingMilliseconds, 0);
    settings.SetPacingMilliseconds(25);
    const TBRParseOptions options = ParseOptionsFromSettings(settings);
    EXPECT_EQ(options.pacingMilliseconds, 25);

    // Four items pause four times (a lower bound only: a busy machine may take longer).
    const std::string body =
        R"(<rss version="2.0"><channel><item/><item/><item/><item/></channel></rss>)";
    const auto start = std::chrono::steady_clock::now();
    auto feed = ParseFeedBody(body, body, options);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->items.size(), 4u);
    // Four items times 25 ms gives the 100 ms lower bound.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));

    // On a refresh thread the pause is the thread's own: told to stop, the parse ends at the
    // first item's pause instead of sleeping through the others.
    std::vector<int> pauses;
    // While this object lives, each item's pause goes to the callback with its length instead of
    // sleeping. Returning true asks the parse to stop.
    TScopedItemPause stopping([&](int milliseconds) {
        pauses.push_back(milliseconds);
        return true;
    });
    // The stop comes out as ERefreshAborted after the first item's pause, so the callback ran
    // once, with 25.
    EXPECT_THROW(ParseFeedBody(body, body, options), ERefreshAborted);
    EXPECT_EQ(pauses, std::vector<int>{25});
}

} // namespace
} // namespace brontle
