// The window's own start-up over real database files: older files are brought up to date, a tree
// that lost its special folders gets them back, hand-offs that came during start-up questions
// arrive once the window runs, and the placement survives a close while minimised.
#include "AppTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"
#include "app/SingleInstance.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace brontle {
namespace {

using test::TRecordingServices;

std::unique_ptr<TMainReaderForm> MakeWindow(TRecordingServices** services,
                                            TSingleInstance* instance = nullptr) {
    auto owned = std::make_unique<TRecordingServices>();
    *services = owned.get();
    auto window = std::make_unique<TMainReaderForm>(std::move(owned), instance);
    window->show();
    return window;
}

std::multiset<TBRNodeType> TreeTypes(TMainReaderForm& window) {
    std::multiset<TBRNodeType> types;
    for (TFeedNode* node : window.feedTree()->model()->preorder())
        types.insert(node->type);
    return types;
}

// Files of earlier versions, as the store's upgrade tests build them, opened as the program's
// database; the window is made over them.
class OlderFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        Options().SetHomeAddress("");
        Options().SetDisplayTutorial(false); // no modal tour during the start-up
    }
    void TearDown() override { ShutdownDatabase(); }

    void BuildAndOpen(const std::string& version) {
        const std::string path = (folders_.dataDir() / "brontle.db").string();
        {
            Connection c(path);
            if (version == "2.0f1") {
                c.Execute(test::ReadFile(test::FixturePath("store/legacy-2.0b6-schema.sql")));
            } else {
                c.Execute(test::ReadFile(test::FixturePath("store/legacy-2.0-schema.sql")));
                c.Execute(test::ReadFile(test::FixturePath("store/legacy-2.0-data.sql")));
            }
            c.Prepare("INSERT INTO Control (Version) VALUES (:V)").Bind("V", version).Execute();
        }
        OpenDatabaseOptions open;
        open.path = path;
        OpenDatabase(open);
    }

    long long Scalar(const std::string& sql) {
        return SharedConnection().QueryInt(sql).value_or(-1);
    }

    test::IsolatedUserFolders folders_;
};

TEST_F(OlderFileTest, WindowCreationBringsTheFileToTheCurrentSchema) {
    struct Case {
        const char* version;
        bool hasItems;
    };
    for (const Case& c : {Case{"2.0", true}, Case{"2.0f1", false}}) {
        SCOPED_TRACE(c.version);
        ShutdownDatabase();
        std::filesystem::remove_all(folders_.dataDir());
        std::filesystem::create_directories(folders_.dataDir());
        BuildAndOpen(c.version);

        TRecordingServices* services = nullptr;
        auto window = MakeWindow(&services);
        EXPECT_EQ(ReadSchemaVersion(SharedConnection()), std::string(kSchemaVersion));
        EXPECT_TRUE(SharedConnection().TableExists("FeedItemSearch"));
        EXPECT_TRUE(SharedConnection().TableExists("WeblogAccountConfig"));
        // The tree the window loaded is the upgraded one: the Weblog Accounts folder is there.
        EXPECT_EQ(TreeTypes(*window).count(ntWeblogAccounts), 1u);
        if (c.hasItems) {
            // What was stored before is found by the full-text search.
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FeedItemSearch WHERE FeedItemSearch MATCH "
                             "'marine'"),
                      1);
        }
        EXPECT_TRUE(services->messages.isEmpty());
    }
}

class WindowStartupTest : public ::testing::Test {
protected:
    test::TReaderFixture db;
    TRecordingServices* services = nullptr;
};

TEST_F(WindowStartupTest, DeferredStartupRecreatesMissingSpecialFolders) {
    // A file whose tree holds one stray feed and nothing else.
    Options().SetDefaultOpmlImported(true); // only the folders are in question here
    SharedConnection().Execute("DELETE FROM Feed");
    SharedConnection().Execute("INSERT INTO Feed (Title, Uri, Type, LI, RI) VALUES "
                               "('Stray', 'http://127.0.0.1:1/stray.xml', 0, 1, 2)");
    auto window = MakeWindow(&services);
    EXPECT_EQ(TreeTypes(*window), (std::multiset<TBRNodeType>{ntFeed}));

    window->runDeferredStartup();
    EXPECT_EQ(TreeTypes(*window),
              (std::multiset<TBRNodeType>{ntFeed, ntNewsbox, ntDeletedItems, ntFeeds,
                                          ntSearchFolders, ntItems, ntWeblogAccounts}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE Title = 'Stray'"), 1);
    // Weblog Accounts sits inside the root, right after Feeds.
    const auto feeds = FindNodeOfType(ntFeeds);
    const auto weblog = FindNodeOfType(ntWeblogAccounts);
    ASSERT_TRUE(feeds && weblog);
    EXPECT_EQ(weblog->leftIndex, feeds->rightIndex + 1);
    EXPECT_EQ(ParentOf(weblog->id)->id, FindNodeOfType(ntNewsbox)->id);

    // A second start finds everything in place and adds nothing.
    const long long rows = db.scalar("SELECT COUNT(*) FROM Feed");
    window.reset();
    window = MakeWindow(&services);
    window->runDeferredStartup();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed"), rows);
}

TEST_F(WindowStartupTest, HandOffsDuringStartupQuestionsArriveAfterTheStartup) {
    test::TempDir runtime;
    TSingleInstance instance(QString::fromStdString(runtime.str()));
    instance.holdHandOffs(); // as the program does before its start-up questions
    ASSERT_TRUE(instance.tryBecomeFirst());

    // Two later instances hand over while no window exists yet; both are acknowledged.
    std::atomic<int> delivered{0};
    std::thread senders([&] {
        delivered += TSingleInstance::sendToFirst(instance.socketPath(),
                                                  {TCommandCode::Subscribe, "feed:http://a/x"});
        delivered += TSingleInstance::sendToFirst(instance.socketPath(),
                                                  {TCommandCode::WeblogThis, "aGVsbG8="});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered == 2; }, 15000));
    senders.join();

    auto window = MakeWindow(&services, &instance);
    QCoreApplication::processEvents();
    EXPECT_TRUE(services->subscribed.isEmpty()) << "not before the window has started";
    window->setStartupCommand({TCommandCode::EmailThis, ""});
    window->runDeferredStartup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->editorBodies.isEmpty(); }, 5000));
    EXPECT_EQ(services->subscribed, QStringList{"http://a/x"});
    EXPECT_EQ(services->editorBodies, QStringList{"hello"});
    // The instance's own command came first.
    EXPECT_EQ(services->messages, QStringList{"'Email this' is not implemented yet"});

    // From now on a hand-off goes straight through.
    EXPECT_FALSE(instance.holdingHandOffs());
    std::thread late([&] {
        TSingleInstance::sendToFirst(instance.socketPath(), {TCommandCode::Subscribe, "http://b"});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return services->subscribed.size() == 2; }, 15000));
    late.join();
    EXPECT_EQ(services->subscribed.last(), "http://b");
}

TEST_F(WindowStartupTest, ClosingWhileMinimisedKeepsThePlacementToRestore) {
    struct Case {
        const char* name;
        bool maximisedFirst;
    };
    for (const Case& c : {Case{"normal", false}, Case{"maximised", true}}) {
        SCOPED_TRACE(c.name);
        Options().SetIsMaximised(false);
        Options().SetWidth(800);
        Options().SetHeight(600);
        {
            auto window = MakeWindow(&services);
            if (c.maximisedFirst) {
                window->showMaximized();
            } else {
                window->resize(700, 500);
                QCoreApplication::processEvents();
            }
            window->showMinimized();
            window->close();
        }
        EXPECT_EQ(Options().GetIsMaximised(), c.maximisedFirst);
        EXPECT_EQ(Options().GetWidth(), c.maximisedFirst ? 800 : 700);
        EXPECT_EQ(Options().GetHeight(), c.maximisedFirst ? 600 : 500);
        auto window = MakeWindow(&services);
        EXPECT_EQ(bool(window->windowState() & Qt::WindowMaximized), c.maximisedFirst);
        EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    }
}

} // namespace
} // namespace brontle
