// The weblog clients and the account's proxy against a local XML-RPC server that answers from a
// table and records what it was sent: the Blogger 2.0 draft that no real weblog here offers,
// faults, broken answers, the MovableType category calls, picture upload through the server and
// through a real FTP server, and the endpoint address.
#include "weblog/BRWeblogProxyFactory.h"
#include "weblog/LocalFtpServer.h"
#include "weblog/XmlRpcFixtureServer.h"

#include "retrieval/BRHttpClient.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

// Shorthand for an XML-RPC string value.
TXmlRpcValue S(const std::string& text) {
    return TXmlRpcValue::String(text);
}

// Points a client of type Api at the fixture server with the credentials ann and s3cret and blog
// id 7; later checks look for these exact values in the recorded calls.
template <class Api> std::unique_ptr<Api> ClientOf(const XmlRpcFixtureServer& server) {
    auto client = std::make_unique<Api>();
    client->SetHost(server.Endpoint().host);
    client->SetPort(server.Endpoint().port);
    client->SetRpcPath(server.Endpoint().rpcPath);
    client->SetUserName("ann");
    client->SetPassword("s3cret");
    client->SetBlogId("7");
    client->SetBlogUrl("http://blog.invalid/ann/");
    return client;
}

// Builds a blogger2.getPost answer whose top-level title is "plain " plus title while postOptions
// holds the bare title, so a test can tell which one the client kept; withDate false leaves out
// dateCreated.
TXmlRpcValue Blogger2Post(const std::string& id, const std::string& title, bool withDate) {
    TXmlRpcValue post = TXmlRpcValue::Struct();
    post.Add("postID", S(id));
    post.Add("body", S("<p>" + title + "</p>"));
    post.Add("title", S("plain " + title));
    if (withDate)
        post.Add("dateCreated", TXmlRpcValue::Double(45000.25));
    TXmlRpcValue options = TXmlRpcValue::Struct();
    options.Add("title", S(title));
    post.Add("postOptions", options);
    return post;
}

TEST(WeblogClients, Blogger2SendsItsStructsAndReadsPostsBack) {
    XmlRpcFixtureServer server;
    server.Answer("blogger2.newPost", S("b2-1"));
    server.Answer("blogger2.editPost", TXmlRpcValue::Boolean(true));
    server.Answer("blogger2.getBlogCategories", TXmlRpcValue::Array({S("Birds"), S("Coast")}));
    TXmlRpcValue listed = TXmlRpcValue::Struct();
    listed.Add("postid", S("b2-1"));
    listed.Add("dateCreated", TXmlRpcValue::DateTime(*TXmlRpcDateTime::Parse("20240501T09:30:00")));
    TXmlRpcValue listed2 = TXmlRpcValue::Struct();
    listed2.Add("postid", S("b2-2"));
    server.Answer("blogger.getRecentPosts", TXmlRpcValue::Array({listed, listed2}));
    // The post id is read from the second parameter, the post struct, and echoed into the answer.
    server.On("blogger2.getPost", [](const TXmlRpcCall& call) {
        std::string id = call.params.at(1).Member("postID").AsText();
        TXmlRpcResponse r;
        // The first post has no date of its own: the list's stays.
        r.value = Blogger2Post(id, "Title " + id, id != "b2-1");
        // b2-2 also gets a postParams date of 45100.5 that differs from its top-level 45000.25,
        // which shows which of the two the client reads.
        if (id == "b2-2") {
            TXmlRpcValue params = TXmlRpcValue::Struct();
            params.Add("dateCreated", TXmlRpcValue::Double(45100.5));
            r.value.Add("postParams", params);
        }
        return r;
    });
    auto client = ClientOf<TBRBlogger20API>(server);

    TPostDetail post;
    post.Title = "Draft";
    post.Description = "<p>body</p>";
    post.DateCreated = 45000.75;
    post.CategoryIds = {"Birds", "Coast"};
    // NewPost with false is the draft case; the call's third parameter carries makeDraft.
    EXPECT_EQ(client->NewPost(post, false), "b2-1");
    post.PostId = "b2-1";
    EXPECT_TRUE(client->EditPost(post, true));
    auto calls = server.Calls();
    // Exactly two calls, the create and the edit, with nothing sent for categories.
    ASSERT_EQ(calls.size(), 2u);
    const TXmlRpcValue& auth = calls[0].params.at(0);
    EXPECT_EQ(auth.Member("username").AsText(), "ann");
    EXPECT_EQ(auth.Member("password").AsText(), "s3cret");
    EXPECT_EQ(auth.Member("appkey").AsText(), "MarlQuintet");
    // The expected clientID is the expected appkey followed by the blog id 7.
    EXPECT_EQ(auth.Member("clientID").AsText(), "MarlQuintet7");
    const TXmlRpcValue& sent = calls[0].params.at(1);
    // A new post carries no postID member; an edit puts postID first among its members.
    EXPECT_EQ(sent.Find("postID"), nullptr);
    EXPECT_EQ(sent.Member("blogID").AsText(), "7");
    EXPECT_EQ(sent.Member("body").AsText(), "<p>body</p>");
    EXPECT_EQ(sent.Member("dateCreated").type(), TXmlRpcType::Double);
    EXPECT_DOUBLE_EQ(sent.Member("dateCreated").DoubleValue(), 45000.75);
    EXPECT_EQ(sent.Member("postOptions").Member("title").AsText(), "Draft");
    EXPECT_EQ(sent.Member("postOptions").Member("categories").Items().size(), 2u);
    // A draft asks for a draft and nothing else; publishing asks to publish.
    EXPECT_TRUE(calls[0].params.at(2).Member("makeDraft").AsBoolean());
    EXPECT_EQ(calls[0].params.at(2).Find("doPublish"), nullptr);
    EXPECT_TRUE(calls[1].params.at(2).Member("doPublish").AsBoolean());
    EXPECT_EQ(calls[1].params.at(1).Members().front().first, "postID");

    // Categories given as plain strings come back with Name and Id both set to that string.
    TCategoryDetails categories = client->GetCategories();
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[1].Name, "Coast");
    EXPECT_EQ(categories[1].Id, "Coast");

    // Clearing the record leaves MethodNames with only the calls made for the recent-posts fetch.
    server.ClearCalls();
    TPostDetails recent = client->GetRecentPosts(2);
    // One list call, then one getPost for each listed post, in list order.
    EXPECT_EQ(server.MethodNames(),
              (std::vector<std::string>{"blogger.getRecentPosts", "blogger2.getPost",
                                        "blogger2.getPost"}));
    // The list call's first parameter is the appkey as a plain string, not an auth struct.
    EXPECT_EQ(server.Calls()[0].params.at(0).AsText(), "MarlQuintet");
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].Title, "Title b2-1") << "the options' title wins";
    // b2-1's getPost answer has no date, so the list's 20240501T09:30:00, read as local time, is
    // kept.
    EXPECT_NEAR(recent[0].DateCreated, DateTimeFromLocal(2024, 5, 1, 9, 30, 0), 1e-9);
    EXPECT_DOUBLE_EQ(recent[1].DateCreated, 45100.5) << "postParams' date wins";
    EXPECT_EQ(recent[1].Description, "<p>Title b2-2</p>");
}

TEST(WeblogClients, FaultsAreResultsAndBrokenAnswersAreErrors) {
    XmlRpcFixtureServer server;
    server.Fault("metaWeblog.newPost", 801, "Blog is read-only");
    server.Fault("metaWeblog.getRecentPosts", 2, "nope");
    std::vector<std::string> shown;
    // The reporter captures shown by reference and is cleared again before the test ends, so no
    // later test calls into a vector that is gone.
    SetWeblogFaultReporter([&](const std::string& m) { shown.push_back(m); });
    auto client = ClientOf<TBRMetaWeblogApi>(server);
    // A fault yields an empty id, sets Failed, and is formatted as "Error: (code) text".
    EXPECT_EQ(client->NewPost(TPostDetail{}, true), "");
    EXPECT_TRUE(client->Failed());
    EXPECT_EQ(client->LastFault(), "Error: (801) Blog is read-only");
    EXPECT_TRUE(client->GetRecentPosts(3).empty());
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Error: (801) Blog is read-only", "Error: (2) nope"}));
    // An answer that is not an array where one is expected is an empty list, not a crash.
    server.Answer("metaWeblog.getCategories", S("surprise"));
    client->SetFailed(false);
    EXPECT_TRUE(client->GetCategories().empty());
    // A missing member the client must read ends the operation with an error.
    server.Answer("metaWeblog.getPost", TXmlRpcValue::Struct().Add("title", S("no id")));
    EXPECT_THROW(client->GetPost("1"), EXmlRpcError);
    server.Answer("blogger.getUsersBlogs", TXmlRpcValue::Array({TXmlRpcValue::Int(3)}));
    // An Int in the list where a blog struct is expected makes the call throw.
    EXPECT_THROW(ClientOf<TBRBlogger10Api>(server)->GetUsersBlogs(), EXmlRpcError);
    SetWeblogFaultReporter({});

    // A body that is not XML-RPC at all throws EXmlRpcError.
    server.RawBody("<html>Error establishing a database connection</html>");
    EXPECT_THROW(client->GetPost("1"), EXmlRpcError);
    server.RawBody(std::string(4096, 'x'));
    TXmlRpcTransportLimits small;
    small.maxBodyBytes = 1024;
    // The 4096-byte body is over the 1024-byte limit, so the call throws EHttpTooLarge.
    client->SetLimits(small);
    EXPECT_THROW(client->GetPost("1"), EHttpTooLarge);
    // Replaces the /RPC2 route the client posts to with one that answers HTTP 500.
    server.Http().Post("/RPC2", [](const httplib::Request&, httplib::Response& r) {
        r.status = 500;
        r.set_content("oops", "text/plain");
    });
    try {
        client->GetPost("1");
        ADD_FAILURE() << "no error for HTTP 500";
    } catch (const EHttpError& error) {
        EXPECT_STREQ(error.what(), "HTTP Error 500");
        // The error text is the status alone and never carries the password.
        EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos);
    }
}

TEST(WeblogClients, MovableTypeSetsCategoriesOnlyWhenThePostHasIds) {
    XmlRpcFixtureServer server;
    server.Answer("metaWeblog.newPost", S("12"));
    server.Answer("metaWeblog.editPost", TXmlRpcValue::Boolean(true));
    server.Answer("mt.setPostCategories", TXmlRpcValue::Boolean(true));
    server.Answer("mt.getCategoryList",
                  TXmlRpcValue::Array({TXmlRpcValue::Struct()
                                           .Add("categoryId", TXmlRpcValue::Int(3))
                                           .Add("categoryName", S("Coast"))}));
    TXmlRpcValue categories = TXmlRpcValue::Array();
    categories.Append(TXmlRpcValue::Struct().Add("description", S("Birds")));
    categories.Append(
        TXmlRpcValue::Struct().Add("description", S("coast")).Add("title", S("Coast")));
    server.Answer("metaWeblog.getCategories", categories);
    auto mt = ClientOf<TBRMovableTypeApi>(server);

    TPostDetail post;
    post.Title = "t";
    post.DateCreated = 45000;
    EXPECT_EQ(mt->NewPost(post, true), "12");
    // A post without category ids is a single newPost call.
    EXPECT_EQ(server.MethodNames(), std::vector<std::string>{"metaWeblog.newPost"});
    // Even with DateCreated set, the sent post struct carries no dateCreated.
    EXPECT_EQ(server.Calls()[0].params.at(3).Find("dateCreated"), nullptr);
    server.ClearCalls();
    post.CategoryIds = {"3", "1"};
    // With ids, newPost is followed by mt.setPostCategories on the new post id 12, whose fourth
    // parameter lists categoryId structs in the post's order, 3 then 1.
    EXPECT_EQ(mt->NewPost(post, false), "12");
    ASSERT_EQ(server.MethodNames(),
              (std::vector<std::string>{"metaWeblog.newPost", "mt.setPostCategories"}));
    const auto calls = server.Calls();
    const TXmlRpcValue& ids = calls[1].params.at(3);
    ASSERT_EQ(ids.Items().size(), 2u);
    EXPECT_EQ(ids.Items()[0].Member("categoryId").AsText(), "3");
    EXPECT_EQ(ids.Items()[1].Member("categoryId").AsText(), "1");
    EXPECT_EQ(calls[1].params.at(0).AsText(), "12");

    // The categories failing leaves the post without them and says so.
    server.Fault("mt.setPostCategories", 4, "no such category");
    EXPECT_EQ(mt->NewPost(post, true), "");
    EXPECT_TRUE(mt->Failed());
    mt->SetFailed(false);
    post.PostId = "12";
    EXPECT_FALSE(mt->EditPost(post, true));

    // The MovableType client lists categories through mt.getCategoryList, and the Int id 3 is read
    // as the text "3".
    TCategoryDetails list = mt->GetCategories();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Id, "3");
    // The MetaWeblog client uses the title as the Name when one is present and otherwise the
    // description, and always takes the Id from the description; the second entry gives Name Coast
    // and Id coast.
    TCategoryDetails named = ClientOf<TBRMetaWeblogApi>(server)->GetCategories();
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].Name, "Birds");
    EXPECT_EQ(named[1].Name, "Coast");
    EXPECT_EQ(named[1].Id, "coast");
}

TEST(WeblogClients, EndpointAddressesAndProxyRoles) {
    struct Case {
        TXmlRpcEndpoint endpoint;
        std::string url;
    } cases[] = {
        {{"blog.example", 80, "/xmlrpc.php"}, "http://blog.example/xmlrpc.php"},
        {{"blog.example", 8080, "xmlrpc.php"}, "http://blog.example:8080/xmlrpc.php"},
        {{"https://blog.example", 443, "/rpc"}, "https://blog.example/rpc"},
        {{"https://blog.example", 80, "/rpc"}, "https://blog.example:80/rpc"},
        {{"http://blog.example/", 80, "/rpc"}, "http://blog.example/rpc"},
    };
    // The port is dropped only when it is the scheme's own (80 for http, 443 for https), a scheme
    // in the host field wins over http, a missing leading slash is added, and a host's trailing
    // slash is removed.
    for (const auto& c : cases)
        EXPECT_EQ(c.endpoint.Url(), c.url);
    EXPECT_EQ(TXmlRpcEndpoint::FromUrl("https://b.example:8443/x/rpc").Url(),
              "https://b.example:8443/x/rpc");
    // Schemes other than http and https are rejected, as are addresses that carry credentials.
    EXPECT_THROW(TXmlRpcEndpoint::FromUrl("ftp://b.example/"), EXmlRpcError);
    EXPECT_THROW(TXmlRpcEndpoint::FromUrl("http://user:pw@b.example/"), EXmlRpcError);

    TempDir dir;
    WriteFile(dir / "cms.ini", "[Mixed]\nPostApi=MovableTypeApi\nGetPostsApi=Blogger20Api\n"
                               "GetCategoriesApi=Nothing\n[Hosted]\nHostedService=n\n");
    auto services = TWeblogServices::Load((dir / "cms.ini").string());
    // The names come back as Hosted, Mixed although the file lists Mixed first.
    EXPECT_EQ(services.Names(), (std::vector<std::string>{"Hosted", "Mixed"}));
    // Mixed has no HostedService key and counts as hosted; Hosted's n turns that off.
    EXPECT_TRUE(services.Find("Mixed")->hostedService) << "hosted unless it says otherwise";
    EXPECT_FALSE(services.Find("Hosted")->hostedService);
    TWeblogProxySettings settings;
    settings.typeName = "Mixed";
    // Each role takes the client named by its key: MovableType posts, Blogger 2.0 fetches, and
    // Nothing leaves no categories client, so GetCategories returns an empty list.
    auto proxy = MakeWeblogProxy(settings, services);
    EXPECT_NE(dynamic_cast<TBRMovableTypeApi*>(proxy->PostingClient()), nullptr);
    EXPECT_NE(dynamic_cast<TBRBlogger20API*>(proxy->FetchingClient()), nullptr);
    EXPECT_EQ(proxy->CategoriesClient(), nullptr);
    EXPECT_TRUE(proxy->GetCategories().empty());
    settings = {};
    // The Custom type takes its roles from the custom fields of the settings instead of the
    // services file.
    settings.typeName = "Custom";
    settings.customPostApi = "MetaWeblogApi";
    settings.customCategoriesApi = "None";
    proxy = MakeWeblogProxy(settings, services);
    EXPECT_NE(dynamic_cast<TBRMetaWeblogApi*>(proxy->PostingClient()), nullptr);
    EXPECT_EQ(proxy->CategoriesClient(), nullptr);
    // Without a posting client nothing is sent and a new post fails.
    settings.customPostApi = "None";
    proxy = MakeWeblogProxy(settings, services);
    TPostDetail post;
    // With no posting client a new post returns "-1" and a delete returns false.
    EXPECT_EQ(proxy->NewPost(post, true, 0), "-1");
    EXPECT_FALSE(proxy->DeletePost("1"));
}

class ProxyUploadTest : public ::testing::Test {
protected:
    // A Custom proxy that posts through MetaWeblog to the fixture server; an empty services table
    // is enough because Custom reads no services entry.
    std::unique_ptr<TBRWeblogApiProxy> Proxy(const XmlRpcFixtureServer& server) {
        TWeblogProxySettings settings;
        settings.typeName = "Custom";
        settings.customPostApi = "MetaWeblogApi";
        settings.host = server.Endpoint().host;
        settings.port = server.Endpoint().port;
        settings.rpcPath = server.Endpoint().rpcPath;
        settings.blogUrl = "http://blog.invalid/ann/";
        settings.blogId = "7";
        return MakeWeblogProxy(settings, TWeblogServices());
    }
    std::string Picture(const std::string& name, const std::string& bytes) {
        auto path = dir_.path() / "my pics" / name;
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path, bytes);
        std::string url = "file://" + path.string();
        url.replace(url.find("my pics"), 7, "my%20pics");
        return url;
    }
    TempDir dir_;
};

TEST_F(ProxyUploadTest, ThroughTheServerResolvesAddressesAndKeepsFailedOnes) {
    XmlRpcFixtureServer server;
    // broken.png fails with fault 500; every other name is stored and answered with a /media/
    // address.
    server.On("metaWeblog.newMediaObject", [](const TXmlRpcCall& call) {
        TXmlRpcResponse r;
        std::string name = call.params.at(3).Member("name").AsText();
        if (name == "broken.png") {
            r.isFault = true;
            r.faultCode = 500;
            r.faultString = "disk full";
        } else {
            r.value = TXmlRpcValue::Struct().Add("url", S("/media/" + name));
        }
        return r;
    });
    server.Answer("metaWeblog.newPost", S("41"));
    server.Answer(
        "metaWeblog.getPost",
        TXmlRpcValue::Struct().Add("postid", S("41")).Add("permaLink", S("/2024/05/gull/")));
    std::string gull = Picture("gull.png", "PNGDATA");
    std::string broken = Picture("broken.png", "X");
    TPostDetail post;
    post.Description =
        "<img src=\"" + gull + "\"><img class=x src='" + broken + "'><img src=\"" + gull + "\">";
    auto proxy = Proxy(server);
    EXPECT_EQ(proxy->NewPost(post, true, iutMetaWeblog), "41");
    EXPECT_EQ(post.Description, "<img src=\"http://blog.invalid/ann/media/gull.png\"><img class=x "
                                "src='" +
                                    broken +
                                    "'><img src=\"http://blog.invalid/ann/media/gull.png\">");
    EXPECT_EQ(post.PermaLink, "http://blog.invalid/2024/05/gull/");
    auto calls = server.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].methodName, "metaWeblog.newMediaObject");
    // The upload sends the file's exact bytes as Base64.
    EXPECT_EQ(calls[0].params.at(3).Member("bits").Bytes(), "PNGDATA");
    EXPECT_EQ(calls[0].params.at(3).Member("bits").type(), TXmlRpcType::Base64);
    // The failed upload's fault stays as LastFault although the post itself went through.
    EXPECT_EQ(proxy->LastFault(), "Error: (500) disk full");
}

TEST_F(ProxyUploadTest, ThroughFtpStoresBareNamesUnderTheBaseUrl) {
    TempDir ftpRoot;
    std::filesystem::create_directories(ftpRoot.path() / "www" / "img");
    LocalFtpServer ftp(ftpRoot.path(), "ftpuser", "ftp-pass");
    // When no FTP server can be started the test fails if CorporaRequired() is set and is skipped
    // otherwise.
    if (!ftp.Error().empty()) {
        if (CorporaRequired())
            FAIL() << ftp.Error();
        GTEST_SKIP() << ftp.Error();
    }
    XmlRpcFixtureServer server;
    server.Answer("metaWeblog.editPost", TXmlRpcValue::Boolean(true));
    // The explicit length of 13 keeps the NUL, and the 0x89 and CR LF bytes check that the
    // transfer leaves binary content untouched.
    std::string gull = Picture("gull one.png", std::string("\x89PNG\0binary\r\n", 13));
    std::string secret = "file://" + (dir_.path() / "id_rsa").string();
    WriteFile(dir_.path() / "id_rsa", "PRIVATE");
    TPostDetail post;
    post.PostId = "41";
    post.Description = "<p><img src=\"" + gull + "\"> <img src=\"" + secret + "\"></p>";
    auto proxy = Proxy(server);
    // The fields are host, port, user, password, remote folder and base URL; the picture is stored
    // by its bare name under www/img and its address becomes the base URL plus that name, the
    // space left as it is.
    proxy->SetFtp(
        {"127.0.0.1", ftp.port(), "ftpuser", "ftp-pass", "www/img", "http://blog.invalid/img/"});
    ASSERT_TRUE(proxy->EditPost(post, true, iutFtp)) << proxy->LastFault();
    EXPECT_EQ(ReadFile(ftpRoot.path() / "www" / "img" / "gull one.png"),
              std::string("\x89PNG\0binary\r\n", 13));
    EXPECT_FALSE(std::filesystem::exists(ftpRoot.path() / "www" / "img" / "id_rsa"));
    EXPECT_EQ(post.Description,
              "<p><img src=\"http://blog.invalid/img/gull one.png\"> <img src=\"" + secret +
                  "\"></p>");
    // The editPost call carried the rewritten description, so uploading happens before the post is
    // sent.
    EXPECT_NE(server.Calls()
                  .at(0)
                  .params.at(3)
                  .Member("description")
                  .AsText()
                  .find("http://blog.invalid/img/gull one.png"),
              std::string::npos)
        << "the post went out with the uploaded address";

    // A wrong password ends the upload with the error shown, the address left as it was.
    std::vector<std::string> shown;
    SetWeblogFaultReporter([&](const std::string& m) { shown.push_back(m); });
    // A wrong password with a different base URL: the upload must fail before any address is
    // rewritten.
    proxy->SetFtp({"127.0.0.1", ftp.port(), "ftpuser", "wrong", "www/img", "http://x/"});
    post.Description = "<img src=\"" + gull + "\">";
    proxy->UploadImages(post, iutFtp);
    SetWeblogFaultReporter({});
    ASSERT_EQ(shown.size(), 1u);
    // Exactly one message is shown; it starts with "Error: " and does not contain the password.
    EXPECT_EQ(shown[0].rfind("Error: ", 0), 0u);
    EXPECT_EQ(shown[0].find("wrong"), std::string::npos);
    EXPECT_EQ(post.Description, "<img src=\"" + gull + "\">");
}

} // namespace
} // namespace brontle::test
