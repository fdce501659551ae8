// What the host accepts from the extension and the reader command line each request becomes.
#include "browserhost/BRHostRequest.h"
#include "common/BRBase64.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(HostRequestTest, SubscribeHandsOverWebAddresses) {
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"https://example.org/feed.xml", "https://example.org/feed.xml"},
        {"HTTP://example.org:8080/rss?id=3&x=y", "HTTP://example.org:8080/rss?id=3&x=y"},
        {"feed://example.org/rss", "http://example.org/rss"},
        {"feed:https://example.org/atom.xml", "https://example.org/atom.xml"},
    };
    for (const auto& c : cases) {
        const std::string request =
            std::string(R"j({"command":"subscribe","address":")j") + c.address + "\"}";
        EXPECT_EQ(ParseHostRequest(request), (TReaderCommand{"/s", c.expected})) << c.address;
    }
}

TEST(HostRequestTest, RefusesEverythingElseWithAReason) {
    // A 20-byte prefix plus 990 letters makes a 1010-byte address, which must hit the length
    // limit.
    const std::string longAddress = "https://example.org/" + std::string(990, 'a');
    // One byte over kMaxPageTitle, so the limit itself is tested and not only some longer value.
    const std::string longTitle(kMaxPageTitle + 1, 't');
    // A null error only requires that the request is refused; its message is not pinned.
    const struct {
        std::string request;
        const char* error;
    } cases[] = {
        {"", "The request is not JSON"},
        {"{\"command\":\"subscribe\"", "The request is not JSON"},
        {"[\"subscribe\"]", "The request must be a JSON object"},
        {"{}", "The request has no \"command\""},
        {R"j({"command":7})j", "\"command\" must be text"},
        {R"j({"command":"delete"})j", "Unknown command \"delete\""},
        {R"j({"command":"subscribe","address":["https://a.org/"]})j", "\"address\" must be text"},
        {R"j({"command":"subscribe","address":"javascript:alert(1)"})j",
         "Only http, https and feed addresses can be subscribed to"},
        {R"j({"command":"subscribe","address":"file:///etc/passwd"})j",
         "Only http, https and feed addresses can be subscribed to"},
        {R"j({"command":"subscribe","address":"data:text/xml,<rss/>"})j",
         "Only http, https and feed addresses can be subscribed to"},
        {R"j({"command":"subscribe","address":"feed:javascript:alert(1)"})j", nullptr},
        {R"j({"command":"subscribe","address":"https://a.org/x y"})j", nullptr},
        {R"j({"command":"subscribe","address":"example.org/rss"})j",
         "Only http, https and feed addresses can be subscribed to"},
        {R"j({"command":"subscribe","address":")j" + longAddress + "\"}",
         "The feed address is too long"},
        {R"j({"command":"subscribe","address":"https://a.org/","program":"/bin/sh"})j",
         "The request has an unknown member \"program\""},
        {R"j({"command":"weblogThis","page":"file:///home/me/notes.html","title":"x"})j",
         "Only http and https pages can be weblogged"},
        {R"j({"command":"weblogThis","page":"https://a.org/"})j", "The request has no \"title\""},
        {R"j({"command":"weblogThis","page":"https://a.org/","title":")j" + longTitle + "\"}",
         "The page title is too long"},
        {"{\"command\":\"weblogThis\",\"page\":\"https://a.org/\",\"title\":\"\xff\xfe\"}",
         "The request is not JSON"},
    };
    for (const auto& c : cases) {
        // Each case must throw EHostRequestError. Any other exception type escapes the catch and
        // fails the test, and a request that is accepted is reported by ADD_FAILURE.
        try {
            ParseHostRequest(c.request);
            ADD_FAILURE() << "accepted: " << c.request;
        } catch (const EHostRequestError& error) {
            if (c.error) {
                EXPECT_STREQ(error.what(), c.error) << c.request;
            }
        }
    }
}

// The "/w" argument is Base64 of a double-quoted HTML link. &, " and < > are escaped both in the
// href and in the link text.
TEST(HostRequestTest, WeblogThisIsAnEscapedLinkToThePageInBase64) {
    const TReaderCommand command = ParseHostRequest(
        R"j({"command":"weblogThis","page":"https://example.org/p?a=1&b=2","title":"Tom & \"Jerry\" <b>"})j");
    EXPECT_EQ(command.readerSwitch, "/w");
    EXPECT_EQ(Base64Decode(command.argument),
              "\"<a href=\"https://example.org/p?a=1&amp;b=2\">Tom &amp; &quot;Jerry&quot; "
              "&lt;b&gt;</a>\"");
}

// In the address, ' becomes &#39; and " becomes &quot;, so neither quote can close the href
// attribute early.
TEST(HostRequestTest, ThePageAddressCannotEndItsAttributeWithEitherQuote) {
    const TReaderCommand command = ParseHostRequest(
        R"j({"command":"weblogThis","page":"https://example.org/it's?q=\"x\"","title":"t"})j");
    EXPECT_EQ(Base64Decode(command.argument),
              "\"<a href=\"https://example.org/it&#39;s?q=&quot;x&quot;\">t</a>\"");
}

TEST(HostRequestTest, LongTitleIsShortenedAtACharacterSoTheReaderGetsItWhole) {
    // 800 copies of a two-byte character make a 1600-byte title, too long to be passed whole.
    std::string title;
    for (int i = 0; i < 800; ++i)
        title += "\xc3\xa9"; // é: two bytes each, never to be cut in half
    const TReaderCommand command = ParseHostRequest(
        R"j({"command":"weblogThis","page":"https://example.org/","title":")j" + title + "\"}");
    // The limit applies to the Base64 argument, not to the decoded link.
    EXPECT_LE(command.argument.size(), kMaxReaderArgument);
    const std::string text = Base64Decode(command.argument);
    const std::string head = "\"<a href=\"https://example.org/\">";
    ASSERT_EQ(text.substr(0, head.size()), head);
    ASSERT_EQ(text.substr(text.size() - 5), "</a>\"");
    // Cutting off the 30-byte head and the 5-byte "</a>\"" tail leaves the title text that was
    // kept.
    const std::string kept = text.substr(head.size(), text.size() - head.size() - 5);
    EXPECT_GT(kept.size(), 600u);
    // An even length proves no two-byte character was split. The check at the next line proves the
    // kept text is the title's start.
    EXPECT_EQ(kept.size() % 2, 0u);
    EXPECT_EQ(title.substr(0, kept.size()), kept);
}

TEST(HostRequestTest, PageAddressTooLongForTheReaderIsRefused) {
    const std::string page = "https://example.org/" + std::string(760, 'p');
    EXPECT_THROW(WeblogThisText(page, "t"), EHostRequestError);
}

} // namespace
} // namespace brontle
