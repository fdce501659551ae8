// Synchronising an account's listed posts and resolving conflicts, in a real database against a
// local XML-RPC server that answers from a table of posts and records every call.
#include "weblog/BRWeblogSync.h"
#include "weblog/XmlRpcFixtureServer.h"

#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace brontle::test {
namespace {

// A post as the fixture server holds it: `title` is sent back as the struct's "title" and `body`
// as its "description".
struct TServerPost {
    std::string title;
    std::string body;
};

TXmlRpcValue PostStruct(const std::string& id, const TServerPost& post) {
    return TXmlRpcValue::Struct()
        .Add("postid", TXmlRpcValue::String(id))
        .Add("title", TXmlRpcValue::String(post.title))
        .Add("description", TXmlRpcValue::String(post.body))
        .Add("permaLink", TXmlRpcValue::String("http://blog.invalid/p/" + id));
}

class WeblogSyncTest : public ::testing::Test {
protected:
    // Options and database are recreated before the handlers are installed, so each test starts
    // without accounts or posts; the handlers read posts_ and recent_ only when called, so a test
    // may fill those maps after SetUp.
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
        // getPost looks up its first parameter in posts_; an unknown id gets fault 404 with a
        // server-style message rather than an empty struct, which is how a post missing on the
        // server shows up.
        server_.On("metaWeblog.getPost", [this](const TXmlRpcCall& call) {
            TXmlRpcResponse r;
            const std::string id = call.params.at(0).AsText();
            auto found = posts_.find(id);
            if (found == posts_.end()) {
                r.isFault = true;
                r.faultCode = 404;
                r.faultString = "Invalid post ID.";
            } else {
                r.value = PostStruct(id, found->second);
            }
            return r;
        });
        // Answers with every entry of recent_ whatever count the client asks for, so the requested
        // count is checked from the recorded call, not from the answer.
        server_.On("metaWeblog.getRecentPosts", [this](const TXmlRpcCall&) {
            std::vector<TXmlRpcValue> items;
            for (const auto& [id, post] : recent_)
                items.push_back(PostStruct(id, post));
            TXmlRpcResponse r;
            r.value = TXmlRpcValue::Array(items);
            return r;
        });
        // Fixed answers: no categories, and editPost succeeds until a test replaces it, as the
        // conflict test does with Fault.
        server_.Answer("metaWeblog.getCategories", TXmlRpcValue::Array());
        server_.Answer("metaWeblog.editPost", TXmlRpcValue::Boolean(true));
    }
    void TearDown() override { ShutdownDatabase(); }

    // Saves an account pointing at the fixture server, with the metaWeblog API for posting,
    // listing and categories, and returns its id, which is also the FeedId its posts are stored
    // under.
    int AddAccount(const std::string& title, int imageUploadType = iutNone) {
        TWeblogAccountSetup setup;
        setup.imageUploadType = imageUploadType;
        setup.server = {server_.Endpoint().host, server_.Endpoint().port,
                        server_.Endpoint().rpcPath, "ann", "weblog-pass"};
        setup.blog = {"http://blog.invalid/", "7", title};
        setup.weblogTypeId = kCustomWeblogType;
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi =
            kApiMetaWeblog;
        return SaveWeblogAccount(setup);
    }

    // A stored post of the account in that state; serverId "-1" for one never sent.
    int AddPost(int account, const std::string& title, TBRFeedItemStatus status,
                const std::string& serverId, const std::string& originalTitle = "") {
        TPostDetail detail;
        detail.Title = title;
        // The body is derived from the title, so "Published" is stored with "<p>Published</p>".
        detail.Description = "<p>" + title + "</p>";
        detail.PostId = serverId;
        auto post = TBRWeblogPost::Create(account, detail);
        post->status = status;
        post->originalTitle = originalTitle;
        // The original description is set only together with an original title; an empty
        // originalTitle leaves the post without a server baseline to compare against.
        if (!originalTitle.empty())
            post->originalDescription = "<p>" + originalTitle + "</p>";
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot return from a function
        // that returns int; the id is returned even when saving failed.
        EXPECT_TRUE(post->Save());
        return post->id;
    }

    std::unique_ptr<TBRWeblogPost> Post(int id) {
        // Reloads from the database, so checks see what was persisted, not an object still held in
        // memory; a failed load is reported with the id and the empty pointer is returned.
        auto post = LoadWeblogPost(id);
        EXPECT_TRUE(post) << "post " << id;
        return post;
    }

    int StoredWithServerId(int account, const std::string& serverId) {
        // Joins WeblogPostConfig to FeedItem on the item id and filters by FeedItem.FeedId, so the
        // count is per account; -1 means the query gave no row at all.
        Statement q = SharedConnection().Prepare(
            "SELECT COUNT(*) FROM WeblogPostConfig, FeedItem WHERE WeblogPostConfig.ServerPostId "
            "= :S AND FeedItem.Id = WeblogPostConfig.FeedItemId AND FeedItem.FeedId = :F");
        q.Bind("S", serverId).Bind("F", account);
        return q.Step() ? static_cast<int>(q.Int(0)) : -1;
    }

    IsolatedUserFolders folders_;
    // Records every call it receives until ClearCalls; Calls and MethodNames read that record.
    XmlRpcFixtureServer server_;
    std::map<std::string, TServerPost> posts_;  // what getPost answers
    std::map<std::string, TServerPost> recent_; // what getRecentPosts answers
};

TEST_F(WeblogSyncTest, ListedPostsGoByStateThenTheServersNewPostsComeInOnce) {
    // The other account is made first so that a server id stored for it, "60", can show that
    // storage is counted per account.
    int other = AddAccount("Other weblog");
    int account = AddAccount("Ann's weblog");
    // newPost answers "41", and posts_["41"] lets a getPost for the newly sent post find it.
    server_.Answer("metaWeblog.newPost", TXmlRpcValue::String("41"));
    posts_["41"] = {"Written offline", "<p>Written offline</p>"};
    // Differs from the stored "Published", so refreshing this post shows the server's title
    // replacing the local one.
    posts_["5"] = {"Changed on the server", "<p>new</p>"};
    posts_["6"] = {"Edited elsewhere", "<p>elsewhere</p>"};

    int offline = AddPost(account, "Written offline", fisLocalPublished, "-1");
    int published = AddPost(account, "Published", fisPublished, "5");
    // The original title is the server baseline; the server now holds "Edited elsewhere", which
    // matches neither the baseline nor the local edit, and the post is expected to end in
    // conflict.
    int conflicting = AddPost(account, "Edited here", fisLocalPublished, "6", "Server before");
    // Stored for the other account only: this account still takes it.
    AddPost(other, "Elsewhere", fisNotSure, "60");
    // "5" is already stored, "50" is new, and "60" is stored only for the other account; below, 50
    // and 60 must be added once each and 5 must not be stored again.
    recent_ = {{"5", posts_["5"]}, {"50", {"Brand new", "<p>b</p>"}}, {"60", {"Shared", "x"}}};
    // Drops the calls made while setting up, so only the synchronisation's calls are examined.
    server_.ClearCalls();

    // Three listed posts and N = 5: the three are handled, the server is asked for five.
    TSynchroniseResult result = SynchronisePosts({conflicting, offline, published}, 5, account);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(result.conflict);
    ASSERT_EQ(result.posts.size(), 3u);
    // The results follow the order of the list passed in, not the order the posts were created.
    EXPECT_EQ(result.posts[0].itemId, conflicting);
    EXPECT_EQ(result.posts[1].itemId, offline);
    EXPECT_EQ(result.posts[2].itemId, published);

    auto c = Post(conflicting);
    EXPECT_TRUE(c->isConflict);
    EXPECT_EQ(c->status, fisLocalPublished);
    EXPECT_EQ(c->title, "Edited here") << "a conflict keeps the local change";
    auto o = Post(offline);
    EXPECT_EQ(o->status, fisPublished);
    EXPECT_EQ(o->serverPostId, "41");
    EXPECT_FALSE(o->isConflict);
    auto p = Post(published);
    EXPECT_EQ(p->title, "Changed on the server");
    EXPECT_EQ(p->status, fisPublished);

    bool askedForFive = false;
    // The count is getRecentPosts' fourth parameter (index 3); if that method were called more
    // than once, only its last call decides.
    for (const TXmlRpcCall& call : server_.Calls())
        if (call.methodName == "metaWeblog.getRecentPosts")
            askedForFive = call.params.at(3).AsInt() == 5;
    EXPECT_TRUE(askedForFive);
    // Two new posts: "50" and "60", as "5" was already stored for this account.
    EXPECT_EQ(result.newPostIds.size(), 2u);
    EXPECT_EQ(StoredWithServerId(account, "5"), 1) << "not stored twice";
    EXPECT_EQ(StoredWithServerId(account, "50"), 1);
    EXPECT_EQ(StoredWithServerId(account, "60"), 1);
    EXPECT_EQ(StoredWithServerId(other, "60"), 1);
    for (int id : result.newPostIds)
        EXPECT_EQ(Post(id)->status, fisNotSure);

    // Only the first N listed posts are touched.
    server_.ClearCalls();
    // With N = 1 only `published` is handled, and with account -1 the recorded calls show no
    // newPost for `offline` and no getRecentPosts.
    result = SynchronisePosts({published, offline}, 1, -1);
    EXPECT_EQ(result.posts.size(), 1u);
    EXPECT_EQ(server_.MethodNames(), std::vector<std::string>{"metaWeblog.getPost"});
}

TEST_F(WeblogSyncTest, AConnectionFailureHalfWayLeavesEachPostWholeOrAsItWas) {
    int account = AddAccount("Ann's weblog");
    // Counts newPost calls; captured by reference so the test can reset it before the second run.
    int sent = 0;
    // The first newPost succeeds with id "70"; every later one throws inside the handler.
    server_.On("metaWeblog.newPost", [&](const TXmlRpcCall&) -> TXmlRpcResponse {
        if (++sent > 1)
            throw std::runtime_error("the server fell over"); // answered with status 500
        TXmlRpcResponse r;
        r.value = TXmlRpcValue::String("70");
        return r;
    });
    int first = AddPost(account, "First", fisLocalPublished, "-1");
    // The one post in the locally-posted state, expected to become fisPosted once it is sent.
    int second = AddPost(account, "Second", fisLocalPosted, "-1");
    int third = AddPost(account, "Third", fisLocalPublished, "-1");
    server_.ClearCalls();

    TSynchroniseResult result = SynchronisePosts({first, second, third}, 25, account);
    // rfind with position 0 only matches at the start, so this checks that the error begins with
    // kConnectProblem.
    EXPECT_EQ(result.error.rfind(kConnectProblem, 0), 0u) << result.error;
    // Only the post sent before the failure is reported; the run stops at the failing send.
    ASSERT_EQ(result.posts.size(), 1u);
    auto a = Post(first);
    EXPECT_EQ(a->status, fisPublished);
    EXPECT_EQ(a->serverPostId, "70");
    for (int id : {second, third}) {
        auto untouched = Post(id);
        EXPECT_EQ(untouched->serverPostId, "-1");
        EXPECT_TRUE(untouched->status == fisLocalPosted || untouched->status == fisLocalPublished);
        EXPECT_FALSE(untouched->isConflict);
    }
    EXPECT_EQ(Post(second)->title, "Second") << "the local post is not lost";
    auto methods = server_.MethodNames();
    // After the failure the server's recent posts are not fetched.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "metaWeblog.getRecentPosts"), 0);

    // The next run sends what was left.
    sent = -10;
    result = SynchronisePosts({first, second, third}, 25, account);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(Post(second)->status, fisPosted);
    EXPECT_EQ(Post(third)->status, fisPublished);
}

TEST_F(WeblogSyncTest, AConflictIsResolvedEachWayOrStaysWhenTheServerSaysNo) {
    int account = AddAccount("Ann's weblog");
    // The server copy that Refresh loads and whose body it must take.
    posts_["8"] = {"Server copy", "<p>from the server</p>"};
    // For each action: the status, title and publish flag of editPost expected afterwards.
    struct Case {
        TConflictAction action;
        TBRFeedItemStatus status;
        std::string title;
        bool publishSent;
    };
    const Case cases[] = {
        {TConflictAction::Publish, fisPublished, "Local copy", true},
        {TConflictAction::Post, fisPosted, "Local copy", false},
        {TConflictAction::Refresh, fisNotSure, "Server copy", false},
    };
    for (const Case& c : cases) {
        // A fresh post with server id "8" for each case, so one case's outcome cannot leak into
        // the next.
        int id = AddPost(account, "Local copy", fisLocalPublished, "8", "Earlier server copy");
        {
            // Scoped so the loaded copy is destroyed before ResolveConflict loads the post itself.
            auto post = Post(id);
            post->isConflict = true;
            ASSERT_TRUE(post->Save());
        }
        server_.ClearCalls();
        TResolveResult result = ResolveConflict(id, c.action);
        EXPECT_TRUE(result.resolved) << result.message;
        auto post = Post(id);
        EXPECT_FALSE(post->isConflict);
        EXPECT_EQ(post->status, c.status);
        EXPECT_EQ(post->title, c.title);
        // Every successful resolution clears the stored server baseline.
        EXPECT_TRUE(post->originalTitle.empty());
        EXPECT_TRUE(post->originalDescription.empty());
        if (c.action == TConflictAction::Refresh) {
            EXPECT_EQ(post->description, "<p>from the server</p>");
            // Refresh only reads: getPost is the one call made.
            EXPECT_EQ(server_.MethodNames(), std::vector<std::string>{"metaWeblog.getPost"});
        } else {
            auto calls = server_.Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].methodName, "metaWeblog.editPost");
            EXPECT_EQ(calls[0].params.at(0).AsText(), "8");
            // editPost's fifth parameter (index 4) is the publish flag: true only for Publish.
            EXPECT_EQ(calls[0].params.at(4).AsBoolean(), c.publishSent);
        }
    }

    // A fault leaves the post in conflict, as it was, with the server's reason.
    int refused = AddPost(account, "Local copy", fisLocalPublished, "8", "Earlier server copy");
    {
        auto post = Post(refused);
        post->isConflict = true;
        ASSERT_TRUE(post->Save());
    }
    // From here every editPost faults with 403.
    server_.Fault("metaWeblog.editPost", 403, "Sorry, you are not allowed to edit this post.");
    TResolveResult result = ResolveConflict(refused, TConflictAction::Publish);
    EXPECT_FALSE(result.resolved);
    // The message puts the fault code in parentheses after "Error: " and the server's text after
    // it.
    EXPECT_EQ(result.message, "Error: (403) Sorry, you are not allowed to edit this post.");
    auto kept = Post(refused);
    EXPECT_TRUE(kept->isConflict);
    EXPECT_EQ(kept->status, fisLocalPublished);
    EXPECT_EQ(kept->originalTitle, "Earlier server copy");

    // Nothing to load: the dialog's two messages.
    EXPECT_EQ(ResolveConflict(999999, TConflictAction::Refresh).message, kPostNotLoaded);
    // Removing the account's config row leaves an existing post whose account cannot be loaded,
    // which gives kAccountNotLoaded.
    SharedConnection()
        .Prepare("DELETE FROM WeblogAccountConfig WHERE FeedId = :F")
        .Bind("F", account)
        .Execute();
    EXPECT_EQ(ResolveConflict(refused, TConflictAction::Refresh).message, kAccountNotLoaded);
}

TEST_F(WeblogSyncTest, APostReferringToLocalFilesIsNeverSentBySynchronisation) {
    // A picture on the disk that nobody chose to publish, hidden in a body that came from
    // elsewhere; the account uploads pictures through the server.
    TempDir home;
    WriteFile(home.path() / "private.png", "\x89PNG private");
    const std::string local = "file://" + (home.path() / "private.png").string();
    // With iutMetaWeblog pictures would be uploaded through newMediaObject, so a local file that
    // slipped through would appear as that call.
    int account = AddAccount("Ann's weblog", iutMetaWeblog);
    server_.Answer("metaWeblog.newMediaObject",
                   TXmlRpcValue::Struct().Add("url", TXmlRpcValue::String("http://b/p.png")));
    server_.Answer("metaWeblog.newPost", TXmlRpcValue::String("90"));
    posts_["90"] = {"Plain", "<p>Plain</p>"};
    posts_["9"] = {"Server copy", "<p>server</p>"};

    struct Case {
        const char* what;
        std::string body;
    };
    // Three places a local address can hide: a hidden img, an unquoted attribute in upper case,
    // and a CSS url() inside a style attribute.
    const Case cases[] = {
        {"hidden picture", "<p>Hi</p><img src=\"" + local + "\" style=\"display:none\">"},
        {"unquoted picture", "<p>Hi</p><IMG SRC=" + local + ">"},
        {"style sheet", "<p style=\"background:url('" + local + "')\">Hi</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int kept = AddPost(account, "Quoted", fisLocalPublished, "-1");
        {
            auto post = Post(kept);
            post->description = c.body;
            ASSERT_TRUE(post->Save());
        }
        int plain = AddPost(account, "Plain", fisLocalPublished, "-1");
        server_.ClearCalls();
        std::vector<std::string> reported;
        // Collects what is reported during the run; reset to an empty reporter afterwards so later
        // runs do not write into this test's vector.
        SetWeblogFaultReporter([&](const std::string& m) { reported.push_back(m); });
        TSynchroniseResult result = SynchronisePosts({kept, plain}, 25, -1);
        SetWeblogFaultReporter({});

        EXPECT_TRUE(result.error.empty()) << result.error;
        for (const TXmlRpcCall& call : server_.Calls()) {
            EXPECT_NE(call.methodName, "metaWeblog.newMediaObject");
            if (call.methodName == "metaWeblog.newPost") {
                // newPost's fourth parameter (index 3) is the content struct; only the plain post
                // may be sent.
                EXPECT_EQ(call.params.at(3).Member("title").AsText(), "Plain");
            }
        }
        auto post = Post(kept);
        EXPECT_EQ(post->status, fisLocalPublished) << "left here, to be sent later";
        EXPECT_EQ(post->serverPostId, "-1");
        EXPECT_EQ(post->description, c.body);
        ASSERT_EQ(reported.size(), 1u);
        // Exactly one report, naming the post's title and the local address found in it.
        EXPECT_EQ(reported[0], PostKeptLocalMessage("Quoted", {local}));
        EXPECT_NE(reported[0].find(local), std::string::npos);
        // One post kept back does not stop the others in the same run.
        EXPECT_EQ(Post(plain)->status, fisPublished) << "the other posts still go";
    }

    // Resolving a conflict by sending this copy is a send as well.
    int conflicting = AddPost(account, "Quoted", fisLocalPublished, "9", "Server before");
    {
        auto post = Post(conflicting);
        post->isConflict = true;
        post->description = cases[0].body;
        ASSERT_TRUE(post->Save());
    }
    server_.ClearCalls();
    // Publishing a conflict is refused before any call is made, with the same message, and the
    // post stays in conflict.
    TResolveResult resolved = ResolveConflict(conflicting, TConflictAction::Publish);
    EXPECT_FALSE(resolved.resolved);
    EXPECT_EQ(resolved.message, PostKeptLocalMessage("Quoted", {local}));
    EXPECT_TRUE(server_.Calls().empty());
    EXPECT_TRUE(Post(conflicting)->isConflict);
}

TEST(LocalAddresses, AttributesAndStyleSheetsThatNameLocalFiles) {
    EXPECT_EQ(
        LocalAddressesIn("<img src=\"file:///a.png\"><a href='FILE:///b'>x</a>"
                         "<img src=file:///a.png><p style=\"background: url( file:///c.png)\">"
                         "<img src=\"http://x/file:///d.png\"> file:///e in text"),
        (std::vector<std::string>{"file:///a.png", "FILE:///b", "file:///c.png"}));
    EXPECT_TRUE(LocalAddressesIn("<p>no local files</p>").empty());
}

} // namespace
} // namespace brontle::test
