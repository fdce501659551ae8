// The "Post Comment" dialog over a real database, posting to a local HTTP server that records
// what it received.
#include "dialogs/FormCommentPost.h"

#include "dialogs/DialogTestSupport.h"
#include "support/LocalHttpServer.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace brontle::test {
namespace {

// Fixture over DialogStoreTest with one feed holding two items and a local server whose /comment
// handler answers with whatever status_ holds when each request arrives, so a test can switch a
// later Submit from failure to success.
class CommentPostDialogTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // feedId_ is the feed both items belong to; the dialog must report it through feedId() and
        // store the remembered commenter on that feed's row.
        feedId_ = Add("http://gulls.example.org/feed", IdOfType(ntFeeds));
        AddItems(feedId_, 2, 0);
        // The two items are told apart only by Id: first_ is the lower and second_ the higher.
        first_ = static_cast<int>(Int("SELECT MIN(Id) FROM FeedItem"));
        second_ = static_cast<int>(Int("SELECT MAX(Id) FROM FeedItem"));
        // The lambda captures this and not the status, so a change to status_ between submits is
        // seen by the next request.
        server_.Post("/comment", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status_;
        });
    }

    // A dialog prepared for the item, posting directly (no proxy from the environment), its
    // errors collected instead of shown.
    std::unique_ptr<TCommentPostForm> Open(int itemId) {
        auto form = std::make_unique<TCommentPostForm>();
        THttpOptions direct;
        direct.proxyOption = kProxyDirect;
        form->setHttpOptions(direct);
        // Every dialog opened in one test adds to the same errors_, so counts are over all of that
        // test's dialogs.
        form->setErrorReporter([this](QWidget*, const std::string& m) { errors_.push_back(m); });
        form->SetItem(itemId);
        form->SetCommentAddress(server_.Url("/comment"));
        form->Prepare();
        return form;
    }

    // A QLineEdit of that object name is tried first; any other name is taken to be a
    // QPlainTextEdit, which is how memComment is filled.
    void Type(QWidget* form, const char* field, const QString& text) {
        if (auto* line = form->findChild<QLineEdit*>(QString::fromLatin1(field)))
            line->setText(text);
        else
            Control<QPlainTextEdit>(form, field)->setPlainText(text);
    }

    // Only for line edits; the comment memo is read with toPlainText instead.
    QString Field(QWidget* form, const char* field) {
        return Control<QLineEdit>(form, field)->text();
    }

    LocalHttpServer server_;
    // Status the /comment handler answers with; 200 unless a test sets another before submitting.
    int status_ = 200;
    // -1 until SetUp fills them.
    int feedId_ = -1, first_ = -1, second_ = -1;
    std::vector<std::string> errors_;
};

TEST_F(CommentPostDialogTest, SubmitSendsTheCommentAndTheNextOneStartsWithTheCommenter) {
    auto form = Open(first_);
    EXPECT_EQ(form->windowTitle(), "Post Comment");
    EXPECT_EQ(form->feedId(), feedId_);
    // A name with a non-ASCII character, given as UTF-8 bytes, so the body has to match the
    // charset the Content-Type declares.
    Type(form.get(), "ledName", QString::fromUtf8("J\xC3\xBCrgen"));
    Type(form.get(), "ledEmail", "j@example.org");
    Type(form.get(), "ledUrl", "http://j.example.org/");
    // The ampersand must come out escaped exactly as BuildCommentDocument escapes it for the
    // bodies to be equal.
    Type(form.get(), "memComment", "Lovely & loud.");
    Control<QPushButton>(form.get(), "btnSubmit")->click();
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    auto request = server_.LastRequest("/comment");
    EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
    // The confirmation names the host the post went to, here the local server's 127.0.0.1.
    EXPECT_EQ(form->confirmation(), "The comment was accepted by 127.0.0.1.");
    // The empty string stands for the title, which was never typed.
    EXPECT_EQ(request.body, BuildCommentDocument({"J\xC3\xBCrgen", "j@example.org",
                                                  "http://j.example.org/", "", "Lovely & loud."}));

    // The second comment on the same feed: the commenter is filled in, title and text are not.
    auto next = Open(second_);
    // The commenter is remembered per feed after a successful post, so an item of the same feed
    // opens with those fields filled.
    EXPECT_EQ(Field(next.get(), "ledName"), QString::fromUtf8("J\xC3\xBCrgen"));
    EXPECT_EQ(Field(next.get(), "ledEmail"), "j@example.org");
    EXPECT_EQ(Field(next.get(), "ledUrl"), "http://j.example.org/");
    EXPECT_TRUE(Field(next.get(), "ledTitle").isEmpty());
    EXPECT_TRUE(Control<QPlainTextEdit>(next.get(), "memComment")->toPlainText().isEmpty());
}

TEST_F(CommentPostDialogTest, AFailedPostIsShownAndKeepsEverythingTyped) {
    // Set before opening so the first Submit gets a 500.
    status_ = 500;
    auto form = Open(first_);
    Type(form.get(), "ledName", "Ann");
    Type(form.get(), "ledTitle", "Hello");
    Type(form.get(), "memComment", "A long comment worth keeping.");
    // Submit is called directly; the button is not needed to post.
    form->Submit();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Server error (500)");
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(Field(form.get(), "ledTitle"), "Hello");
    EXPECT_EQ(Control<QPlainTextEdit>(form.get(), "memComment")->toPlainText(),
              "A long comment worth keeping.");
    // A failed post remembers nothing; IFNULL turns a NULL column into '', so the check holds
    // whether the column is NULL or empty.
    EXPECT_TRUE(
        Text("SELECT IFNULL(CommentAuthor, '') FROM Feed WHERE Id = " + std::to_string(feedId_))
            .empty());

    // Tried again once the server is back: sent, remembered, closed.
    status_ = 200;
    // The same form is submitted again with the fields kept from the failed attempt.
    form->Submit();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Only now, after the server accepted the comment, is the name stored on the feed.
    EXPECT_EQ(Text("SELECT CommentAuthor FROM Feed WHERE Id = " + std::to_string(feedId_)), "Ann");
}

TEST_F(CommentPostDialogTest, CancelAndRefusedAddressesStoreAndSendNothing) {
    auto form = Open(first_);
    Type(form.get(), "ledName", "Cancelled");
    Control<QPushButton>(form.get(), "btnCancel")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);

    // A second dialog on the same item whose address is replaced after Prepare with a file:
    // address.
    auto unsafe = Open(first_);
    unsafe->SetCommentAddress("file:///etc/passwd");
    Type(unsafe.get(), "ledName", "Refused");
    unsafe->Submit();
    // Exactly one error: the cancelled dialog reported none, so this one is the refusal.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("not a web address"), std::string::npos);
    // Zero requests in the whole test: neither the cancel nor the refused address reached the
    // server.
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_TRUE(
        Text("SELECT IFNULL(CommentAuthor, '') FROM Feed WHERE Id = " + std::to_string(feedId_))
            .empty());
}

} // namespace
} // namespace brontle::test
