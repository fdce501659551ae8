// Addresses a feed supplies cannot leave the attribute they are written into. A feed served on
// 127.0.0.1 whose channel link, item link and enclosure address end their attribute and open a
// style sheet or a frame is refreshed into a real database, and its items are displayed with the
// Classic style of the build as the program does: the page holds no element that the template
// did not make outside the items' own bodies. The same addresses written straight into the
// store (as an older version or a sync could have kept them) show that the template engine holds
// on its own.
#include "RenderTestSupport.h"

#include "render/BRPageBuilder.h"
#include "retrieval/BRUpdater.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeedRefresh.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace brontle::test {
namespace {

namespace fs = std::filesystem;

// The three addresses as the feed means them, and as the XML of the feed writes them.
const std::string kHomePage =
    "https://a.example/home\"><style>@import'//evil.example/s.css'</style><b x=\"";
const std::string kPermalink =
    "https://a.example/post\"><style>@import'//evil.example/t.css'</style><b x=\"";
const std::string kEnclosure = "https://a.example/x\"><iframe/src=https://evil.example/>";

std::string InXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string HostileFeed() {
    std::string items;
    for (const char* n : {"one", "two"})
        items += std::string("<item><title>Item ") + n + "</title><link>" + InXml(kPermalink) + n +
                 "</link><guid isPermaLink=\"false\">" + n + "</guid><description>&lt;p&gt;BODY-" +
                 n + "&lt;/p&gt;</description>" + "<enclosure url=\"" + InXml(kEnclosure) + n +
                 "\" length=\"12\" type=\"audio/mpeg\"/></item>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
           "<title>Hostile</title><link>" +
           InXml(kHomePage) + "</link>" + items + "</channel></rss>";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Attribute(const xmlNode* element, const char* name) {
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// What the page's parsed tree shows outside the items' bodies: the elements that hold no page
// part ("style", "iframe", ...) and, for each link of the template, its attributes.
struct PageFindings {
    std::vector<std::string> foreignElements;
    std::vector<std::string> linkAttributes; // "name,name" per link, in page order
    std::vector<std::string> linkAddresses;
};

void Walk(const xmlNode* node, PageFindings& findings) {
    for (const xmlNode* child = node; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = Lower(reinterpret_cast<const char*>(child->name));
        const std::string className = Attribute(child, "class");
        // An item's own markup is the clean-up's business, not the template's.
        if (className == "item-body" || className == "comment-body")
            continue;
        static const std::set<std::string> foreign = {"style", "iframe", "object", "embed",
                                                      "frame", "base",   "form",   "b"};
        if (foreign.contains(name))
            findings.foreignElements.push_back(name);
        if (name == "a") {
            std::string names;
            for (const xmlAttr* a = child->properties; a; a = a->next)
                names += (names.empty() ? "" : ",") +
                         std::string(reinterpret_cast<const char*>(a->name));
            findings.linkAttributes.push_back(names);
            findings.linkAddresses.push_back(Attribute(child, "href"));
        }
        Walk(child->children, findings);
    }
}

PageFindings Inspect(const std::string& page) {
    PageFindings findings;
    htmlDocPtr document = htmlReadMemory(
        page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document == nullptr) {
        ADD_FAILURE() << "the page does not parse";
        return findings;
    }
    Walk(xmlDocGetRootElement(document), findings);
    xmlFreeDoc(document);
    return findings;
}

class HostileAddressPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        Options().SetPacingMilliseconds(0);
        Options().SetInt(OptionId::ProxyOption, 1); // straight to 127.0.0.1
        Options().SetRefreshComments(false);
        OpenDatabase({(folders_.dataDir() / "brontle.db").string(), {}, {}, false});
        InstallFeedRetrieval();
        InstallItemStore();
        fs::create_directories(folders_.root() / "temp");
    }
    void TearDown() override { ShutdownDatabase(); }

    // Subscribes to the hostile feed and refreshes it; returns the feed's id.
    int SubscribeAndRefresh() {
        server_.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(HostileFeed(), "application/rss+xml");
        });
        auto node = AddNode(server_.Url("/feed.xml"), ntFeed, "", "", "Hostile");
        TBRFeed feed;
        feed.id = node->id;
        EXPECT_TRUE(feed.Load());
        const TBRRefreshOutcome outcome = RefreshFeed(feed);
        EXPECT_EQ(outcome.newItems, 2) << outcome.errorMessage;
        EXPECT_TRUE(SaveRefreshedFeed(feed));
        return node->id;
    }

    std::vector<int> ItemIds(int feed) {
        std::vector<int> ids;
        auto query = SharedConnection().Prepare("SELECT Id FROM FeedItem WHERE FeedId = :feed "
                                                "ORDER BY Id");
        query.Bind("feed", feed);
        while (query.Step())
            ids.push_back(static_cast<int>(query.Int(0)));
        return ids;
    }

    std::string Show(const std::vector<int>& ids) {
        TBRPageBuilder pages((folders_.root() / "temp").string(),
                             (fs::path(BRONTLE_BUILD_APP_DIR) / "Styles").string());
        TBRPageSettings settings;
        settings.sort = TItemSort("PublishedDate", true);
        const auto page = pages.DisplayItems(ids, settings, SharedConnection());
        if (!page || !page->written) {
            ADD_FAILURE() << "no page was written";
            return {};
        }
        return ReadPageFile(page->pageFile);
    }

    // The page of each kind holds no element of the addresses, and each link only the
    // attributes the template gave it, its address whole.
    void ExpectOnlyTheTemplatesElements(const std::vector<int>& ids) {
        for (const std::vector<int>& shown :
             {std::vector<int>{ids[0]}, std::vector<int>{ids[0], ids[1]}}) {
            SCOPED_TRACE(shown.size() == 1 ? "item page" : "feed page");
            const std::string page = Show(shown);
            ASSERT_FALSE(page.empty());
            EXPECT_EQ(Lower(page).find("<style"), std::string::npos) << page;
            EXPECT_EQ(Lower(page).find("<iframe"), std::string::npos) << page;
            const PageFindings findings = Inspect(page);
            EXPECT_TRUE(findings.foreignElements.empty())
                << testing::PrintToString(findings.foreignElements);
            // Item page: feed link, item link, enclosure; feed page: feed title link, then item
            // link and enclosure per item.
            EXPECT_EQ(findings.linkAttributes.size(), 1 + 2 * shown.size());
            for (std::size_t i = 0; i < findings.linkAttributes.size(); ++i) {
                EXPECT_TRUE(findings.linkAttributes[i] == "href" ||
                            findings.linkAttributes[i] == "class,href")
                    << findings.linkAttributes[i];
                EXPECT_TRUE(findings.linkAddresses[i].starts_with("https://a.example/"))
                    << findings.linkAddresses[i];
            }
        }
    }

    IsolatedUserFolders folders_;
    LocalHttpServer server_;
};

TEST_F(HostileAddressPageTest, AddressesOfARefreshedFeedStayInTheirAttributes) {
    const int feed = SubscribeAndRefresh();
    const std::vector<int> ids = ItemIds(feed);
    ASSERT_EQ(ids.size(), 2u);

    // What the store keeps is a well-formed address.
    std::string home, permalink, enclosure;
    auto homeQuery = SharedConnection().Prepare("SELECT HomePage FROM Feed WHERE Id = :id");
    homeQuery.Bind("id", feed);
    ASSERT_TRUE(homeQuery.Step());
    home = homeQuery.Text(0);
    auto itemQuery = SharedConnection().Prepare(
        "SELECT i.Permalink, e.Url FROM FeedItem i JOIN Enclosure e ON e.FeedItemId = i.Id "
        "WHERE i.Id = :id");
    itemQuery.Bind("id", ids[0]);
    ASSERT_TRUE(itemQuery.Step());
    permalink = itemQuery.Text(0);
    enclosure = itemQuery.Text(1);
    EXPECT_EQ(home, "https://a.example/home%22%3E%3Cstyle%3E@import'//evil.example/s.css'"
                    "%3C/style%3E%3Cb%20x=%22");
    EXPECT_EQ(permalink, "https://a.example/post%22%3E%3Cstyle%3E@import'//evil.example/t.css'"
                         "%3C/style%3E%3Cb%20x=%22one");
    EXPECT_EQ(enclosure, "https://a.example/x%22%3E%3Ciframe/src=https://evil.example/%3Eone");

    ExpectOnlyTheTemplatesElements(ids);
}

TEST_F(HostileAddressPageTest, StoredAddressesThatEndTheirAttributeStayInIt) {
    const int feed = SubscribeAndRefresh();
    const std::vector<int> ids = ItemIds(feed);
    ASSERT_EQ(ids.size(), 2u);
    // The addresses as they came, past every check of the parser.
    SharedConnection()
        .Prepare("UPDATE Feed SET HomePage = :home WHERE Id = :id")
        .Bind("home", kHomePage)
        .Bind("id", feed)
        .Execute();
    SharedConnection()
        .Prepare("UPDATE FeedItem SET Permalink = :link WHERE FeedId = :id")
        .Bind("link", kPermalink)
        .Bind("id", feed)
        .Execute();
    SharedConnection()
        .Prepare("UPDATE Enclosure SET Url = :url WHERE FeedItemId IN "
                 "(SELECT Id FROM FeedItem WHERE FeedId = :id)")
        .Bind("url", kEnclosure)
        .Bind("id", feed)
        .Execute();

    ExpectOnlyTheTemplatesElements(ids);
    // The address reads back whole from its attribute.
    const PageFindings findings = Inspect(Show({ids[0]}));
    EXPECT_NE(std::find(findings.linkAddresses.begin(), findings.linkAddresses.end(), kHomePage),
              findings.linkAddresses.end());
    EXPECT_NE(std::find(findings.linkAddresses.begin(), findings.linkAddresses.end(), kEnclosure),
              findings.linkAddresses.end());
}

} // namespace
} // namespace brontle::test
