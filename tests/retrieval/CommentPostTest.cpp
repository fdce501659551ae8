// Comments sent to a real HTTP server on 127.0.0.1 that records what arrived, and the commenter
// remembered per feed in a real database.
#include "retrieval/BRCommentPost.h"

#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

// Every built document must start with this declaration, and every expected document here ends
// with "</item>\n".
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The Dublin Core namespace is declared on the creator element itself, so each expected document
// repeats this exact opening tag.
const std::string kCreatorOpen = "<dc:creator xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";

// The proxy is bypassed so requests reach the local server. The short timeouts make a stalled
// transfer fail the test within seconds instead of hanging it.
THttpOptions Direct() {
    THttpOptions options;
    options.proxyOption = kProxyDirect;
    options.connectTimeoutMs = 5000;
    options.feedTransferTimeoutSeconds = 10;
    return options;
}

TEST(CommentDocumentTest, ElementsInOrderEscapedAndNeverLeftOut) {
    struct Case {
        const char* what;
        TCommentFields fields;
        std::string expected;
    };
    const Case cases[] = {
        {"all fields",
         {"Ann", "ann@example.org", "http://ann.example.org/", "Nice", "Good post."},
         kDeclaration + "<item>" + kCreatorOpen +
             "Ann</dc:creator><author>ann@example.org</author><title>Nice</title>"
             "<link>http://ann.example.org/</link><description>Good post.</description></item>\n"},
        {"empty fields are still sent",
         {"Ann", "", "", "", "Text only"},
         kDeclaration + "<item>" + kCreatorOpen +
             "Ann</dc:creator><author/><title/><link/><description>Text only</description>"
             "</item>\n"},
        {"markup in the fields is text, not markup",
         {"</dc:creator><x>", "a&b", "http://e.org/?a=1&b=2", "<b>bold</b>", "1 < 2 & \"q\""},
         kDeclaration + "<item>" + kCreatorOpen +
             "&lt;/dc:creator&gt;&lt;x&gt;</dc:creator><author>a&amp;b</author>"
             "<title>&lt;b&gt;bold&lt;/b&gt;</title><link>http://e.org/?a=1&amp;b=2</link>"
             "<description>1 &lt; 2 &amp; \"q\"</description></item>\n"},
        {"non-ASCII name stays UTF-8",
         {"J\xC3\xBCrgen M\xC3\xB8ller \xE6\x9D\x8E", "", "", "", ""},
         kDeclaration + "<item>" + kCreatorOpen +
             "J\xC3\xBCrgen M\xC3\xB8ller \xE6\x9D\x8E</dc:creator><author/><title/><link/>"
             "<description/></item>\n"},
    };
    // Each case's label is streamed with a failure, so the failing case is named.
    for (const Case& c : cases)
        EXPECT_EQ(BuildCommentDocument(c.fields), c.expected) << c.what;
}

// The handler only has to answer. The test checks what the server recorded as arriving.
TEST(CommentPostTest, PostsTheDocumentAsXmlToTheCommentAddress) {
    LocalHttpServer server;
    server.Post("/comments/12", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<ok/>", "text/xml");
    });
    // The name holds non-ASCII bytes and the text holds an ampersand, so one request covers both
    // UTF-8 and escaping.
    TCommentFields comment{"M\xC3\xB6we", "gull@example.org", "", "", "Kraa & kraa"};
    PostComment(server.Url("/comments/12"), comment, Direct());
    auto request = server.LastRequest("/comments/12");
    EXPECT_EQ(request.method, "POST");
    // The character set must travel as a parameter of Content-Type.
    EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
    // The character set is no content coding: a server would try to undo it.
    EXPECT_FALSE(request.HasHeader("Content-Encoding"));
    // A byte-for-byte match means PostComment sends the built document and nothing more.
    EXPECT_EQ(request.body, BuildCommentDocument(comment));
    // The UTF-8 bytes of the name arrive unconverted inside the creator element.
    EXPECT_NE(request.body.find(kCreatorOpen + "M\xC3\xB6we</dc:creator>"), std::string::npos);
}

TEST(CommentPostTest, FailuresAreErrorsWithTheUsersTextAndUnsafeAddressesAreNeverAsked) {
    LocalHttpServer server;
    server.Post("/closed", [](const httplib::Request&, httplib::Response& res) {
        res.status = 403;
        res.set_content("comments closed", "text/plain");
    });
    server.Post("/broken",
                [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    const TCommentFields comment{"Ann", "", "", "", "Hello"};
    // Only ECommentPostError is caught, so any other exception type escapes and fails the test. No
    // exception at all yields the marker "(no error)".
    auto messageOf = [&](const std::string& address) {
        try {
            PostComment(address, comment, Direct());
        } catch (const ECommentPostError& error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(messageOf(server.Url("/closed")), "Forbidden (403)");
    EXPECT_EQ(messageOf(server.Url("/broken")), "Server error (500)");
    // No handler is registered for /missing, so the local server itself answers 404.
    EXPECT_EQ(messageOf(server.Url("/missing")), "Not found (404)");
    // The count is taken before the rejected addresses are tried. The check after the loop proves
    // none of them reached the server.
    const std::size_t asked = server.RequestCount();
    // The empty string is included, so an empty address must be rejected with the same wording.
    for (const std::string address :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", ""}) {
        EXPECT_NE(messageOf(address).find("not a web address"), std::string::npos) << address;
    }
    EXPECT_EQ(server.RequestCount(), asked);

    // Nobody listening: the transfer's own text.
    int closedPort = 0;
    {
        // This server is destroyed at the end of the block, leaving its port with nobody
        // listening.
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    std::string refused = messageOf("http://127.0.0.1:" + std::to_string(closedPort) + "/c");
    // Only a non-empty message is required, because the wording comes from the transfer layer.
    EXPECT_NE(refused, "(no error)");
    EXPECT_FALSE(refused.empty());
}

// The folders_ member is built with the fixture, before SetUp runs. So the isolated folders are in
// place when the options are recreated and the database is opened.
class CommentAuthorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    // Inserts a minimal item row with status 0 for the given feed. It returns the new row id, read
    // from the same shared connection that did the insert.
    int AddItem(int feedId) {
        SharedConnection()
            .Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus) VALUES (:F, 't', 0)")
            .Bind("F", feedId)
            .Execute();
        return static_cast<int>(SharedConnection().LastInsertId());
    }

    IsolatedUserFolders folders_;
};

TEST_F(CommentAuthorTest, RememberedPerFeedAndNothingWithoutAnItem) {
    TAddNodeOptions options;
    auto first = AddNode("http://a.example.org/feed", ntFeed, "", "", "", options);
    auto second = AddNode("http://b.example.org/feed", ntFeed, "", "", "", options);
    ASSERT_TRUE(first && second);
    // Two items in the first feed and one in the second show that the author is stored per feed,
    // not per item.
    int itemA1 = AddItem(first->id), itemA2 = AddItem(first->id), itemB = AddItem(second->id);

    // A feed with nothing remembered still reports the item's feed id, with all text fields empty.
    TCommentAuthor fresh = LoadCommentAuthor(itemA1);
    EXPECT_EQ(fresh.feedId, first->id);
    EXPECT_TRUE(fresh.name.empty() && fresh.email.empty() && fresh.url.empty());

    // The apostrophe in the name checks that the stored text survives quoting.
    RememberCommentAuthor({first->id, "Ann O'Neil", "ann@example.org", "http://ann.example/"});
    TCommentAuthor again = LoadCommentAuthor(itemA2);
    EXPECT_EQ(again.feedId, first->id);
    EXPECT_EQ(again.name, "Ann O'Neil");
    EXPECT_EQ(again.email, "ann@example.org");
    EXPECT_EQ(again.url, "http://ann.example/");
    EXPECT_TRUE(LoadCommentAuthor(itemB).name.empty()) << "another feed remembers its own";

    // An id without an item: feed -1, and remembering for it changes nothing.
    EXPECT_EQ(LoadCommentAuthor(999999).feedId, -1);
    // A feed id of -1 must not create or update any row.
    RememberCommentAuthor({-1, "Nobody", "", ""});
    // value_or(-1) makes a failed query fail the check instead of passing as 0.
    EXPECT_EQ(SharedConnection()
                  .QueryInt("SELECT COUNT(*) FROM Feed WHERE CommentAuthor = 'Nobody'")
                  .value_or(-1),
              0);
}

} // namespace
} // namespace brontle::test
