// Weblog accounts, posts and categories in a real database file, and the synchronisation step of
// one post against a local XML-RPC server.
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogServices.h"
#include "weblog/XmlRpcFixtureServer.h"

#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

// folders_ is constructed before SetUp runs, so the options and the database it opens belong to
// the isolated user folders.
class WeblogStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    // Saves a Custom account that uses MetaWeblog for all three roles and FTP for pictures;
    // callers set the getRecentPosts and getCategories answers first, and the first test shows the
    // categories answer is stored with the account.
    int AddAccount(const XmlRpcFixtureServer& server, const std::string& title = "Ann's weblog") {
        TWeblogAccountSetup setup;
        setup.server = {server.Endpoint().host, server.Endpoint().port, server.Endpoint().rpcPath,
                        "ann", "weblog-pass"};
        setup.blog = {"http://blog.invalid/ann/", "7", title};
        setup.weblogTypeId = kCustomWeblogType;
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi =
            kApiMetaWeblog;
        setup.imageUploadType = iutFtp;
        setup.ftpHost = "ftp.invalid";
        setup.ftpUser = "up";
        setup.ftpPassword = "ftp-pass";
        setup.ftpBaseUrl = "http://blog.invalid/img/";
        return SaveWeblogAccount(setup);
    }

    IsolatedUserFolders folders_;
};

TEST_F(WeblogStoreTest, AccountsKeepTheirSettingsAndPasswordsOnlyEncrypted) {
    XmlRpcFixtureServer server;
    server.Answer("metaWeblog.getRecentPosts", TXmlRpcValue::Array());
    server.Answer("metaWeblog.getCategories", TXmlRpcValue::Array({TXmlRpcValue::Struct().Add(
                                                  "description", TXmlRpcValue::String("Birds"))}));
    int first = AddAccount(server);
    int second = AddAccount(server, "Second");
    auto account = LoadWeblogAccount(first);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->type, ntWeblogAccount);
    EXPECT_EQ(account->title, "Ann's weblog");
    EXPECT_EQ(account->uri, "http://blog.invalid/ann/");
    EXPECT_EQ(account->serverWeblogId, "7");
    // Both passwords load back as typed.
    EXPECT_EQ(account->password, "weblog-pass");
    EXPECT_EQ(account->ftpPassword, "ftp-pass");
    EXPECT_EQ(account->imageUploadType, iutFtp);
    EXPECT_EQ(account->customPostApi, "MetaWeblogApi");
    EXPECT_TRUE(account->SendsPasswordInClear());
    // Both test passwords contain "pass", so any plain copy in these columns would be found.
    for (const char* sql : {"SELECT FeedPassword FROM Feed WHERE Type = 10",
                            "SELECT FtpPassword FROM WeblogAccountConfig"}) {
        Statement q = SharedConnection().Prepare(sql);
        while (q.Step()) {
            EXPECT_FALSE(q.Text(0).empty()) << sql;
            EXPECT_EQ(q.Text(0).find("pass"), std::string::npos) << sql;
        }
    }
    // Both sit in the Weblog Accounts folder; the first listed becomes the default.
    auto folder = FindNodeOfType(ntWeblogAccounts);
    ASSERT_TRUE(folder);
    auto rows = ListWeblogAccounts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, first);
    // The account added first is the default until SetDefaultWeblogAccount moves it to the second.
    EXPECT_TRUE(rows[0].defaultAccount);
    EXPECT_FALSE(rows[1].defaultAccount);
    SetDefaultWeblogAccount(second);
    rows = ListWeblogAccounts();
    EXPECT_FALSE(rows[0].defaultAccount);
    EXPECT_TRUE(rows[1].defaultAccount);
    ASSERT_EQ(LoadWeblogCategories(first).size(), 1u);
    EXPECT_EQ(LoadWeblogCategories(first)[0].categoryName, "Birds");

    // Deleting the node takes the config, its categories and its posts with it.
    DeleteSubtree(first);
    EXPECT_FALSE(LoadWeblogAccount(first));
    EXPECT_TRUE(LoadWeblogCategories(first).empty());
}

TEST_F(WeblogStoreTest, PostsRoundTripAndSynchroniseByState) {
    XmlRpcFixtureServer server;
    server.Answer("metaWeblog.getRecentPosts", TXmlRpcValue::Array());
    server.Answer("metaWeblog.getCategories", TXmlRpcValue::Array());
    int account = AddAccount(server);
    server.Answer("metaWeblog.newPost", TXmlRpcValue::String("88"));
    server.Answer("metaWeblog.editPost", TXmlRpcValue::Boolean(true));
    std::string serverTitle = "Server title";
    // serverTitle is captured by reference, so changing it later changes what the server answers.
    server.On("metaWeblog.getPost", [&](const TXmlRpcCall& call) {
        TXmlRpcResponse r;
        r.value = TXmlRpcValue::Struct()
                      .Add("postid", call.params.at(0))
                      .Add("title", TXmlRpcValue::String(serverTitle))
                      .Add("description", TXmlRpcValue::String("<p>server</p>"))
                      .Add("permaLink", TXmlRpcValue::String("/p/" + call.params.at(0).AsText()))
                      .Add("categories", TXmlRpcValue::Array({TXmlRpcValue::String("Coast")}));
        return r;
    });

    TPostDetail detail;
    detail.Title = "Local";
    detail.Description = "<p>local</p>";
    detail.Categories = {"Birds", "Coast"};
    detail.CategoryIds = {"2", "3"};
    auto post = TBRWeblogPost::Create(account, detail);
    // A server id of "-1" marks a post the server does not have yet.
    post->serverPostId = "-1";
    post->status = fisLocalPublished;
    ASSERT_TRUE(post->Save());
    auto loaded = LoadWeblogPost(post->id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->categories, detail.Categories);
    EXPECT_EQ(loaded->categoryIds, detail.CategoryIds);
    EXPECT_EQ(loaded->status, fisLocalPublished);

    // 9 with no server id: created on the server, then 6 with the new id and link.
    EXPECT_TRUE(Synchronise(*loaded));
    ASSERT_TRUE(loaded->Save());
    loaded = LoadWeblogPost(post->id);
    EXPECT_EQ(loaded->status, fisPublished);
    EXPECT_EQ(loaded->serverPostId, "88");
    EXPECT_EQ(loaded->permalink, "http://blog.invalid/p/88");
    EXPECT_FALSE(loaded->isConflict);

    // 6: the server's copy comes in, categories and all.
    EXPECT_TRUE(Synchronise(*loaded));
    EXPECT_EQ(loaded->title, "Server title");
    EXPECT_EQ(loaded->categories, std::vector<std::string>{"Coast"});

    // 9 with a server id whose copy differs from the one last known: conflict, nothing sent.
    TPostDetail edit = loaded->CurrentDetail();
    edit.Title = "Edited here";
    // AssignDetail with true keeps the server title as originalTitle, which is what the next sync
    // compares against.
    loaded->AssignDetail(edit, true);
    EXPECT_EQ(loaded->originalTitle, "Server title");
    loaded->status = fisLocalPublished;
    serverTitle = "Edited elsewhere";
    server.ClearCalls();
    // The server now answers "Edited elsewhere", not the "Server title" last known, so only
    // getPost is called and the local state is kept.
    EXPECT_FALSE(Synchronise(*loaded));
    EXPECT_TRUE(loaded->isConflict);
    EXPECT_EQ(loaded->status, fisLocalPublished);
    EXPECT_EQ(server.MethodNames(), std::vector<std::string>{"metaWeblog.getPost"});
    ASSERT_TRUE(loaded->Save());
    EXPECT_TRUE(LoadWeblogPost(post->id)->isConflict);

    // Local drafts are only checked, never sent.
    loaded->isConflict = false;
    // originalTitle is set to the server's current title so this sync finds no conflict.
    loaded->originalTitle = serverTitle;
    loaded->status = fisLocalDraft;
    server.ClearCalls();
    EXPECT_TRUE(Synchronise(*loaded));
    EXPECT_EQ(loaded->status, fisLocalDraft);
    EXPECT_EQ(server.MethodNames(), std::vector<std::string>{"metaWeblog.getPost"});

    // A fault keeps the state and stores no half post.
    server.Fault("metaWeblog.newPost", 500, "down");
    auto unsent = TBRWeblogPost::Create(account, detail);
    unsent->serverPostId = "-1";
    unsent->status = fisLocalPosted;
    ASSERT_TRUE(unsent->Save());
    EXPECT_FALSE(Synchronise(*unsent));
    EXPECT_EQ(unsent->status, fisLocalPosted);
    EXPECT_EQ(unsent->serverPostId, "-1");
    // PublishNewPost throws on the same fault, and the account still holds only the two posts
    // saved above.
    EXPECT_THROW(PublishNewPost(account, "t", "b", true, {}), EWeblogError);
    EXPECT_EQ(LoadAccountPosts(account).size(), 2u);
}

} // namespace
} // namespace brontle::test
