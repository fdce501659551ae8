// TBRXmlDocument: construction paths, namespace set-up, XPath and the typed getters.
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace brontle {
namespace {

using test::FixturePath;
using test::TempDir;
using test::WriteFile;

// Shared input: the dc prefix is declared on the root so dc:creator queries resolve, and the two
// items differ in title and creator.
const char* kRss = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"
     xmlns:content="http://purl.org/rss/1.0/modules/content/">
  <channel>
    <title>Example</title>
    <item><title>One</title><dc:creator>Ann</dc:creator><count>12</count></item>
    <item><title>Two</title><dc:creator>Bob</dc:creator><count>12a</count></item>
  </channel>
</rss>)";

TEST(XmlDocumentTest, FromTextParsesAndSelects) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(kRss);
    ASSERT_TRUE(doc.DocumentElement());
    EXPECT_EQ(doc.DocumentElement().Name(), "rss");
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/title").Text(), "Example");
    // Resolves because the document's prefixed declarations are registered for XPath when it
    // loads.
    TBRXmlNodeList creators = doc.SelectNodes("//item/dc:creator");
    ASSERT_EQ(creators.size(), 2u);
    EXPECT_EQ(creators[0].Text(), "Ann");
    EXPECT_EQ(creators[1].Name(), "dc:creator");
    EXPECT_EQ(creators[1].LocalName(), "creator");
    EXPECT_EQ(creators[1].Prefix(), "dc");
    EXPECT_EQ(creators[1].NamespaceUri(), "http://purl.org/dc/elements/1.1/");
    // Encoding declarations inside text are ignored: the text is UTF-8 already.
    TBRXmlDocument latin = TBRXmlDocument::FromText(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xC3\xA9</a>");
    // The text is taken as UTF-8 whatever the declaration says, so the two bytes stay one
    // character instead of being read as two Latin-1 ones.
    EXPECT_EQ(latin.DocumentElement().Text(), "caf\xC3\xA9");
}

TEST(XmlDocumentTest, NamespacePrefixesFirstDeclarationWins) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        R"(<r xmlns="urn:default" xmlns:dc="urn:first"><a xmlns:dc="urn:second" xmlns:x = "urn:x">)"
        R"(<dc:b>in second</dc:b></a><dc:b xmlns:dc="urn:first">in first</dc:b></r>)");
    // Only prefixed declarations are collected, each prefix once with its first binding;
    // urn:second is dropped, the spaces around x's equals sign disappear, and each entry ends with
    // a space.
    EXPECT_EQ(doc.NamespaceDeclarations(), "xmlns:dc=\"urn:first\" xmlns:x=\"urn:x\" ");
    // dc means the first binding everywhere in queries.
    TBRXmlNodeList nodes = doc.SelectNodes("//dc:b");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Text(), "in first");
    // The default namespace is not registered, so an unprefixed step does not see its elements.
    EXPECT_TRUE(doc.SelectNodes("/r").empty());
}

// SelectSingleNode turns every failure into an empty node; SelectNodes raises EXmlError for bad
// syntax, an unknown prefix, or an expression such as count() that is not a node set.
TEST(XmlDocumentTest, SelectSingleNodeAbsorbsErrorsSelectNodesRaises) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(kRss);
    EXPECT_FALSE(doc.SelectSingleNode("//item["));     // syntax error
    EXPECT_FALSE(doc.SelectSingleNode("//nope:item")); // unknown prefix
    EXPECT_FALSE(doc.SelectSingleNode("//missing"));
    EXPECT_THROW(doc.SelectNodes("//item["), EXmlError);
    EXPECT_THROW(doc.SelectNodes("//nope:item"), EXmlError);
    EXPECT_THROW(doc.SelectNodes("count(//item)"), EXmlError);
    // No match is not an error: an empty list.
    EXPECT_TRUE(doc.SelectNodes("//missing").empty());
}

TEST(XmlDocumentTest, TypedGetters) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(R"(<r>
        <i>12</i><neg> -7 </neg><bad>12a</bad><big>99999999999</big><empty/>
        <t1>TRUE</t1><t2>false</t2><t3>0</t3><t4>2.5</t4><t5>yes</t5>
        <d1>2005-03-04T10:20:30</d1><d2>0001-01-01T00:00:00.0000000+11:00</d2>
        <d3>123</d3><d4>2005-02-30</d4><d5>20050304</d5></r>)");
    // 5 is a marker: only a successful call may overwrite it.
    int n = 5;
    EXPECT_TRUE(doc.GetInteger("/r/i", n));
    EXPECT_EQ(n, 12);
    // Surrounding spaces are accepted.
    EXPECT_TRUE(doc.GetInteger("/r/neg", n));
    EXPECT_EQ(n, -7);
    // Each failure leaves the output untouched: trailing letters, 99999999999 past int range, an
    // empty element and a missing path.
    for (const char* path : {"/r/bad", "/r/big", "/r/empty", "/r/missing"}) {
        n = 42;
        EXPECT_FALSE(doc.GetInteger(path, n)) << path;
        EXPECT_EQ(n, 42) << path;
    }

    struct BoolCase {
        const char* path;
        bool ok;
        bool value;
    };
    // Case is ignored for the words, numbers are accepted with zero false and 2.5 true, and yes is
    // refused.
    for (const BoolCase& c :
         {BoolCase{"/r/t1", true, true}, BoolCase{"/r/t2", true, false},
          BoolCase{"/r/t3", true, false}, BoolCase{"/r/t4", true, true},
          BoolCase{"/r/t5", false, false}, BoolCase{"/r/missing", false, false}}) {
        // Starts opposite to the expected value, so a success that never wrote the output is
        // caught.
        bool b = !c.value;
        EXPECT_EQ(doc.GetBoolean(c.path, b), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(b, c.value) << c.path;
        }
    }

    std::string text = "old";
    EXPECT_TRUE(doc.GetText("/r/i", text));
    EXPECT_EQ(text, "12");
    // Unlike GetInteger, a failed GetText clears the output instead of leaving old.
    EXPECT_FALSE(doc.GetText("/r/missing", text));
    EXPECT_EQ(text, "");

    double date = 0;
    ASSERT_TRUE(doc.GetDateTime("/r/d1", date));
    // 4 March 2005 is day 38415; 10:20:30 is 37230 seconds into it.
    EXPECT_NEAR(date, 38415 + 37230.0 / 86400, 1e-9);
    // Refused: year 1 with a time zone offset, a bare number, 30 February and a missing path.
    for (const char* path : {"/r/d2", "/r/d3", "/r/d4", "/r/missing"}) {
        double d = 7;
        EXPECT_FALSE(doc.GetDateTime(path, d)) << path;
    }
    // The compact date without separators is accepted as midnight, so the value is exactly day
    // 38415 with no fraction.
    ASSERT_TRUE(doc.GetDateTime("/r/d5", date));
    EXPECT_DOUBLE_EQ(date, 38415);
}

TEST(XmlDocumentTest, WellFormedTextIsParsedDirectlyNotRepaired) {
    // An internal entity stays an entity reference, and the DOCTYPE stays: the forgiving
    // parser would have dropped both.
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        "<!DOCTYPE r [<!ENTITY who \"World\">]><r>Hello &who;<!--note--></r>");
    TBRXmlNode root = doc.DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.Text(), "Hello World");
    // Children: 0 is the text Hello, 1 the entity reference and 2 the comment; Text still expands
    // the reference to World.
    EXPECT_EQ(root.ChildNodes().at(1).Type(), TBRXmlNodeType::EntityReference);
    EXPECT_EQ(root.ChildNodes().at(2).Type(), TBRXmlNodeType::Comment);
    EXPECT_NE(doc.Xml().find("<!DOCTYPE r"), std::string::npos);
}

TEST(XmlDocumentTest, UnparseableTextRaisesWithReason) {
    // An empty string, text without markup, a lone bracket and a declaration with no root element.
    for (const char* text : {"", "just words", "<", "<?xml version=\"1.0\"?>"}) {
        try {
            TBRXmlDocument::FromText(text);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const ECreateXmlDocumentError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Problem parsing XML: ", 0), 0u) << e.what();
            // Something must follow the prefix, so the reason is never empty.
            EXPECT_GT(std::string(e.what()).size(), std::string("Problem parsing XML: ").size());
        }
    }
}

TEST(XmlDocumentTest, ReloadFromTextReplacesTheDocument) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(kRss);
    TBRXmlNode oldTitle = doc.SelectSingleNode("/rss/channel/title");
    // A successful reload rebuilds the namespace list from the new text, dropping dc and content.
    EXPECT_TRUE(doc.ReloadFromText("<a xmlns:p=\"urn:p\"><p:b>x</p:b></a>"));
    EXPECT_EQ(doc.SelectSingleNode("/a/p:b").Text(), "x");
    EXPECT_EQ(doc.NamespaceDeclarations(), "xmlns:p=\"urn:p\" ");
    // A handle from before the reload still reads its own, old tree.
    EXPECT_EQ(oldTitle.Text(), "Example");
    // A failed reload does not keep the previous tree: the root and the namespace list are both
    // emptied.
    EXPECT_FALSE(doc.ReloadFromText("<a><b></a>"));
    EXPECT_FALSE(doc.DocumentElement());
    EXPECT_EQ(doc.NamespaceDeclarations(), "");
}

TEST(XmlDocumentTest, StripRootPrefix) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" )"
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
        R"(xsi:schemaLocation="rdf  http://example.com/rdf.xsd">)"
        R"(<rdf:Seq><rdf:li rdf:resource="x"/><rdf:li>two</rdf:li></rdf:Seq></rdf:RDF>)");
    // The root's prefix is removed from element names only (rdf:li becomes li) while attributes
    // such as rdf:resource keep it, and the schemaLocation pair rdf plus URL becomes
    // noNamespaceSchemaLocation holding just the URL.
    doc.StripRootPrefix();
    const std::string xml = doc.Xml();
    EXPECT_NE(xml.find("<li rdf:resource=\"x\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<li>two</li>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("</RDF>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("xsi:noNamespaceSchemaLocation=\"http://example.com/rdf.xsd\""),
              std::string::npos)
        << xml;
    EXPECT_EQ(doc.DocumentElement().Name(), "RDF");
    // After stripping, unprefixed steps find both li elements.
    EXPECT_EQ(doc.SelectNodes("/RDF/Seq/li").size(), 2u);

    // Without a prefix on the root nothing changes.
    TBRXmlDocument plain = TBRXmlDocument::FromText("<a xmlns:p=\"urn:p\"><p:b/></a>");
    const std::string before = plain.Xml();
    plain.StripRootPrefix();
    EXPECT_EQ(plain.Xml(), before);
}

TEST(XmlDocumentTest, FromNodeCopiesAndFromDocumentShares) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(kRss);
    TBRXmlNode item = doc.SelectSingleNode("//item");
    TBRXmlDocument single = TBRXmlDocument::FromNode(item);
    ASSERT_TRUE(single.DocumentElement());
    EXPECT_EQ(single.DocumentElement().Name(), "item");
    // No namespaces are registered for the copy, so only unprefixed paths work in it.
    EXPECT_EQ(single.Namespaces().size(), 0u); // no namespace set-up
    EXPECT_TRUE(single.SelectSingleNode("/item/title"));
    // A copy: changing it leaves the source alone.
    single.SelectSingleNode("/item/title").SetText("Changed");
    // The source item's title still reads One after the copy was changed.
    EXPECT_EQ(item.FirstChildElement().Text(), "One");

    // FromDocument hands back the document owning the node, so the root is the same and its
    // registered prefixes work.
    TBRXmlDocument shared = TBRXmlDocument::FromDocument(item);
    EXPECT_EQ(shared.DocumentElement(), doc.DocumentElement());
    EXPECT_EQ(shared.SelectNodes("//dc:creator").size(), 2u); // the prefixes come along
}

TEST(XmlDocumentTest, BuildingADocument) {
    TBRXmlDocument doc = TBRXmlDocument::FromText("<feed></feed>");
    TBRXmlNode item = AddChildElement(doc.DocumentElement(), "item", "");
    AddChildElement(item, "title", "A < B & \"C\"");
    AddChildElement(item, "empty", "");
    TBRXmlNode attr = SetAttribute(item, "id", "7 & 8");
    EXPECT_EQ(attr.Value(), "7 & 8");
    // Serialising escapes less-than and ampersand in text and ampersand in the attribute, keeps
    // double quotes in text as they are, and writes an element with empty text as self-closing.
    EXPECT_EQ(doc.DocumentElement().Xml(),
              "<feed><item id=\"7 &amp; 8\"><title>A &lt; B &amp; \"C\"</title><empty/></item>"
              "</feed>");
    EXPECT_EQ(doc.SelectSingleNode("/feed/item/title").Text(), "A < B & \"C\"");
    // Setting an existing attribute replaces its value instead of adding a second one, so the
    // count stays 1.
    SetAttribute(item, "id", "9");
    EXPECT_EQ(item.AttributeValue("id"), "9");
    EXPECT_EQ(item.Attributes().size(), 1u);
}

TEST(XmlDocumentTest, NodesOutliveTheirDocumentObject) {
    TBRXmlNode title;
    {
        TBRXmlDocument doc = TBRXmlDocument::FromText(kRss);
        title = doc.SelectSingleNode("//item/title");
    }
    // The node handle keeps its tree alive after the document object is gone.
    EXPECT_EQ(title.Text(), "One");
    EXPECT_EQ(title.Parent().Name(), "item");
}

TEST(XmlDocumentTest, CloneUnlinkAndAppendKeepHandlesValid) {
    TBRXmlDocument doc = TBRXmlDocument::FromText("<r><a>1</a><b>2</b></r>");
    TBRXmlNode a = doc.SelectSingleNode("/r/a");
    // A deep clone starts with no parent.
    TBRXmlNode copy = a.CloneNode(true);
    EXPECT_FALSE(copy.Parent());
    a.Unlink();
    EXPECT_FALSE(a.Parent());
    EXPECT_EQ(doc.DocumentElement().Xml(), "<r><b>2</b></r>");
    // Appending the detached clone puts it after b.
    doc.DocumentElement().AppendChild(copy);
    EXPECT_EQ(doc.DocumentElement().Xml(), "<r><b>2</b><a>1</a></r>");
    // A node of another document is copied in.
    TBRXmlDocument other = TBRXmlDocument::FromText("<x>3</x>");
    TBRXmlNode appended = doc.DocumentElement().AppendChild(other.DocumentElement());
    EXPECT_EQ(appended.Name(), "x");
    // A node from another document is copied in, so the source root stays attached to its own
    // document.
    EXPECT_EQ(other.DocumentElement().Parent().Type(), TBRXmlNodeType::Document);
    EXPECT_EQ(doc.DocumentElement().Xml(), "<r><b>2</b><a>1</a><x>3</x></r>");
    // Appending a node to itself raises EXmlError.
    EXPECT_THROW(a.AppendChild(a), EXmlError);
    // The unlinked node is still readable until the document goes.
    EXPECT_EQ(a.Text(), "1");
}

TEST(XmlDocumentTest, FromLocationHonoursDeclaredEncoding) {
    TempDir dir;
    const auto path = dir / "latin1.xml";
    // Byte E9 is one Latin-1 character; reading the declared encoding turns it into the two UTF-8
    // bytes C3 A9 checked below.
    WriteFile(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>");
    TBRXmlDocument doc = TBRXmlDocument::FromLocation(path.string());
    EXPECT_EQ(doc.DocumentElement().Text(), "caf\xC3\xA9");
    TBRXmlDocument viaAddress = TBRXmlDocument::FromLocation("file://" + path.string());
    EXPECT_EQ(viaAddress.DocumentElement().Text(), "caf\xC3\xA9");
    EXPECT_THROW(TBRXmlDocument::FromLocation((dir / "missing.xml").string()),
                 ECreateXmlDocumentError);
}

TEST(XmlDocumentTest, FromBytesReadsTheDeclaredEncodingLikeAFile) {
    TempDir dir;
    // The UTF-16 case is built with an explicit length of 16 because it holds zero bytes, which a
    // plain string literal would stop at.
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", "caf\xC3\xA9"},
        {"<?xml version='1.0' encoding='windows-1252'?><a>\x93q\x94</a>",
         "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {std::string("\xFF\xFE<\0a\0>\0w\0<\0/\0a\0>\0", 16), "w"},
        {"\xEF\xBB\xBF<a>caf\xC3\xA9</a>", "caf\xC3\xA9"},
        // Broken markup in a declared encoding: the forgiving parser reads it in that encoding.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9 & co</b></a>",
         "caf\xC3\xA9 & co"},
    };
    for (const auto& [bytes, text] : cases) {
        TBRXmlDocument doc = TBRXmlDocument::FromBytes(bytes);
        ASSERT_TRUE(doc.DocumentElement()) << bytes;
        EXPECT_EQ(doc.DocumentElement().Text(), text) << bytes;
        // The same bytes written to a file must serialise identically through FromLocation, so the
        // two paths decode alike.
        WriteFile(dir / "same.xml", bytes);
        EXPECT_EQ(doc.Xml(), TBRXmlDocument::FromLocation((dir / "same.xml").string()).Xml())
            << bytes;
    }
    // The namespace set-up runs.
    TBRXmlDocument rss = TBRXmlDocument::FromBytes(
        "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Ann</dc:creator></rss>");
    EXPECT_EQ(rss.SelectSingleNode("//dc:creator").Text(), "Ann");
    // Empty input and text without markup still raise.
    EXPECT_THROW(TBRXmlDocument::FromBytes(""), ECreateXmlDocumentError);
    EXPECT_THROW(TBRXmlDocument::FromBytes("just words"), ECreateXmlDocumentError);
}

TEST(XmlDocumentTest, FromUriLocalFile) {
    TempDir dir;
    // The directory name holds a space, so the path must survive inside a file URI.
    const auto good = dir / "sub dir" / "good.xml";
    std::filesystem::create_directories(good.parent_path());
    WriteFile(good, "<opml><body><outline text=\"a\"/></body></opml>");
    TBRXmlDocument doc = TBRXmlDocument::FromUri("file:///" + good.string());
    // FromUri reports failure through Loaded and ParseErrorText rather than raising.
    EXPECT_TRUE(doc.Loaded());
    EXPECT_EQ(doc.ParseErrorText(), "");
    EXPECT_EQ(doc.SelectNodes("/opml/body/outline").size(), 1u);
    // The backslash form some callers build works the same.
    TBRXmlDocument backslashed = TBRXmlDocument::FromUri("file:\\\\\\" + good.string());
    EXPECT_TRUE(backslashed.Loaded());
    EXPECT_EQ(backslashed.SelectNodes("/opml/body/outline").size(), 1u);

    const auto bad = dir / "bad.xml";
    WriteFile(bad, "<a><b></a>");
    TBRXmlDocument broken = TBRXmlDocument::FromUri("file:///" + bad.string());
    // A broken file gets no repaired tree here: no root and an error text.
    EXPECT_FALSE(broken.Loaded());
    EXPECT_NE(broken.ParseErrorText(), "");
    EXPECT_FALSE(broken.DocumentElement());

    // A missing file is reported the same way, with a non-empty error.
    TBRXmlDocument missing = TBRXmlDocument::FromUri("file:///" + (dir / "none.xml").string());
    EXPECT_FALSE(missing.Loaded());
    EXPECT_NE(missing.ParseErrorText(), "");
}

TEST(XmlDocumentTest, FromUriRetriesWithXhtmlEntities) {
    const auto fixture = FixturePath("xml/xhtml-entities.html");
    TBRXmlDocument doc = TBRXmlDocument::FromUri("file://" + fixture.string());
    // The first parse fails and the retry with XHTML entities builds the tree, but Loaded stays
    // false with no error text, so DocumentElement, not Loaded, tells that a tree exists.
    EXPECT_FALSE(doc.Loaded());
    EXPECT_EQ(doc.ParseErrorText(), "");
    ASSERT_TRUE(doc.DocumentElement());
    EXPECT_EQ(doc.DocumentElement().Name(), "html");
    // no-break space, e acute, euro sign, em dash
    EXPECT_EQ(doc.SelectSingleNode("/html/body/p").Text(),
              "a\xC2\xA0"
              "caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x94 ok");
}

TEST(XmlDocumentTest, ExternalDoctypeWithHtmlEntitiesKeepsTheCharacters) {
    // A DTD we never read declares the entities; the text must still carry the characters.
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
        "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">"
        "<rss version=\"0.91\"><channel><title>Caf&eacute;&nbsp;&bogus;</title></channel></rss>");
    // Known HTML entity names become their characters while the unknown bogus reference stays as
    // literal text.
    EXPECT_EQ(doc.SelectSingleNode("//title").Text(), "Caf\xC3\xA9\xC2\xA0&bogus;");
}

TEST(XmlDocumentTest, SeveralThreadsLoadAndQueryAtOnce) {
    // Each thread has its own documents, well-formed and broken ones; errors of one parse
    // must never show up in another's result.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                // Odd rounds send broken text through the forgiving parser, whose creator text
                // carries extra words after the id, so only a prefix is checked.
                const bool broken = (i % 2) == 1;
                const std::string text = "<rss xmlns:dc=\"urn:dc\"><channel><item><dc:creator>" +
                                         id +
                                         (broken ? " & <b>open</dc:creator>" : "</dc:creator>") +
                                         "</item><item><title>x</title></item></channel></rss>";
                try {
                    TBRXmlDocument doc = TBRXmlDocument::FromText(text);
                    std::string creator;
                    if (!doc.GetText("//dc:creator", creator) || creator.rfind(id, 0) != 0 ||
                        doc.SelectNodes("//item").size() != 2)
                        ++wrong;
                } catch (const std::exception&) {
                    ++wrong;
                }
                // Text without markup must raise ECreateXmlDocumentError and nothing else; success
                // or any other exception counts as wrong.
                try {
                    TBRXmlDocument::FromText("no markup at all");
                    ++wrong;
                } catch (const ECreateXmlDocumentError&) {
                } catch (const std::exception&) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // One count over all 4 threads and 200 rounds each, so any cross-talk between parses shows as
    // a non-zero total.
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace brontle
