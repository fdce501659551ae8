// The Weblog Accounts wizard's steps, without its window, as a user adds and then changes a
// WordPress account on a real WordPress: the type's presets from the shipped "cms.ini", the
// typed endpoint, the user's weblogs, Finish with the first posts and categories, the account
// read back for "Change", and the categories fetched again, where a fault keeps the stored ones.
#include "weblog/wordpress/WordPressPeer.h"

#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"

#include <gtest/gtest.h>

#include <set>

namespace brontle::test {
namespace {

class WizardWordPressTest : public ::testing::Test {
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
    }
    void TearDown() override { ShutdownDatabase(); }

    static std::set<std::string> CategoryNames(int accountId) {
        std::set<std::string> names;
        for (const auto& category : LoadWeblogCategories(accountId))
            names.insert(category.categoryName);
        return names;
    }

    IsolatedUserFolders folders_;
    static std::unique_ptr<WordPressPeer> peer_;
};

std::unique_ptr<WordPressPeer> WizardWordPressTest::peer_;

TEST_F(WizardWordPressTest, AddsAndChangesAWordPressAccountThroughTheWizardsSteps) {
    // Choosing "WordPress" fills in the service's presets and leaves the endpoint editable.
    const TWeblogServices services = TWeblogServices::LoadDefault();
    const auto types = WeblogTypeEntries(services);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), "Custom");
    const TWeblogTypePreset preset = PresetOfWeblogType(services, "WordPress");
    EXPECT_FALSE(preset.custom);
    EXPECT_TRUE(preset.endpointEditable);
    EXPECT_EQ(preset.rpcPath, "/xmlrpc.php");
    EXPECT_EQ(preset.imageUploadType, iutMetaWeblog);

    // The user types the peer's host with its scheme and its port; Next lists the weblogs.
    const TXmlRpcEndpoint endpoint = TXmlRpcEndpoint::FromUrl(peer_->XmlRpcUrl());
    TWeblogServerFields fields;
    fields.host = "http://" + endpoint.BareHost();
    fields.port = ParsePortField(std::to_string(endpoint.port), "port");
    fields.rpcPath = preset.rpcPath;
    fields.userName = peer_->User();
    fields.password = peer_->Password();
    const TBlogDetails blogs = FetchUsersBlogs(fields);
    ASSERT_EQ(blogs.size(), 1u);
    EXPECT_EQ(blogs[0].BlogName, "Peer Weblog");

    // Finish stores the chosen weblog with its last post and its categories.
    TWeblogAccountSetup setup;
    setup.server = fields;
    setup.blog = blogs[0];
    setup.weblogTypeId = "WordPress";
    setup.imageUploadType = preset.imageUploadType;
    setup.currentlyListeningTemplate = DefaultNowPlayingTemplate();
    setup.postsToFetch = 1;
    std::string fetchFault;
    const int id = SaveWeblogAccount(setup, fetchFault);
    EXPECT_EQ(fetchFault, "");
    auto posts = LoadAccountPosts(id);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]->title, "Hello world!");
    EXPECT_TRUE(CategoryNames(id).count("Birds"));
    EXPECT_TRUE(CategoryNames(id).count("Gulls"));

    // "Change" shows what was stored; Finish updates the same account and fetches nothing.
    auto shown = LoadWeblogAccountSetup(id);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->server.host, endpoint.BareHost());
    EXPECT_EQ(shown->server.port, endpoint.port);
    EXPECT_EQ(shown->server.password, peer_->Password());
    EXPECT_EQ(shown->blog.BlogId, blogs[0].BlogId);
    EXPECT_EQ(shown->weblogTypeId, "WordPress");
    EXPECT_EQ(shown->currentlyListeningTemplate, DefaultNowPlayingTemplate());
    shown->appendCurrentlyListeningTemplate = true;
    ASSERT_EQ(FetchUsersBlogs(shown->server).size(), 1u);
    EXPECT_EQ(SaveWeblogAccount(*shown, fetchFault), id);
    EXPECT_EQ(ListWeblogAccounts().size(), 1u);
    EXPECT_EQ(LoadAccountPosts(id).size(), 1u);
    auto account = LoadWeblogAccount(id);
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->appendCurrentlyListeningTemplate);

    // The categories asked for again; with a password WordPress refuses, the fault is raised
    // and the categories stored so far stay.
    SharedConnection().Execute("DELETE FROM WeblogCategory");
    RefreshWeblogCategories(id);
    EXPECT_TRUE(CategoryNames(id).count("Birds"));
    account->password = "no-longer-the-password";
    ASSERT_TRUE(account->Save());
    try {
        RefreshWeblogCategories(id);
        ADD_FAILURE() << "a refused password raised nothing";
    } catch (const EWeblogError& error) {
        EXPECT_STREQ(error.what(), "Error: (403) Incorrect username or password.");
    }
    EXPECT_TRUE(CategoryNames(id).count("Birds"));
}

} // namespace
} // namespace brontle::test
