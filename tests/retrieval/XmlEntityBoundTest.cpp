// Documents whose entity references stand for far more text than they hold: refused whole, by
// every way a document is loaded, with a message that says why; documents that use entities
// moderately still load with their text expanded.
#include "retrieval/BROpml.h"
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlEntityBound.h"
#include "store/StoreFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace brontle {
namespace {

using test::TempDir;
using test::WriteFile;

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// An RSS document with the given internal subset and channel title (as written).
std::string Rss(const std::string& subset, const std::string& title,
                const std::string& titleAttribute = "") {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [" + subset +
           "]>\n<rss version=\"2.0\"><channel><title" +
           (titleAttribute.empty() ? "" : " a=\"" + titleAttribute + "\"") + ">" + title +
           "</title></channel></rss>\n";
}

std::string Entity(const std::string& name, const std::string& value) {
    return "<!ENTITY " + name + " \"" + value + "\">";
}

bool IsExpansionRefusal(const std::string& message) {
    return message.rfind("Problem parsing XML: entity references would expand the document past ",
                         0) == 0;
}

struct HostileCase {
    const char* name;
    std::string text;
};

std::vector<HostileCase> HostileDocuments() {
    const std::string big = Entity("e", std::string(100000, 'A'));
    return {
        // The shape of the report: one 100 KB entity used thousands of times in an element.
        {"flat in content", Rss(big, Repeat("&e;", 2000))},
        // The same in an attribute value (an outline's title in a subscription list).
        {"flat in an attribute", Rss(big, "t", Repeat("&e;", 2000))},
        // Each reference small, but through a second entity that uses the first ten times.
        {"nested", Rss(Entity("e1", std::string(10000, 'B')) + Entity("e2", Repeat("&e1;", 10)),
                       Repeat("&e2;", 50))},
    };
}

TEST(XmlEntityBoundTest, DocumentsThatExpandFarBeyondTheirSizeAreRefusedWhole) {
    using Loader = std::function<TBRXmlDocument(const std::string&)>;
    const std::vector<std::pair<const char*, Loader>> loaders = {
        {"FromText", [](const std::string& t) { return TBRXmlDocument::FromText(t); }},
        {"FromBytes", [](const std::string& t) { return TBRXmlDocument::FromBytes(t); }},
    };
    for (const HostileCase& c : HostileDocuments()) {
        for (const auto& [loaderName, load] : loaders) {
            SCOPED_TRACE(std::string(c.name) + " / " + loaderName);
            try {
                TBRXmlDocument doc = load(c.text);
                ADD_FAILURE() << "loaded, root text of "
                              << (doc.DocumentElement() ? doc.DocumentElement().Text().size() : 0)
                              << " bytes";
            } catch (const ECreateXmlDocumentError& e) {
                // Refused outright: the forgiving parser must not turn it into a document.
                EXPECT_TRUE(IsExpansionRefusal(e.what())) << e.what();
            }
        }
    }
}

TEST(XmlEntityBoundTest, RepairedDocumentsNeverExpandTheirDeclaredEntities) {
    // Not well-formed (an unclosed element in the title), so the forgiving parser reads it: it
    // drops the document type, and the references stay as the text they were written as.
    const std::string broken =
        Rss(Entity("e", std::string(100000, 'A')), Repeat("&e;", 2000) + "<b>bold");
    for (const bool asBytes : {false, true}) {
        SCOPED_TRACE(asBytes ? "FromBytes" : "FromText");
        TBRXmlDocument doc =
            asBytes ? TBRXmlDocument::FromBytes(broken) : TBRXmlDocument::FromText(broken);
        const std::string title = doc.SelectSingleNode("/rss/channel/title").Text();
        EXPECT_LE(doc.DocumentElement().Text().size(), broken.size());
        EXPECT_EQ(title.substr(0, 6), "&e;&e;");
    }
}

TEST(XmlEntityBoundTest, ModerateUseLoadsExpandedUpToTheBoundExactly) {
    // A small document may stand for 1 MiB of text: 1024 references to a 1 KiB entity reach it
    // exactly; one byte more is refused.
    const std::string kib = Entity("k", std::string(1024, 'k'));
    const std::string atLimit = Rss(kib + Entity("one", "1"), Repeat("&k;", 1024));
    const std::string pastLimit = Rss(kib + Entity("one", "1"), Repeat("&k;", 1024) + "&one;");
    ASSERT_LT(atLimit.size() * 10, std::size_t{1} << 20);

    TBRXmlDocument doc = TBRXmlDocument::FromText(atLimit);
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/title").Text(), std::string(1 << 20, 'k'));
    try {
        TBRXmlDocument::FromText(pastLimit);
        ADD_FAILURE() << "one byte past the bound loaded";
    } catch (const ECreateXmlDocumentError& e) {
        EXPECT_EQ(std::string(e.what()), "Problem parsing XML: entity references would expand the "
                                         "document past 1048576 bytes of text");
    }

    // A large document may stand for ten times its size, and never more than 50 MiB.
    EXPECT_EQ(EntityExpansionLimit(0), std::size_t{1} << 20);
    EXPECT_EQ(EntityExpansionLimit(300000), 3000000u);
    EXPECT_EQ(EntityExpansionLimit(std::size_t{6} << 20), std::size_t{50} << 20);
    EXPECT_EQ(EntityExpansionLimit(SIZE_MAX), std::size_t{50} << 20);
}

TEST(XmlEntityBoundTest, FileLoadRecordsTheRefusalWithoutTheEntityRetry) {
    TempDir dir;
    const std::string path = (dir.path() / "feed.xml").string();
    WriteFile(path, HostileDocuments().front().text);
    TBRXmlDocument doc = TBRXmlDocument::FromUri("file://" + path);
    EXPECT_FALSE(doc.Loaded());
    EXPECT_FALSE(doc.DocumentElement());
    EXPECT_NE(doc.ParseErrorText().find("entity references would expand"), std::string::npos)
        << doc.ParseErrorText();
}

class OpmlEntityBoundTest : public test::StoreTest {};

TEST_F(OpmlEntityBoundTest, SubscriptionListWithAnExpandingTitleIsNotImported) {
    TempDir dir;
    const std::string path = (dir.path() / "list.opml").string();
    WriteFile(path,
              "<?xml version=\"1.0\"?>\n<!DOCTYPE opml [" + Entity("t", std::string(100000, 'T')) +
                  "]>\n<opml version=\"1.0\"><head/><body><outline text=\"" + Repeat("&t;", 3000) +
                  "\" type=\"rss\" xmlUrl=\"http://127.0.0.1:9/a.xml\"/></body></opml>\n");
    const int before = static_cast<int>(LoadTreeRows().size());
    TOpmlImportResult result = ImportOpmlFile(path, {});
    EXPECT_FALSE(result.imported);
    EXPECT_NE(result.error.find("entity references would expand"), std::string::npos)
        << result.error;
    EXPECT_EQ(static_cast<int>(LoadTreeRows().size()), before);
}

} // namespace
} // namespace brontle
