// Files opened from the desktop: which arguments name one, what the file holds, and what the
// window does with a subscription list and with a feed.
#include "app/LocalFile.h"
#include "AppTestSupport.h"
#include "app/BRCommandLine.h"
#include "app/LocalFilePage.h"
#include "app/MainReaderForm.h"
#include "app/ReadingPane.h"
#include "common/BRUri.h"
#include "render/BRPageBuilder.h"
#include "store/BRFeedItems.h"

#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

namespace fs = std::filesystem;
using test::TReaderFixture;
using test::TRecordingServices;

// An RSS file with a self link to a web address, an escaped script ahead of the first story's
// body, an enclosure, and a second item whose link is relative; the classification, size-limit,
// rendering and window tests all use it.
const char* const kRss = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom"><channel>
<title>Saved Channel</title><link>https://example.org/</link>
<atom:link rel="self" href="https://example.org/rss.xml"/>
<item><title>First story</title><link>https://example.org/1</link>
<description>&lt;script&gt;alert('owned')&lt;/script&gt;&lt;p&gt;Body of the first story&lt;/p&gt;</description>
<enclosure url="https://example.org/a.mp3" length="10" type="audio/mpeg"/></item>
<item><title>Second story</title><link>relative/2</link></item>
</channel></rss>)";

// An Atom file whose self link is a file address, so classifying it must give an empty self
// address even though the kind is still Feed.
const char* const kAtom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>Atom file</title>
<link rel="self" href="file:///home/me/atom.xml"/><id>urn:x</id><updated>2024-01-01T00:00:00Z</updated>
<entry><title>Entry</title><id>urn:e</id><updated>2024-01-01T00:00:00Z</updated></entry></feed>)";

// An RDF file; its channel's rdf:about is the self address the classification test expects.
const char* const kRdf = R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
<channel rdf:about="http://example.net/index.rdf"><title>RDF</title><link>http://example.net/</link></channel>
<item rdf:about="http://example.net/1"><title>One</title><link>http://example.net/1</link></item>
</rdf:RDF>)";

// An OPML list with a single outline; the import test counts Feed rows with exactly that outline's
// xmlUrl.
const char* const kOpml = R"(<?xml version="1.0"?>
<opml version="1.1"><head><title>Mine</title></head><body>
<outline text="Local news" xmlUrl="https://news.example.org/feed.xml"/>
</body></opml>)";

// Fixture that gives each test its own database and folder tree; each file a test writes goes
// under that tree's root, so tests do not share files.
class LocalFileTest : public ::testing::Test {
protected:
    // Writes `text` under the fixture root and returns the full path, which the tests pass as an
    // argument or read back.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = db.folders().root() / name;
        test::WriteFile(path, text);
        return path.string();
    }
    // The window takes ownership of the services, so `services` is a raw pointer that is only
    // valid while the returned window lives.
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TRecordingServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        return window;
    }
    // Reads a rendered page as UTF-16: the first two bytes are skipped as a header, and the rest
    // is halved into code units, so an odd trailing byte is dropped.
    static QString pageText(const QString& file) {
        QFile page(file);
        EXPECT_TRUE(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }

    TReaderFixture db;
    TRecordingServices* services = nullptr;
};

// Each argument first goes through LocalPathOfArgument; only a local path is then read, and the
// reading must agree on kind, self address, error text and parsed feed.
TEST_F(LocalFileTest, ArgumentsAndContentsAreClassified) {
    const std::string rss = write("saved feed.xml", kRss);
    const std::string folder = (db.folders().root() / "a folder").string();
    fs::create_directories(folder);
    struct Case {
        std::string argument;
        // The expected kind is also whether a local path is expected at all.
        std::optional<TLocalFileKind> kind; // nothing: not a local file at all
        std::string selfAddress;
    };
    // Plain paths and file URLs both resolve; relative paths and web or feed: addresses yield no
    // local path; a folder, a missing file, non-feed JSON, HTML, text and an OPML without a body
    // each get a non-usable kind.
    const std::vector<Case> cases = {
        {rss, TLocalFileKind::Feed, "https://example.org/rss.xml"},
        {PathToFileUrl(rss), TLocalFileKind::Feed, "https://example.org/rss.xml"},
        // A self link that is not a web address is no address to subscribe to.
        {write("atom.xml", kAtom), TLocalFileKind::Feed, ""},
        {write("index.rdf", kRdf), TLocalFileKind::Feed, "http://example.net/index.rdf"},
        {write("list.opml", kOpml), TLocalFileKind::Opml, ""},
        {write("feed.json",
               R"({"version":"https://jsonfeed.org/version/1.1","title":"J",)"
               R"("feed_url":"https://example.org/feed.json","items":[{"id":"1","title":"x"}]})"),
         TLocalFileKind::Feed, "https://example.org/feed.json"},
        {write("local.json", R"({"version":"https://jsonfeed.org/version/1","items":[],)"
                             R"("feed_url":"file:///etc/feed.json"})"),
         TLocalFileKind::Feed, ""},
        {write("data.json", R"({"name":"no feed"})"), TLocalFileKind::Unsupported, ""},
        {write("notes.txt", "just some words"), TLocalFileKind::Unsupported, ""},
        {write("page.html", "<html><body><p>hi</p></body></html>"), TLocalFileKind::Unsupported,
         ""},
        {write("broken.opml", "<opml><head/></opml>"), TLocalFileKind::Unsupported, ""},
        {folder, TLocalFileKind::NotAFile, ""},
        {rss + ".missing", TLocalFileKind::Missing, ""},
        {"relative/feed.xml", std::nullopt, ""},
        {"https://example.org/rss.xml", std::nullopt, ""},
        {"feed://example.org/rss.xml", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::optional<std::string> path = LocalPathOfArgument(c.argument);
        // A local path must come back exactly for the cases that expect a kind; otherwise the
        // reading below would run on the wrong inputs.
        ASSERT_EQ(path.has_value(), c.kind.has_value());
        if (!path)
            continue;
        const TLocalFile file = ReadLocalFile(*path);
        EXPECT_EQ(file.kind, *c.kind);
        EXPECT_EQ(file.selfAddress, c.selfAddress);
        const bool usable = file.kind == TLocalFileKind::Feed || file.kind == TLocalFileKind::Opml;
        // The rule checked for every case: the error text is empty exactly when the kind is Feed
        // or Opml.
        EXPECT_EQ(file.error.empty(), usable) << file.error;
        // Only a Feed carries a parsed feed; Opml and every failure kind leave it null.
        EXPECT_EQ(file.feed != nullptr, file.kind == TLocalFileKind::Feed);
    }
}

// The second argument is a byte limit that is inclusive: the file's exact size reads as a Feed,
// and one byte less makes it TooLarge without parsing.
TEST_F(LocalFileTest, FileAboveTheLimitIsNotRead) {
    const std::string rss = write("big.xml", kRss);
    EXPECT_EQ(ReadLocalFile(rss, std::string(kRss).size() - 1).kind, TLocalFileKind::TooLarge);
    EXPECT_EQ(ReadLocalFile(rss, std::string(kRss).size()).kind, TLocalFileKind::Feed);
}

TEST_F(LocalFileTest, CommandLineHandsOverLocalFilesAsPaths) {
    const std::string opml = write("list.opml", kOpml);
    // One slash, kMaxHandOffArgument x's and ".xml" make the path five characters longer than the
    // hand-off limit.
    const std::string longPath = "/" + std::string(kMaxHandOffArgument, 'x') + ".xml";
    struct Case {
        std::vector<std::string> arguments;
        THandOff expected;
    };
    // A default THandOff means nothing is handed over; "/s" with a file URL yields a decoded local
    // path, and a bare existing path is treated like "/s".
    const std::vector<Case> cases = {
        {{"/s", "file:///home/me/my%20feed.xml"},
         {TCommandCode::Subscribe, "/home/me/my feed.xml"}},
        {{opml}, {TCommandCode::Subscribe, opml}},
        {{PathToFileUrl(opml)}, {TCommandCode::Subscribe, opml}},
        // Without the switch a path that is not there is an unknown switch ("/S").
        {{"/home/me/gone.opml"}, {}},
        {{"/s", "https://example.org/rss"}, {TCommandCode::Subscribe, "https://example.org/rss"}},
        {{"notes.txt"}, {}},
        // Cut, the path would name another file.
        {{"/s", longPath}, {}},
        {{longPath}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(ClassifyCommandLine(c.arguments), c.expected);
    }
}

// Rendering a local feed has to strip the escaped script while keeping the body text, the title
// and the enclosure address.
TEST_F(LocalFileTest, FeedPageGoesThroughTheItemDefences) {
    TLocalFile file = ReadLocalFile(write("saved.xml", kRss));
    ASSERT_EQ(file.kind, TLocalFileKind::Feed);
    // The relative link could only point into the disk: it is dropped, not shown.
    ASSERT_EQ(file.feed->items.size(), 2u);
    EXPECT_EQ(file.feed->items[1]->permalink, "");

    // Pages are written into a folder under the fixture root; Render returns the written file's
    // path, or an empty string when there is nothing to render.
    TLocalFeedPages pages((db.folders().root() / "temp").string());
    TBRPageSettings settings;
    settings.currentStyle = "Classic";
    const std::string page = pages.Render(*file.feed, settings);
    ASSERT_FALSE(page.empty());
    const QString text = pageText(QString::fromStdString(page));
    EXPECT_TRUE(text.contains("First story"));
    EXPECT_TRUE(text.contains("Body of the first story"));
    EXPECT_TRUE(text.contains("https://example.org/a.mp3"));
    EXPECT_FALSE(text.contains("alert('owned')"));
    // The next page gets a new name, so the browser does not show a cached one.
    EXPECT_NE(pages.Render(*file.feed, settings), page);

    // A feed with no items renders nothing and returns an empty path.
    TBRFeed empty;
    EXPECT_EQ(pages.Render(empty, settings), "");
}

// The OPML hand-off asks one question naming the file in quotes; "no" imports nothing, while "yes"
// adds the outline's feed once and queues one fetch, without opening the New Feed dialog or
// showing messages.
TEST_F(LocalFileTest, OpmlFileOffersTheImportAndImportsOnYes) {
    const std::string opml = write("list.opml", kOpml);
    auto w = makeWindow();
    const std::string countSql =
        "SELECT COUNT(*) FROM Feed WHERE Uri = 'https://news.example.org/feed.xml'";

    // Each hand-off consumes the next answer from this list.
    services->answers = {false};
    w->receiveHandOff(ClassifyCommandLine({"/s", PathToFileUrl(opml)}));
    ASSERT_EQ(services->questions.size(), 1);
    EXPECT_TRUE(services->questions[0].contains("\"list.opml\""));
    EXPECT_EQ(db.scalar(countSql), 0);

    services->answers = {true};
    w->receiveHandOff(ClassifyCommandLine({opml}));
    EXPECT_EQ(db.scalar(countSql), 1);
    EXPECT_EQ(services->queued.size(), 1u);
    EXPECT_TRUE(services->subscribed.isEmpty());
    EXPECT_TRUE(services->messages.isEmpty()) << services->messages.join('\n').toStdString();
}

// A feed file is rendered into a page under a "local" folder in the reading pane, and "yes" sends
// only its self address to the New Feed dialog; the Feed table must keep its row count.
TEST_F(LocalFileTest, FeedFileIsShownAndItsWebAddressOffered) {
    const std::string rss = write("saved.xml", kRss);
    auto w = makeWindow();
    const long long feedsBefore = db.scalar("SELECT COUNT(*) FROM Feed");

    services->answers = {true};
    w->receiveHandOff({TCommandCode::Subscribe, rss});
    const QString page = w->readingPane()->lastPageFile();
    EXPECT_TRUE(page.contains("/local/")) << page.toStdString();
    EXPECT_TRUE(pageText(page).contains("Second story"));
    // Only the web address goes to the New Feed dialog; the file itself is never subscribed.
    EXPECT_EQ(services->subscribed, QStringList{"https://example.org/rss.xml"});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed"), feedsBefore);

    // Anything else only says why, and changes nothing.
    const std::string notes = write("notes.txt", "plain words");
    w->receiveHandOff({TCommandCode::Subscribe, notes});
    w->receiveHandOff({TCommandCode::Subscribe, notes + ".gone"});
    ASSERT_EQ(services->messages.size(), 2);
    EXPECT_TRUE(services->messages[0].contains("neither a feed nor a subscription list"));
    EXPECT_TRUE(services->messages[1].contains("does not exist"));
    // The failed hand-offs must leave the reading pane on the page shown earlier.
    EXPECT_EQ(w->readingPane()->lastPageFile(), page);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed"), feedsBefore);
}

} // namespace
} // namespace brontle
