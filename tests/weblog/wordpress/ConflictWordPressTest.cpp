// Synchronisation, conflicts and deletion against a real WordPress: a post edited both here and
// on the server is found in conflict, and each way out leaves the two copies agreeing.
#include "weblog/wordpress/WordPressPeer.h"

#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"
#include "weblog/BRWeblogSync.h"

#include <gtest/gtest.h>

#include <memory>

namespace brontle::test {
namespace {

class ConflictWordPressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = std::make_unique<WordPressPeer>(); }
    static void TearDownTestSuite() { peer_.reset(); }

    void SetUp() override {
        if (!peer_->Running()) {
            if (PeersRequired())
                FAIL() << peer_->Error();
            GTEST_SKIP() << peer_->Error();
        }
        RecreateOptions();
        OpenDatabase();
        TXmlRpcEndpoint endpoint = Endpoint();
        TWeblogAccountSetup setup;
        setup.server = {endpoint.host, endpoint.port, endpoint.rpcPath, peer_->User(),
                        peer_->Password()};
        setup.blog = {peer_->HomeUrl(), peer_->Value("WP_PEER_BLOGID"), "Peer Weblog"};
        setup.weblogTypeId = "WordPress";
        setup.postsToFetch = 0;
        account_ = SaveWeblogAccount(setup);
    }
    void TearDown() override { ShutdownDatabase(); }

    TXmlRpcEndpoint Endpoint() const { return TXmlRpcEndpoint::FromUrl(peer_->XmlRpcUrl()); }

    TXmlRpcValue Raw(const std::string& method, std::vector<TXmlRpcValue> params) {
        TXmlRpcResponse response = PerformXmlRpcCall(Endpoint(), method, params, {});
        EXPECT_FALSE(response.isFault) << method << ": " << response.faultString;
        return response.value;
    }
    std::vector<TXmlRpcValue> Credentials(const std::string& id) {
        return {TXmlRpcValue::String(id), TXmlRpcValue::String(peer_->User()),
                TXmlRpcValue::String(peer_->Password())};
    }
    TXmlRpcValue ServerPost(const std::string& id) {
        return Raw("metaWeblog.getPost", Credentials(id));
    }

    // A post published from here, then edited here (waiting to be published again) while
    // somebody changed its title on the server.
    int PostEditedOnBothSides(const std::string& name) {
        TWeblogPostResult sent =
            PublishNewPost(account_, name + " as first published", "<p>First.</p>", true, {});
        auto post = LoadWeblogPost(sent.itemId);
        EXPECT_TRUE(post);
        TPostDetail local = post->CurrentDetail();
        local.Title = name + " edited here";
        post->AssignDetail(local, true);
        post->status = fisLocalPublished;
        EXPECT_TRUE(post->Save());
        auto params = Credentials(sent.serverPostId);
        params.push_back(TXmlRpcValue::Struct().Add(
            "title", TXmlRpcValue::String(name + " edited on the server")));
        params.push_back(TXmlRpcValue::Boolean(true));
        Raw("metaWeblog.editPost", params);
        return sent.itemId;
    }

    IsolatedUserFolders folders_;
    int account_ = -1;
    static std::unique_ptr<WordPressPeer> peer_;
};

std::unique_ptr<WordPressPeer> ConflictWordPressTest::peer_;

TEST_F(ConflictWordPressTest, BothSidesEditedIsAConflictAndEachActionSettlesIt) {
    const int publish = PostEditedOnBothSides("Gull");
    const int draft = PostEditedOnBothSides("Tern");
    const int refresh = PostEditedOnBothSides("Eider");

    TSynchroniseResult result = SynchronisePosts({publish, draft, refresh}, 3, account_);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(result.conflict);
    for (int id : {publish, draft, refresh}) {
        auto post = LoadWeblogPost(id);
        EXPECT_TRUE(post->isConflict);
        EXPECT_EQ(post->status, fisLocalPublished);
        // Nothing was sent: the server keeps its own edit.
        EXPECT_NE(ServerPost(post->serverPostId).Member("title").AsText().find("on the server"),
                  std::string::npos);
    }

    // Publish: this copy over the server's, published.
    ASSERT_TRUE(ResolveConflict(publish, TConflictAction::Publish).resolved);
    auto p = LoadWeblogPost(publish);
    EXPECT_EQ(p->status, fisPublished);
    EXPECT_FALSE(p->isConflict);
    TXmlRpcValue onServer = ServerPost(p->serverPostId);
    EXPECT_EQ(onServer.Member("title").AsText(), "Gull edited here");
    EXPECT_EQ(onServer.Member("post_status").AsText(), "publish");

    // Post: this copy over the server's, as a draft.
    ASSERT_TRUE(ResolveConflict(draft, TConflictAction::Post).resolved);
    auto d = LoadWeblogPost(draft);
    EXPECT_EQ(d->status, fisPosted);
    onServer = ServerPost(d->serverPostId);
    EXPECT_EQ(onServer.Member("title").AsText(), "Tern edited here");
    EXPECT_EQ(onServer.Member("post_status").AsText(), "draft");

    // Refresh: the server's copy over this one.
    ASSERT_TRUE(ResolveConflict(refresh, TConflictAction::Refresh).resolved);
    auto r = LoadWeblogPost(refresh);
    EXPECT_EQ(r->status, fisNotSure);
    EXPECT_EQ(r->title, "Eider edited on the server");
    EXPECT_FALSE(r->isConflict);
    EXPECT_TRUE(r->originalTitle.empty());

    // Settled: the next synchronisation finds no conflict.
    result = SynchronisePosts({publish, draft, refresh}, 3, account_);
    EXPECT_FALSE(result.conflict);
}

TEST_F(ConflictWordPressTest, DeleteFromServerTakesThePostOffBothSides) {
    TWeblogPostResult sent = PublishNewPost(account_, "Short-lived", "<p>Gone soon.</p>", true, {});
    DeleteWeblogPost(sent.itemId);
    EXPECT_FALSE(LoadWeblogPost(sent.itemId));
    EXPECT_EQ(ServerPost(sent.serverPostId).Member("post_status").AsText(), "trash");

    // The server's new posts come in once, without the deleted one coming back as new.
    TSynchroniseResult result = SynchronisePosts({}, 10, account_);
    EXPECT_TRUE(result.error.empty()) << result.error;
    for (int id : result.newPostIds)
        EXPECT_NE(LoadWeblogPost(id)->serverPostId, sent.serverPostId);
    EXPECT_TRUE(SynchronisePosts({}, 10, account_).newPostIds.empty());
}

} // namespace
} // namespace brontle::test
