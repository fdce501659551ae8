// The "Resolve Conflict" dialog over a real database and a local XML-RPC server: an action that
// succeeds closes it resolved, one that fails says why and leaves it open.
#include "dialogs/FormResolveConflict.h"

#include "dialogs/DialogTestSupport.h"
#include "support/LocalHttpServer.h"
#include "weblog/BRXmlRpcCodec.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

namespace brontle::test {
namespace {

// Each test starts from one saved post in conflict and a local server that answers for it.
// refuseEdits_ and broken_ steer the server's replies per test, and methods_ records the name of
// every XML-RPC method called.
class ResolveConflictDialogTest : public DialogStoreTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so the database exists before the account and post are saved
        // into it.
        DialogStoreTest::SetUp();
        // A MetaWeblog server that holds post "8" and may refuse edits.
        server_.Post("/RPC2", [this](const httplib::Request& req, httplib::Response& res) {
            const TXmlRpcCall call = ParseMethodCall(req.body);
            // Recorded before the broken_ check, so tests can count calls even when the server
            // then fails.
            methods_.push_back(call.methodName);
            if (broken_) {
                // A 500 with no body: the dialog turns this into "The server's copy cannot be
                // shown: There was a problem connecting…" and shows only the local copy.
                res.status = 500;
                return;
            }
            std::string body;
            // The server's copy differs from the local one in title and body. Neither copy has
            // categories, so that row is not marked as differing.
            if (call.methodName == "metaWeblog.getPost")
                body = EncodeMethodResponse(
                    TXmlRpcValue::Struct()
                        .Add("postid", TXmlRpcValue::String("8"))
                        .Add("title", TXmlRpcValue::String("Server title"))
                        .Add("description", TXmlRpcValue::String("<p>server</p>")));
            else if (call.methodName == "metaWeblog.editPost" && refuseEdits_)
                body = EncodeFaultResponse(401, "Sorry, you cannot edit this post.");
            else if (call.methodName == "metaWeblog.editPost")
                body = EncodeMethodResponse(TXmlRpcValue::Boolean(true));
            else
                body = EncodeMethodResponse(TXmlRpcValue::Array());
            res.set_content(body, "text/xml");
        });
        TWeblogAccountSetup setup;
        // The port comes from the running local server, so the account's calls reach the handler
        // above.
        setup.server = {"127.0.0.1", server_.port(), "/RPC2", "ann", "pass"};
        setup.blog = {"http://blog.invalid/", "1", "Ann's weblog"};
        // A custom weblog type with all three APIs set to MetaWeblog. The calls then arrive as the
        // metaWeblog.* names the handler matches.
        setup.weblogTypeId = kCustomWeblogType;
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi =
            kApiMetaWeblog;
        const int account = SaveWeblogAccount(setup);
        TPostDetail detail;
        detail.PostId = "8";
        detail.Title = "Local title";
        detail.Description = "<p>local</p>";
        // PostId "8" is the id the server's getPost returns, so the two copies are of the same
        // post.
        auto post = TBRWeblogPost::Create(account, detail);
        post->status = fisLocalPublished;
        // isConflict plus an originalTitle is the stored state the dialog opens on. Refresh and
        // Post are expected to clear it.
        post->isConflict = true;
        post->originalTitle = "Older server title";
        EXPECT_TRUE(post->Save());
        // Taken after Save, since the tests reload the post from the database by this id.
        postId_ = post->id;
    }

    // Opening the form already fetches the server's copy. The reporter catches messages from later
    // button actions in messages_ instead of showing them.
    std::unique_ptr<TResolveConflictForm> Open(int itemId) {
        auto form = std::make_unique<TResolveConflictForm>(nullptr, itemId);
        form->setMessageReporter([this](const std::string& m) { messages_.push_back(m); });
        return form;
    }

    LocalHttpServer server_;
    std::vector<std::string> methods_;
    std::vector<std::string> messages_;
    bool refuseEdits_ = false;
    bool broken_ = false;
    int postId_ = -1;
};

// Before choosing, the user sees both copies side by side, what differs marked, and which post
// it is about.
TEST_F(ResolveConflictDialogTest, BothCopiesAreShownSideBySideWithTheDifferencesMarked) {
    // Cleared so that only the calls made by opening the dialog are counted.
    methods_.clear();
    auto form = Open(postId_);
    EXPECT_EQ(methods_, std::vector<std::string>{"metaWeblog.getPost"});
    EXPECT_EQ(Control<QLabel>(form.get(), "lblMessage")->text(),
              QString::fromUtf8("\u201CLocal title\u201D was changed on the server while it was "
                                "edited here."));
    // Both titles differ, so both cells carry the "differs" property.
    const std::pair<const char*, const char*> differing[] = {{"lblLocalTitle", "Local title"},
                                                             {"lblServerTitle", "Server title"}};
    for (const auto& [name, text] : differing) {
        auto* cell = Control<QLabel>(form.get(), name);
        EXPECT_EQ(cell->text(), text);
        EXPECT_TRUE(cell->property("differs").toBool()) << name;
    }
    // Neither copy has categories: the same, so not marked.
    EXPECT_FALSE(Control<QLabel>(form.get(), "lblLocalCategories")->property("differs").toBool());
    // The paragraph tags are stripped: plain text is only "local" and "server".
    EXPECT_EQ(Control<QTextBrowser>(form.get(), "txtLocal")->toPlainText(), "local");
    EXPECT_EQ(Control<QTextBrowser>(form.get(), "txtServer")->toPlainText(), "server");
    EXPECT_TRUE(
        Control<QTextBrowser>(form.get(), "txtServer")->toHtml().contains("background-color"));

    // A server that fails: the local copy alone, and the reason.
    broken_ = true;
    auto offline = Open(postId_);
    EXPECT_TRUE(Control<QLabel>(offline.get(), "lblMessage")
                    ->text()
                    .contains("The server's copy cannot be shown: There was a problem connecting"));
    EXPECT_EQ(Control<QTextBrowser>(offline.get(), "txtLocal")->toPlainText(), "local");
    EXPECT_TRUE(Control<QTextBrowser>(offline.get(), "txtServer")->toPlainText().isEmpty());
}

TEST_F(ResolveConflictDialogTest, RefreshTakesTheServersCopyAndCloses) {
    auto form = Open(postId_);
    EXPECT_EQ(form->windowTitle(), "Resolve Conflict");
    // Refresh replaces the local copy with the server's: title "Server title", status fisNotSure,
    // conflict cleared, and no message reported.
    Control<QPushButton>(form.get(), "btnRefresh")->click();
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(form->resolved());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    auto post = LoadWeblogPost(postId_);
    EXPECT_EQ(post->title, "Server title");
    EXPECT_EQ(post->status, fisNotSure);
    EXPECT_FALSE(post->isConflict);
}

TEST_F(ResolveConflictDialogTest, ARefusedPublishStaysOpenInConflictAndCancelResolvesNothing) {
    // Opening only calls getPost, which this flag does not affect. Only the publish below gets the
    // fault.
    refuseEdits_ = true;
    auto form = Open(postId_);
    Control<QPushButton>(form.get(), "btnPublish")->click();
    // The fault's code and string are reported as "Error: (401) …".
    EXPECT_EQ(messages_,
              std::vector<std::string>{"Error: (401) Sorry, you cannot edit this post."});
    EXPECT_FALSE(form->resolved());
    EXPECT_NE(form->result(), QDialog::Accepted);
    // The stored conflict flag survives a failed publish.
    EXPECT_TRUE(LoadWeblogPost(postId_)->isConflict);

    refuseEdits_ = false;
    // The same form, still open, now posts successfully: the local title is kept, status becomes
    // fisPosted and originalTitle is cleared.
    Control<QPushButton>(form.get(), "btnPost")->click();
    EXPECT_TRUE(form->resolved());
    auto post = LoadWeblogPost(postId_);
    EXPECT_EQ(post->status, fisPosted);
    EXPECT_EQ(post->title, "Local title");
    EXPECT_TRUE(post->originalTitle.empty());

    // OnNextModal presses Cancel in the next modal dialog, so ShowResolveConflictDialog returns
    // false.
    OnNextModal([](QWidget* dialog) { Control<QPushButton>(dialog, "btnCancel")->click(); });
    EXPECT_FALSE(ShowResolveConflictDialog(nullptr, postId_));
}

TEST_F(ResolveConflictDialogTest, APostThatIsGoneIsSaidSo) {
    // An id well past the one post this fixture saves, so no post is loaded for it.
    auto form = Open(postId_ + 1000);
    // Cleared after opening, so only calls caused by the publish click would show.
    methods_.clear();
    Control<QPushButton>(form.get(), "btnPublish")->click();
    EXPECT_EQ(messages_, std::vector<std::string>{kPostNotLoaded});
    EXPECT_FALSE(form->resolved());
    EXPECT_TRUE(methods_.empty()) << "the server is not asked";
}

} // namespace
} // namespace brontle::test
