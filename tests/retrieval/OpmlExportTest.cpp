// Exporting the tree as a subscription list: the exact document, which nodes go in, replacing an
// existing file, and the way back in (import → export → import keeps names, nesting and order).
#include "retrieval/BROpml.h"
#include "retrieval/BRXmlDocument.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <vector>

using namespace brontle;
using namespace brontle::test;

namespace {

// Fixture for export tests on a real store; the Feed helper fills every column the export writes,
// so the expected documents can be spelled out in full.
class OpmlExportTest : public StoreTest {
protected:
    int Feed(const std::string& address, int parent, const std::string& title = "",
             const std::string& userTitle = "") {
        const int id = Add(address, parent);
        Db().Prepare("UPDATE Feed SET Title = :T, UserEditedTitle = :U, HomePage = :H, "
                     "Description = :D WHERE Id = :Id")
            .Bind("T", title.empty() ? address : title)
            .Bind("U", userTitle)
            .Bind("H", address + "/home")
            .Bind("D", "About " + (title.empty() ? address : title))
            .Bind("Id", id)
            .Execute();
        return id;
    }
    // Exports with the default connection and time; the counts are discarded because only the text
    // matters here.
    std::string Export() {
        TOpmlExportResult counts;
        return BuildOpmlExport(counts);
    }
    // Node lines of the subtree under a node: depth, type, display title and address.
    std::string Dump(int rootId) {
        std::ostringstream out;
        // Stays -1 until the root row is met, so rows before it are skipped; the first later row
        // at the root's depth or shallower ends the subtree. This works because each node's
        // descendants follow it directly in the loaded rows.
        int rootDepth = -1;
        for (const auto& row : LoadTreeRows()) {
            if (row.id == rootId) {
                rootDepth = row.depth;
                continue;
            }
            if (rootDepth < 0)
                continue;
            if (row.depth <= rootDepth)
                break;
            // Children of the root get no indent, and each deeper level adds two spaces: with the
            // root at depth 1, a row at depth 3 is indented by (3 - 1 - 1) * 2 = 2 spaces.
            out << std::string(static_cast<size_t>(row.depth - rootDepth - 1) * 2, ' ')
                << NodeTypeCode(row.type) << ' ' << row.DisplayTitle();
            if (row.type == ntFeed)
                out << " <" << row.uri << ">";
            out << '\n';
        }
        return out.str();
    }
};

TEST_F(OpmlExportTest, WritesTheDocumentExactly) {
    const int feeds = IdOfType(ntFeeds);
    // A folder name holding &, ", < and >, to check that all four are escaped in both text and
    // title.
    const int folder = Add("News & \"Views\" <1>", feeds, ntFolder);
    Feed("http://127.0.0.1:9/a.xml?x=1&y=2", folder, "A & B");
    // The user-edited title wins in text and title, while the description still comes from Title
    // ("About Atom title").
    Feed("http://127.0.0.1:9/atom.xml", feeds, "Atom title", "Renamed by me");
    // Deleted feeds stay out; what "Items" holds is written under "Exported Feeds", nested as it
    // is, and the nodes after a folder there are its siblings, not its children.
    const int gone = Feed("http://127.0.0.1:9/gone.xml", feeds, "Gone");
    // The assertion makes sure the feed really went to Deleted Items and was not removed outright,
    // so its absence from the document below proves that deleted feeds are filtered out.
    ASSERT_EQ(DeleteNodes({gone}, nullptr)[0].action, TDeleteAction::MovedToDeletedItems);
    const int items = IdOfType(ntItems);
    const int kept = Add("Kept", items, ntFolder);
    Feed("http://127.0.0.1:9/kept.xml", kept, "Kept feed");
    Feed("http://127.0.0.1:9/loose.xml", items, "Loose");
    // A search folder is not a subscription, so the expected document never mentions it.
    Add("search text", IdOfType(ntSearchFolders), ntSearchFolder);

    TOpmlExportResult counts;
    // A fixed creation time makes the dateCreated element predictable, so the whole text can be
    // compared byte for byte.
    const std::string text = BuildOpmlExport(counts, SharedConnection(), 1780387509);
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<opml version=\"2.0\">\n"
        "  <head>\n"
        "    <title>Brontle Reader subscriptions</title>\n"
        "    <dateCreated>Tue, 02 Jun 2026 08:05:09 GMT</dateCreated>\n"
        "    <docs>http://opml.org/spec2.opml</docs>\n"
        "  </head>\n"
        "  <body>\n"
        "    <outline text=\"Exported Feeds\" title=\"Exported Feeds\">\n"
        "      <outline text=\"News &amp; &quot;Views&quot; &lt;1&gt;\" "
        "title=\"News &amp; &quot;Views&quot; &lt;1&gt;\">\n"
        "        <outline type=\"rss\" text=\"A &amp; B\" title=\"A &amp; B\" "
        "xmlUrl=\"http://127.0.0.1:9/a.xml?x=1&amp;y=2\" "
        "htmlUrl=\"http://127.0.0.1:9/a.xml?x=1&amp;y=2/home\" "
        "description=\"About A &amp; B\"/>\n"
        "      </outline>\n"
        "      <outline type=\"rss\" text=\"Renamed by me\" title=\"Renamed by me\" "
        "xmlUrl=\"http://127.0.0.1:9/atom.xml\" htmlUrl=\"http://127.0.0.1:9/atom.xml/home\" "
        "description=\"About Atom title\"/>\n"
        "      <outline text=\"Kept\" title=\"Kept\">\n"
        "        <outline type=\"rss\" text=\"Kept feed\" title=\"Kept feed\" "
        "xmlUrl=\"http://127.0.0.1:9/kept.xml\" htmlUrl=\"http://127.0.0.1:9/kept.xml/home\" "
        "description=\"About Kept feed\"/>\n"
        "      </outline>\n"
        "      <outline type=\"rss\" text=\"Loose\" title=\"Loose\" "
        "xmlUrl=\"http://127.0.0.1:9/loose.xml\" htmlUrl=\"http://127.0.0.1:9/loose.xml/home\" "
        "description=\"About Loose\"/>\n"
        "    </outline>\n"
        "  </body>\n"
        "</opml>\n");
    // Four feeds: a.xml, atom.xml, kept.xml and loose.xml, with gone.xml left out. Two folders:
    // News and Kept. The "Exported Feeds" wrapper is not counted.
    EXPECT_EQ(counts.feedsWritten, 4);
    EXPECT_EQ(counts.foldersWritten, 2);
}

// The rules of OPML 2.0 an export must keep, checked on the parsed file: each broken rule is one
// line of the result.
std::vector<std::string> Opml2Violations(const std::string& text) {
    // Each broken rule adds one line, in the order the checks run, so a test can compare the whole
    // list.
    std::vector<std::string> broken;
    TBRXmlDocument document = TBRXmlDocument::FromText(text);
    const TBRXmlNode root = document.DocumentElement();
    // Nothing else can be checked without an opml root, so this returns a single line rather than
    // adding to the list.
    if (root.Name() != "opml" || !root.NamespaceUri().empty())
        return {"the root is not <opml>"};
    if (root.Attribute("version") != "2.0")
        broken.push_back("<opml> has no version=\"2.0\"");
    const TBRXmlNodeList parts = root.ChildElements();
    // The head and body checks below index parts[0] and parts[1], so a wrong shape stops the check
    // here.
    if (parts.size() != 2 || parts[0].Name() != "head" || parts[1].Name() != "body")
        return {"<opml> does not hold one <head> and then one <body>"};
    // The head's own elements; anything else must live in a namespace.
    const std::set<std::string> headElements = {
        "title",      "dateCreated",  "dateModified",   "ownerName",       "ownerEmail",
        "ownerId",    "docs",         "expansionState", "vertScrollState", "windowTop",
        "windowLeft", "windowBottom", "windowRight"};
    // Weekday, two-digit day, month, four-digit year, hh:mm:ss, then GMT or a signed four-digit
    // offset.
    const std::regex rfc822(R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{2} )"
                            R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} )"
                            R"(\d{2}:\d{2}:\d{2} (GMT|[+-]\d{4})$)");
    bool titled = false;
    for (const TBRXmlNode& element : parts[0].ChildElements()) {
        const std::string name = element.Name();
        // Elements in a namespace are allowed extensions; only names with no namespace are checked
        // against the list.
        if (element.NamespaceUri().empty() && !headElements.count(name))
            broken.push_back("<head> holds <" + name + ">, which OPML 2.0 does not define");
        titled = titled || name == "title";
        if ((name == "dateCreated" || name == "dateModified") &&
            !std::regex_match(element.Text(), rfc822))
            broken.push_back("<" + name + "> is not an RFC 822 date: " + element.Text());
    }
    if (!titled)
        broken.push_back("<head> has no <title>");
    // Every outline in the document, at any depth, so nested ones are checked as well.
    const TBRXmlNodeList outlines = document.SelectNodes("//outline");
    if (parts[1].ChildElements().empty())
        broken.push_back("<body> holds no outline");
    for (const TBRXmlNode& element : parts[1].ChildElements())
        if (element.Name() != "outline")
            broken.push_back("<body> holds <" + element.Name() + ">");
    // For each outline: only outline children, a text attribute, type="rss" whenever xmlUrl is
    // present, and a non-empty xmlUrl whenever the type is rss.
    for (const TBRXmlNode& outline : outlines) {
        for (const TBRXmlNode& child : outline.ChildElements())
            if (child.Name() != "outline")
                broken.push_back("an outline holds <" + child.Name() + ">");
        if (!outline.HasAttribute("text"))
            broken.push_back("an outline has no text attribute");
        const bool feed = outline.HasAttribute("xmlUrl");
        if (feed && outline.Attribute("type") != "rss")
            broken.push_back("the feed " + outline.AttributeValue("xmlUrl") +
                             " is not of type=\"rss\"");
        if (outline.Attribute("type") == "rss" && outline.AttributeValue("xmlUrl").empty())
            broken.push_back("an outline of type=\"rss\" has no xmlUrl");
    }
    return broken;
}

TEST_F(OpmlExportTest, TheExportKeepsTheRulesOfOpml2) {
    // Even with no subscriptions the export must pass, because the wrapper outline keeps the body
    // from being empty.
    EXPECT_EQ(Opml2Violations(Export()), std::vector<std::string>{}) << "an empty tree";
    const int feeds = IdOfType(ntFeeds);
    const int folder = Add("Folder", feeds, ntFolder);
    Feed("http://127.0.0.1:9/a.xml", folder, "A");
    // An empty title makes the helper store the address as Title.
    Feed("http://127.0.0.1:9/b.xml", feeds, "", "");
    const std::string text = Export();
    EXPECT_EQ(Opml2Violations(text), std::vector<std::string>{}) << text;
    // The check itself notices what an older export did wrong.
    EXPECT_EQ(Opml2Violations("<opml><head><title>t</title><version>1</version></head>"
                              "<body><outline text=\"x\" xmlUrl=\"http://127.0.0.1:9/\"/></body>"
                              "</opml>"),
              (std::vector<std::string>{"<opml> has no version=\"2.0\"",
                                        "<head> holds <version>, which OPML 2.0 does not define",
                                        "the feed http://127.0.0.1:9/ is not of type=\"rss\""}));
    // Time zero is formatted in the RFC 822 shape the checker expects, with GMT as the zone.
    EXPECT_EQ(OpmlDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST_F(OpmlExportTest, AnEmptyTreeStillWritesTheFeedsOutline) {
    const std::string text = Export();
    // With no nodes, the wrapper is written self-closed, directly inside the body.
    EXPECT_NE(text.find("<body>\n    <outline text=\"Exported Feeds\" title=\"Exported Feeds\"/>\n"
                        "  </body>"),
              std::string::npos)
        << text;
}

TEST_F(OpmlExportTest, OddTitlesStillMakeAReadableFile) {
    // Control characters and broken UTF-8 from a feed's own title must not make the file
    // unreadable (XML 1.0 cannot carry them).
    const int feeds = IdOfType(ntFeeds);
    // A bell character, a tab, a newline, a lone lead byte \xC3 and a truncated three-byte
    // sequence \xE2\x82.
    Feed("http://127.0.0.1:9/odd.xml", feeds,
         std::string("Bell\x07 tab\t line\nend \xC3 \xE2\x82"));
    const std::string text = Export();
    ASSERT_NO_THROW(TBRXmlDocument::FromText(text));
    TBRXmlDocument document = TBRXmlDocument::FromText(text);
    std::string title;
    ASSERT_TRUE(document.GetText("/opml/body/outline/outline/@title", title));
    // The bell is dropped, while the tab and newline are kept. Each invalid byte becomes one
    // U+FFFD, so \xC3 yields one and \xE2\x82 yields two. The path reaches the feed directly under
    // the wrapper.
    EXPECT_EQ(title, "Bell tab\t line\nend \uFFFD \uFFFD\uFFFD");
}

TEST_F(OpmlExportTest, AsksBeforeReplacingAFile) {
    Feed("http://127.0.0.1:9/a.xml", IdOfType(ntFeeds), "A");
    TempDir temp;
    const auto file = temp / "Subscription.opml";
    const std::string path = file.string();

    int asked = 0;
    // The comma operator counts the call and still answers No; the count shows the callback is not
    // consulted when there is no file yet.
    auto first = ExportOpmlFile(path, [&](const std::string&) { return ++asked, false; });
    ASSERT_TRUE(first);
    EXPECT_EQ(asked, 0) << "nothing to replace yet";
    EXPECT_EQ(first->feedsWritten, 1);
    EXPECT_EQ(ReadFile(file), Export());

    WriteFile(file, "my own notes");
    std::string question;
    auto declined = ExportOpmlFile(path, [&](const std::string& q) {
        question = q;
        return false;
    });
    EXPECT_FALSE(declined);
    // The question names the full path and uses \r\n between its two sentences.
    EXPECT_EQ(question, path + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(ReadFile(file), "my own notes") << "No leaves the file untouched";

    auto replaced = ExportOpmlFile(path, [](const std::string&) { return true; });
    ASSERT_TRUE(replaced);
    // The same document, but for the time it was made.
    const std::regex created("<dateCreated>[^<]*</dateCreated>");
    // dateCreated is stripped from both sides, because the file and the fresh export may be made
    // at different moments.
    EXPECT_EQ(std::regex_replace(ReadFile(file), created, ""),
              std::regex_replace(Export(), created, ""));
    // No temporary files are left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(OpmlExportTest, AFileThatCannotBeWrittenRaises) {
    TempDir temp;
    // A missing parent directory and, below, a path that is a directory both throw EOpmlError
    // instead of returning an empty result.
    EXPECT_THROW(ExportOpmlFile((temp / "no-such-folder" / "x.opml").string()), EOpmlError);
    EXPECT_THROW(ExportOpmlFile(temp.str()), EOpmlError);
}

TEST_F(OpmlExportTest, ImportExportImportKeepsNamesNestingAndOrder) {
    const int feeds = IdOfType(ntFeeds);
    // Names with &, <, quotes and non-ASCII text test escaping and round-tripping; the folder Zeta
    // placed before the feed Alpha shows that order is kept, not sorted.
    const int news = Add("News & Politics", feeds, ntFolder);
    Feed("http://127.0.0.1:9/1.xml?a=1&b=2", news, "Ampersand & Co");
    const int world = Add("World <wide>", news, ntFolder);
    Feed("http://127.0.0.1:9/2.xml", world, "\"Quoted\" 'single'");
    Feed("http://127.0.0.1:9/3.xml", world, "Caf\u00e9 \u65e5\u672c");
    // An empty folder must survive as an outline without children.
    Add("Empty & alone", news, ntFolder);
    Feed("http://127.0.0.1:9/4.xml", news, "Z last in News");
    Feed("http://127.0.0.1:9/5.xml", feeds, "Top level", "My name");
    Add("Zeta", feeds, ntFolder);
    Feed("http://127.0.0.1:9/6.xml", feeds, "Alpha after Zeta");
    // Snapshot of the tree under Feeds, compared later with what the import rebuilds.
    const std::string original = Dump(feeds);

    TempDir temp;
    const std::string first = (temp / "first.opml").string();
    ASSERT_TRUE(ExportOpmlFile(first));

    // Into a fresh store: the list arrives as the folder "Exported Feeds" inside "Feeds".
    ShutdownDatabase();
    ScopedEnv otherData("BRONTLE_DATA_DIR", (temp / "other").string());
    RecreateOptions();
    OpenDatabase();
    TOpmlImportResult imported = ImportOpmlFile(first);
    ASSERT_TRUE(imported.imported) << imported.error;
    // Six feeds, and five folders: the wrapper, News & Politics, World <wide>, Empty & alone, and
    // Zeta.
    EXPECT_EQ(imported.feedsAdded, 6);
    EXPECT_EQ(imported.foldersAdded, 5); // "Exported Feeds" and the four folders
    const int otherFeeds = IdOfType(ntFeeds);
    auto rows = LoadTreeRows();
    auto exported = std::find_if(rows.begin(), rows.end(),
                                 [](const TBRTreeRow& r) { return r.title == "Exported Feeds"; });
    ASSERT_NE(exported, rows.end());
    // The imported wrapper holds the same subtree, line for line, as the original Feeds folder,
    // including the user-edited name.
    EXPECT_EQ(Dump(exported->id), original);
    // The first 17 characters are the wrapper's own line at the first level under Feeds.
    EXPECT_EQ(Dump(otherFeeds).substr(0, 17), "1 Exported Feeds\n");

    // And out again: the same outlines one level deeper.
    const std::string second = (temp / "second.opml").string();
    ASSERT_TRUE(ExportOpmlFile(second));
    TBRXmlDocument a = TBRXmlDocument::FromText(ReadFile(first));
    TBRXmlDocument b = TBRXmlDocument::FromText(ReadFile(second));
    // Collects title|xmlUrl for every descendant outline, in document order, so order and nesting
    // both affect the result.
    auto outlines = [](const TBRXmlNode& parent) {
        std::string names;
        for (const TBRXmlNode& o : parent.SelectNodes(".//outline"))
            names += o.AttributeValue("title") + "|" + o.AttributeValue("xmlUrl") + "\n";
        return names;
    };
    // The second export nests the imported wrapper inside a new one, so its contents sit one level
    // deeper than in the first file.
    EXPECT_EQ(outlines(a.SelectSingleNode("/opml/body/outline")),
              outlines(b.SelectSingleNode("/opml/body/outline/outline")));
    ShutdownDatabase();
}

} // namespace
