// The tree on a Google Reader API account: renaming a synced feed and dropping it into another
// folder of its account rename and move it on the server, so the next sync keeps both.
#include "AppTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"
#include "support/FakeGreaderServer.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"

#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::FakeGreaderServer;
using test::TReaderFixture;
using test::TRecordingServices;

// Collects each error as "caption: text" instead of showing it, so the test can check that
// renaming and dropping raised none.
class TErrorServices : public TRecordingServices {
public:
    QStringList errors;
    void showError(const QString& text, const QString& caption) override {
        errors << caption + ": " + text;
    }
};

TEST(SyncGreaderTreeTest, RenamingAndDroppingASyncedFeedActOnTheServer) {
    TReaderFixture db;
    // Set on the fixture's store before any window exists.
    Options().SetDefaultOpmlImported(true);
    Options().SetUserLand(false);
    FakeGreaderServer server;
    // The feed addresses are only passed to the fake server; gulls keeps the server's id of that
    // subscription for serverGulls.
    server.OfferFeed("http://127.0.0.1:9/gulls.xml", "Gulls", {"gull"});
    server.OfferFeed("http://127.0.0.1:9/terns.xml", "Terns", {"tern"});
    const int gulls = server.Subscribe("http://127.0.0.1:9/gulls.xml", "Birds");
    server.Subscribe("http://127.0.0.1:9/terns.xml", "Coast");
    TSyncAccount account =
        AddSyncAccount(TSyncKind::GoogleReader, "FreshRSS", server.ApiUrl(),
                       FakeGreaderServer::kUser, FakeGreaderServer::kApiPassword);
    // Synced before the window is built, so loadTree finds Gulls and the Coast folder already in
    // the store.
    RunSync(account, {});
    auto owned = std::make_unique<TErrorServices>();
    TErrorServices* services = owned.get();
    auto window = std::make_unique<TMainReaderForm>(std::move(owned));
    window->show();
    TFeedTreePane& tree = *window->feedTree();
    tree.loadTree();
    // The first node in preorder with exactly this title, or null when none has it.
    auto nodeTitled = [&](const QString& title) -> TFeedNode* {
        for (TFeedNode* n : tree.model()->preorder())
            if (n->title == title)
                return n;
        return nullptr;
    };
    TFeedNode* feed = nodeTitled("Gulls");
    TFeedNode* coast = nodeTitled("Coast");
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(coast, nullptr);
    // Looks the subscription up by id so it is still found after the rename; a default Feed stands
    // for a missing one.
    auto serverGulls = [&] {
        for (const auto& f : server.Feeds())
            if (f.id == gulls)
                return f;
        return FakeGreaderServer::Feed{};
    };

    // The EditRole path an in-place edit takes; the check right after expects the server to have
    // been renamed by the time setData returns.
    tree.model()->setData(tree.model()->indexOf(feed), QStringLiteral("Harbour gulls"),
                          Qt::EditRole);
    EXPECT_EQ(serverGulls().title, "Harbour gulls");

    // dropNodes is given only the target, so the feed is made the current, sole selection first.
    tree.view()->selectionModel()->setCurrentIndex(tree.model()->indexOf(feed),
                                                   QItemSelectionModel::ClearAndSelect);
    const int feedId = feed->id;
    const int coastId = coast->id;
    // The server's label must follow at once, before any sync.
    ASSERT_TRUE(tree.dropNodes(coast, TDropPosition::On));
    EXPECT_EQ(serverGulls().label, "Coast");
    EXPECT_TRUE(services->errors.isEmpty()) << services->errors.join("\n").toStdString();
    // A full sync reads the server's labels and titles back, so the checks below show the server
    // kept both changes rather than the tree alone.
    RunSync(*FindSyncAccount("FreshRSS"), {});
    EXPECT_EQ(ParentOf(feedId)->id, coastId); // the server's place is the one given here
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE Id = " + std::to_string(feedId) +
                        " AND Title = 'Harbour gulls'"),
              1);
}

} // namespace
} // namespace brontle
