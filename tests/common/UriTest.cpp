#include "common/BRUri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brontle;

namespace {

struct Parts {
    const char* address;
    const char* protocol;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
    const char* document;
    const char* query;
    const char* fragment;
};

TEST(Uri, SplitsAnAddressIntoItsParts) {
    const std::vector<Parts> table = {
        {"http://joe:secret@example.com:8080/blog/2004/index.php?id=3&x=1#top", "http", "joe",
         "secret", "example.com", "8080", "/blog/2004/", "index.php", "?id=3&x=1", "top"},
        {"http://example.com", "http", "", "", "example.com", "", "", "", "", ""},
        {"https://example.com/", "https", "", "", "example.com", "", "/", "", "", ""},
        {"http://[::1]:631/admin", "http", "", "", "[::1]", "631", "/", "admin", "", ""},
        {"http://[2001:db8::7]/", "http", "", "", "[2001:db8::7]", "", "/", "", "", ""},
        {"file://C:/x.xml", "file", "", "", "C:", "", "/", "x.xml", "", ""},
        {"ftp://anon@host/pub/", "ftp", "anon", "", "host", "", "/pub/", "", "", ""},
        {"file:///C:/data/feed.xml", "file", "", "", "", "", "/C:/data/", "feed.xml", "", ""},
        {"mailto:joe@example.com", "mailto", "", "", "", "", "", "joe@example.com", "", ""},
        {"feed.xml?a=b", "", "", "", "", "", "", "feed.xml", "?a=b", ""},
        // A "/" inside the query or fragment is no part of the path.
        {"http://h/a/b?u=/c/d#e/f", "http", "", "", "h", "", "/a/", "b", "?u=/c/d", "e/f"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.address);
        TBRUri uri(row.address);
        EXPECT_EQ(uri.Protocol(), row.protocol);
        EXPECT_EQ(uri.Username(), row.user);
        EXPECT_EQ(uri.Password(), row.password);
        EXPECT_EQ(uri.Host(), row.host);
        EXPECT_EQ(uri.Port(), row.port);
        EXPECT_EQ(uri.Path(), row.path);
        EXPECT_EQ(uri.Document(), row.document);
        EXPECT_EQ(uri.Query(), row.query);
        EXPECT_EQ(uri.Fragment(), row.fragment);
        if (*row.protocol) {
            EXPECT_EQ(uri.FullUri(), row.address);
        }
    }
}

TEST(Uri, FullUriFlagsChooseUserInfoAndFragment) {
    TBRUri uri("http://joe:secret@example.com:8080/a/b.xml?q=1#frag");
    EXPECT_EQ(uri.FullUri(0), "http://example.com:8080/a/b.xml?q=1");
    EXPECT_EQ(uri.FullUri(UriUserInfo), "http://joe:secret@example.com:8080/a/b.xml?q=1");
    EXPECT_EQ(uri.FullUri(UriFragment), "http://example.com:8080/a/b.xml?q=1#frag");
    EXPECT_EQ(uri.FullUri(UriAll), "http://joe:secret@example.com:8080/a/b.xml?q=1#frag");
    EXPECT_EQ(uri.UriWithoutQuery(UriAll), "http://joe:secret@example.com:8080/a/b.xml#frag");
    EXPECT_EQ(uri.UriWithoutQuery(0), "http://example.com:8080/a/b.xml");
    // A user without a password gets no ":".
    EXPECT_EQ(TBRUri("http://joe@h/").FullUri(), "http://joe@h/");
}

TEST(Uri, RebuildingWithoutProtocolFails) {
    for (const char* address : {"", "/feed.xml", "feed.xml", "//host/x"}) {
        SCOPED_TRACE(address);
        TBRUri uri(address);
        EXPECT_THROW(
            {
                try {
                    uri.FullUri();
                } catch (const EUriError& e) {
                    EXPECT_STREQ(e.what(), "Protocol field is empty");
                    throw;
                }
            },
            EUriError);
        EXPECT_THROW(uri.UriWithoutQuery(), EUriError);
    }
    EXPECT_TRUE(TBRUri().IsEmpty());
    EXPECT_FALSE(TBRUri("x").IsEmpty());
}

TEST(Uri, SettersRebuildTheAddress) {
    TBRUri uri;
    uri.SetProtocol("https");
    uri.SetHost("example.org");
    uri.SetPath("/feeds/");
    uri.SetDocument("all.atom");
    uri.SetQuery("page=2");
    EXPECT_EQ(uri.FullUri(), "https://example.org/feeds/all.atom?page=2");
}

// RFC 3986, section 5.4: the normal and abnormal examples.
TEST(UriResolve, Rfc3986Examples) {
    const char* base = "http://a/b/c/d;p?q";
    const std::vector<std::pair<const char*, const char*>> table = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // abnormal
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, expected] : table) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(TBRUri(base, reference).FullUri(UriAll), expected);
        EXPECT_EQ(TBRUri(TBRUri::PreparedBase(base), reference).FullUri(UriAll), expected);
    }
}

TEST(UriResolve, PageLinksAsBrowsersCombineThem) {
    const std::vector<std::tuple<const char*, const char*, const char*>> table = {
        {"http://example.com/blog/", "/feed.xml", "http://example.com/feed.xml"},
        {"http://example.com/blog/", "feed.xml", "http://example.com/blog/feed.xml"},
        {"http://example.com", "feed.xml", "http://example.com/feed.xml"},
        {"http://example.com/blog/", "https://other.org/rss", "https://other.org/rss"},
        {"https://example.com/a/", "//cdn.example.com/f.xml", "https://cdn.example.com/f.xml"},
        // User name and password of the base survive, the base's fragment does not.
        {"http://u:p@h/a/b#x", "c", "http://u:p@h/a/c"},
        // Blanks around a link and line breaks inside it are dropped, as browsers do.
        {"http://h/a/", "  rss.xml\n", "http://h/a/rss.xml"},
        {"http://h/a/", "very/long\n/path.xml", "http://h/a/very/long/path.xml"},
        // Characters are not escaped.
        {"http://h/a/", "my feed.xml?q=ä", "http://h/a/my feed.xml?q=ä"},
        {"http://h/a/", "mailto:x@y", "mailto:x@y"},
        {"file:///home/u/page.html", "feed.xml", "file:///home/u/feed.xml"},
    };
    for (const auto& [base, reference, expected] : table) {
        SCOPED_TRACE(std::string(base) + " + " + reference);
        EXPECT_EQ(TBRUri(base, reference).FullUri(UriAll), expected);
        EXPECT_EQ(TBRUri(TBRUri::PreparedBase(base), reference).FullUri(UriAll), expected);
    }
}

TEST(UriResolve, LongAddressesResolveInFull) {
    // Addresses with long tracking queries are common; they must not come back empty.
    std::string query(600, 'x');
    std::string base = "http://example.com/" + std::string(300, 'p') + "/page.html";
    TBRUri uri(base, "feed.xml?t=" + query);
    EXPECT_EQ(uri.FullUri(),
              "http://example.com/" + std::string(300, 'p') + "/feed.xml?t=" + query);
}

TEST(UriResolve, FileAddressFixUps) {
    const std::vector<std::tuple<const char*, const char*, const char*>> table = {
        // A host-less "file://" gets its third slash.
        {"http://h/", "file://C:/data/feed.xml", "file:///C:/data/feed.xml"},
        {"http://h/", "file:///tmp/feed.xml", "file:///tmp/feed.xml"},
        // Two backslashes after "file://" name a server share.
        {"http://h/", "file://\\\\server\\share\\feed.xml", "file:\\\\server\\share\\feed.xml"},
        // Only a "file" address is fixed up, never an address that mentions one in its query.
        {"http://h/a/", "go?to=file://x/y", "http://h/a/go?to=file://x/y"},
    };
    for (const auto& [base, reference, expected] : table) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(TBRUri(base, reference).FullUri(UriAll), expected);
        EXPECT_EQ(TBRUri(TBRUri::PreparedBase(base), reference).FullUri(UriAll), expected);
    }
    EXPECT_EQ(TBRUri("http://h/", "file://\\\\server\\share\\feed.xml").LocalFileName(),
              "//server/share/feed.xml");
}

TEST(UriResolve, RelativeBaseFailsUnlessTheReferenceIsAbsolute) {
    EXPECT_THROW(TBRUri("page.html", "feed.xml"), EUriError);
    EXPECT_THROW(TBRUri("", "/feed.xml"), EUriError);
    EXPECT_EQ(TBRUri("", "http://h/feed.xml").FullUri(), "http://h/feed.xml");
}

TEST(UriParam, ReadsOneQueryParameter) {
    struct Row {
        const char* query;
        const char* name;
        bool found;
        const char* value;
    };
    const std::vector<Row> table = {
        {"http://h/?url=abc&x=1", "url", true, "abc"},
        {"http://h/?x=1&url=abc", "url", true, "abc"},
        {"http://h/?url=abc", "url", true, "abc"},
        // An empty value is empty, not the rest of the query.
        {"http://h/?url=&x=1", "url", true, ""},
        // Names compare whole and exactly: "xurl" is not "url", "." is no wildcard.
        {"http://h/?xurl=1&url=2", "url", true, "2"},
        {"http://h/?aXb=1", "a.b", false, "unchanged"},
        {"http://h/?URL=1", "url", false, "unchanged"},
        // The value runs to the next "&" and is not decoded.
        {"http://h/?url=http://x/?a=b&c=d", "url", true, "http://x/?a=b"},
        {"http://h/?url=a%20b", "url", true, "a%20b"},
        {"http://h/?url", "url", false, "unchanged"},
        {"http://h/", "url", false, "unchanged"},
        {"http://h/#url=1", "url", false, "unchanged"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.query) + " " + row.name);
        std::string value = "unchanged";
        EXPECT_EQ(TBRUri(row.query).GetParam(row.name, value), row.found);
        EXPECT_EQ(value, row.value);
    }
}

TEST(FileUrl, MapsFileAddressesToPosixPaths) {
    const std::vector<std::pair<const char*, const char*>> table = {
        {"file:///home/u/feed.xml", "/home/u/feed.xml"},
        {"file:////home/u/feed.xml", "/home/u/feed.xml"},
        {"FILE:///home/u/feed.xml", "/home/u/feed.xml"},
        {"file:///C:/data/feed.xml", "/C:/data/feed.xml"},
        {"file://server/share/feed.xml", "//server/share/feed.xml"},
        {"file:\\\\server\\share\\feed.xml", "//server/share/feed.xml"},
        {"file:/home/u/feed.xml", "/home/u/feed.xml"},
        {"/already/a/path", "/already/a/path"},
        {"C:\\data\\feed.xml", "C:/data/feed.xml"},
    };
    for (const auto& [address, path] : table) {
        SCOPED_TRACE(address);
        EXPECT_EQ(FileUrlToPath(address), path);
    }
}

TEST(FileUrl, LocalFileNameDecodesAndKeepsOnlyThePath) {
    EXPECT_EQ(TBRUri("file:///tmp/my%20feeds/a+b.xml").LocalFileName(), "/tmp/my feeds/a+b.xml");
    EXPECT_EQ(TBRUri("file:///tmp/%C3%A9t%C3%A9.xml").LocalFileName(), "/tmp/été.xml");
    EXPECT_EQ(TBRUri("file:///tmp/a.html?x=1#top").LocalFileName(), "/tmp/a.html");
    EXPECT_EQ(TBRUri("file:///tmp/a%23b.xml").LocalFileName(), "/tmp/a#b.xml");
    // A zero byte would cut the name short in the system call that opens it.
    EXPECT_EQ(TBRUri("file:///tmp/a%00b").LocalFileName(), "/tmp/a%00b");
    EXPECT_EQ(TBRUri("http://h/a.xml").LocalFileName(), "");
    EXPECT_EQ(TBRUri("feed.xml").LocalFileName(), "");
}

TEST(FileUrl, PathToFileUrlRoundTripsThroughLocalFileName) {
    for (std::string path :
         {"/tmp/feed.xml", "/tmp/my feeds/a#b?c%d.xml", "/home/\xC3\xA9t\xC3\xA9/x"}) {
        std::string url = PathToFileUrl(path);
        EXPECT_TRUE(url.starts_with("file:///")) << url;
        EXPECT_EQ(TBRUri(url).LocalFileName(), path) << url;
    }
    EXPECT_EQ(PathToFileUrl("/tmp/a b#1.html"), "file:///tmp/a%20b%231.html");
    // Links in a local page resolve beside it.
    EXPECT_EQ(TBRUri(PathToFileUrl("/tmp/my pages/index.html"), "feed.xml").LocalFileName(),
              "/tmp/my pages/feed.xml");
}

TEST(FileUrl, UrlDecodeLeavesMalformedEscapes) {
    EXPECT_EQ(UrlDecode("a%2Fb%2fc"), "a/b/c");
    EXPECT_EQ(UrlDecode("100%"), "100%");
    EXPECT_EQ(UrlDecode("%4"), "%4");
    EXPECT_EQ(UrlDecode("%zz%41"), "%zzA");
    EXPECT_EQ(UrlDecode("a+b"), "a+b");
}

// What may leave the program: the kinds of every address that come from outside.
TEST(AddressCheck, ClassifiesWebMailAndEverythingElse) {
    enum Kind { Web, Mail, Neither };
    const std::vector<std::pair<const char*, Kind>> table = {
        {"http://example.com", Web},
        {"https://example.com/feed.xml?x=1#top", Web},
        {"HTTPS://Example.COM/", Web},
        {"http://joe:secret@example.com:8080/a", Web},
        {"http://[::1]:631/admin", Web},
        {"http://h:/a", Web}, // an empty port is the default one
        {"http://h?q", Web},
        {"https://\xC3\xA9t\xC3\xA9.example/", Web},
        {"mailto:joe@example.com", Mail},
        {"MAILTO:joe@example.com?subject=Hi", Mail},
        // No server name.
        {"http://", Neither},
        {"http:///etc/passwd", Neither},
        {"http://?q=1", Neither},
        {"http://#top", Neither},
        {"http://joe@/x", Neither},
        {"http://:80/x", Neither},
        {"http://[]/x", Neither},
        {"http://[::1/x", Neither},
        // A port is digits; a browser would contact another server than the text shows.
        {"http://h:8o/x", Neither},
        {"http://h:123456/x", Neither},
        {"http://good.example\\@evil.example/", Neither},
        // Not "scheme://".
        {"http:example.com", Neither},
        {"http:/example.com", Neither},
        {"//example.com/x", Neither},
        {"example.com", Neither},
        {"", Neither},
        // Blanks and control characters anywhere.
        {" http://example.com", Neither},
        {"http://example.com/a b", Neither},
        {"http://example.com/\n", Neither},
        {"http://exa\tmple.com/", Neither},
        {"http://example.com/\x7f", Neither},
        {"mailto:joe@example.com\r\nBcc: x@y", Neither},
        {"mailto:", Neither},
        // Other schemes.
        {"javascript:alert(1)", Neither},
        {"JavaScript://example.com/%0Aalert(1)", Neither},
        {"file:///etc/passwd", Neither},
        {"data:text/html,<script>alert(1)</script>", Neither},
        {"ftp://example.com/pub/", Neither},
        {"ssh://x@h/?-oProxyCommand=touch%20/tmp/p", Neither},
        {"feed://example.com/rss", Neither},
        {"httpx://example.com/", Neither},
        {"mailtox:joe@example.com", Neither},
    };
    for (const auto& [address, kind] : table) {
        SCOPED_TRACE(address);
        EXPECT_EQ(IsWebAddress(address), kind == Web);
        EXPECT_EQ(IsMailAddress(address), kind == Mail);
        EXPECT_EQ(IsOpenableAddress(address), kind != Neither);
    }
}

TEST(AddressCheck, FeedSuppliedAddressesAreResolvedAndKeptOnlyWhenWeb) {
    const char* base = "http://example.com/blog/feed.xml";
    struct Row {
        const char* reference;
        TFeedAddressKind kind;
        const char* kept;
    };
    const std::vector<Row> table = {
        {"https://other.example/a?b=c#d", TFeedAddressKind::Web, "https://other.example/a?b=c#d"},
        {"post/1.html", TFeedAddressKind::Web, "http://example.com/blog/post/1.html"},
        {"/p?id=2", TFeedAddressKind::Web, "http://example.com/p?id=2"},
        {"//cdn.example/i.png", TFeedAddressKind::Web, "http://cdn.example/i.png"},
        {"../up.html", TFeedAddressKind::Web, "http://example.com/up.html"},
        // Wrapped markup and file names with blanks.
        {"\n  http://example.com/a\n/b  \n", TFeedAddressKind::Web, "http://example.com/a/b"},
        {"http://example.com/my show.mp3", TFeedAddressKind::Web,
         "http://example.com/my%20show.mp3"},
        {"", TFeedAddressKind::Web, ""},
        {"   ", TFeedAddressKind::Web, ""},
        {"javascript:alert(1)", TFeedAddressKind::Web, ""},
        {"java\nscript:alert(1)", TFeedAddressKind::Web, ""},
        {" JAVASCRIPT:alert(1)", TFeedAddressKind::WebOrMail, ""},
        {"file:///etc/passwd", TFeedAddressKind::Web, ""},
        {"data:text/html;base64,PHNjcmlwdD4=", TFeedAddressKind::Web, ""},
        {"ftp://example.com/f.mp3", TFeedAddressKind::Web, ""},
        {"urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a", TFeedAddressKind::Web, ""},
        {"tag:example.com,2005:1", TFeedAddressKind::Web, ""},
        {"http:///x", TFeedAddressKind::Web, ""},
        {"mailto:joe@example.com", TFeedAddressKind::Web, ""},
        {"mailto:joe@example.com", TFeedAddressKind::WebOrMail, "mailto:joe@example.com"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.reference);
        EXPECT_EQ(FeedSuppliedAddress(base, row.reference, row.kind), row.kept);
    }
    // Without a web base a relative reference has nothing to stand on.
    EXPECT_EQ(FeedSuppliedAddress("", "post/1.html"), "");
    EXPECT_EQ(FeedSuppliedAddress("file:///tmp/feed.xml", "post/1.html"), "");
    EXPECT_EQ(FeedSuppliedAddress("", "https://example.com/x"), "https://example.com/x");
}

TEST(AddressCheck, FeedSuppliedAddressesAreStoredWellFormed) {
    const char* base = "http://example.com/blog/feed.xml";
    struct Row {
        const char* reference;
        TFeedAddressKind kind;
        const char* kept;
    };
    const std::vector<Row> table = {
        // Addresses that would end the attribute they are written into.
        {"https://a.example/home\"><style>@import'//evil.example/s.css'</style><b x=\"",
         TFeedAddressKind::Web,
         "https://a.example/home%22%3E%3Cstyle%3E@import'//evil.example/s.css'%3C/style%3E"
         "%3Cb%20x=%22"},
        {"https://a.example/x\"><iframe/src=https://evil.example/>", TFeedAddressKind::Web,
         "https://a.example/x%22%3E%3Ciframe/src=https://evil.example/%3E"},
        {"http://example.com/a?q=\"x\"#<frag>", TFeedAddressKind::Web,
         "http://example.com/a?q=%22x%22#%3Cfrag%3E"},
        // Relative references are escaped too, then resolved.
        {"post/<1>.html", TFeedAddressKind::Web, "http://example.com/blog/post/%3C1%3E.html"},
        // Controls other than tabs and line breaks, and the rest RFC 3986 allows nowhere.
        {"http://example.com/a\x01"
         "b\x7f",
         TFeedAddressKind::Web, "http://example.com/a%01b%7F"},
        {"http://example.com/{a}|b^c`d", TFeedAddressKind::Web,
         "http://example.com/%7Ba%7D%7Cb%5Ec%60d"},
        {"http://example.com/a\\b", TFeedAddressKind::Web, "http://example.com/a%5Cb"},
        {"http://example.com/100%", TFeedAddressKind::Web, "http://example.com/100%25"},
        // Well-formed addresses and their escapes stay as they are.
        {"http://example.com/a%20b?x=1&y='2'(3)", TFeedAddressKind::Web,
         "http://example.com/a%20b?x=1&y='2'(3)"},
        {"http://example.com/\xC3\xA9t\xC3\xA9", TFeedAddressKind::Web,
         "http://example.com/\xC3\xA9t\xC3\xA9"},
        // A backslash before the path still names another server than the text shows.
        {"http://good.example\\@evil.example/", TFeedAddressKind::Web, ""},
        // Mail addresses keep only a subject and a body.
        {"mailto:joe@example.com?subject=Hi&body=Text", TFeedAddressKind::WebOrMail,
         "mailto:joe@example.com?subject=Hi&body=Text"},
        {"mailto:joe@example.com?attach=/home/u/.ssh/id_rsa&subject=Hi",
         TFeedAddressKind::WebOrMail, "mailto:joe@example.com?subject=Hi"},
        {"mailto:joe@example.com?cc=a@b.example&BCC=c@d.example&to=e@f.example&x-y=1&Body=B",
         TFeedAddressKind::WebOrMail, "mailto:joe@example.com?Body=B"},
        {"mailto:joe@example.com?%61ttach=/etc/passwd&%73ubject=S", TFeedAddressKind::WebOrMail,
         "mailto:joe@example.com?%73ubject=S"},
        {"mailto:joe@example.com?attach=/etc/passwd#top", TFeedAddressKind::WebOrMail,
         "mailto:joe@example.com"},
        {"mailto:joe@example.com?subject=<b>\"x\"", TFeedAddressKind::WebOrMail,
         "mailto:joe@example.com?subject=%3Cb%3E%22x%22"},
        {"mailto:?to=joe@example.com", TFeedAddressKind::WebOrMail, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.reference);
        const std::string kept = FeedSuppliedAddress(base, row.reference, row.kind);
        EXPECT_EQ(kept, row.kept);
        // What is kept passes every check again and comes back the same.
        if (!kept.empty()) {
            EXPECT_EQ(FeedSuppliedAddress(base, kept, row.kind), kept);
        }
    }
}

TEST(AddressCheck, SubscribableFeedAddressTakesWebAndFeedLinksOnly) {
    const std::vector<std::pair<const char*, const char*>> accepted = {
        {"http://example.com/rss", "http://example.com/rss"},
        {"  https://example.com/rss\r\n", "https://example.com/rss"},
        {"feed://example.com/rss", "http://example.com/rss"},
        {"FEED://example.com/rss", "http://example.com/rss"},
        {"feed:https://example.com/rss", "https://example.com/rss"},
        {"feed://https://example.com/rss", "https://example.com/rss"},
        {"feed:example.com/rss", "http://example.com/rss"},
        {"example.com/rss", "http://example.com/rss"},
        {"www.example.com", "http://www.example.com"},
        {"localhost:8080/rss", "http://localhost:8080/rss"},
        {"", ""},
        {" \t", ""},
    };
    for (const auto& [typed, stored] : accepted) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(SubscribableFeedAddress(typed), stored);
    }
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"javascript:alert(1)", "\"javascript:\""},
        {"file:///etc/passwd", "\"file:\""},
        {"data:text/xml,<rss/>", "\"data:\""},
        {"ftp://example.com/rss.xml", "\"ftp:\""},
        {"feed:javascript:alert(1)", "\"javascript:\""},
        {"feed:file:///etc/passwd", "\"file:\""},
        {"mailto:joe@example.com", "\"mailto:\""},
        {"http://example.com/rss\nhttp://evil.example/", "line breaks"},
        {"http://example.com/a b", "blanks"},
        {"http:///rss", "no web server"},
        {"https://", "no web server"},
        {"feed:", "no web server"},
    };
    for (const auto& [typed, message] : refused) {
        SCOPED_TRACE(typed);
        try {
            SubscribableFeedAddress(typed);
            ADD_FAILURE() << "accepted";
        } catch (const EFeedAddressError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

} // namespace
