// The New Feed and New Folder dialogs as windows over a real database: enabling while typing,
// the clipboard, credentials, what OK adds and where, and errors that keep the dialog open.
#include "DialogTestSupport.h"
#include "dialogs/FormNewFeed.h"
#include "dialogs/FormNewFolder.h"
#include "platform/BRSecrets.h"
#include "store/BRFeeds.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace brontle::test {
namespace {

class NewFeedDialogTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // The clipboard is cleared so that a dialog shown in any test does not take left-over text
        // as its address.
        QGuiApplication::clipboard()->clear();
        hooks.queueRefresh = [this](int id) { queued.push_back(id); };
        // Keeps the words that search mode hands over, in order.
        hooks.searchFeeds = [this](const std::string& words) { searched.push_back(words); };
    }

    TNewFeedHooks hooks;
    std::vector<int> queued;
    std::vector<std::string> searched;
};

TEST_F(NewFeedDialogTest, OpensInAddressModeWithOkDisabledAndTypingEnablesIt) {
    TNewFeedForm form(nullptr, -1, hooks);
    EXPECT_EQ(form.windowTitle(), "New Feed");
    auto* rbURL = Control<QRadioButton>(&form, "rbURL");
    auto* edURL = Control<QLineEdit>(&form, "edURL");
    auto* btnOk = Control<QPushButton>(&form, "btnOk");
    auto* edFeedsSearch = Control<QLineEdit>(&form, "edFeedsSearch");
    auto* btnAuthentication = Control<QPushButton>(&form, "btnAuthentication");
    // ASSERT, because every control found here is dereferenced below.
    ASSERT_TRUE(rbURL && edURL && btnOk && edFeedsSearch && btnAuthentication);
    form.show();
    EXPECT_TRUE(rbURL->isChecked());
    EXPECT_FALSE(btnOk->isEnabled());
    // The search field stays disabled while address mode is chosen.
    EXPECT_FALSE(edFeedsSearch->isEnabled());

    // A host without scheme passes once typed ("http://" is put in front for the test only).
    QTest::keyClicks(edURL, "example.com/rss");
    // OK follows each keystroke, and address() returns the text as typed, without a scheme added.
    EXPECT_TRUE(btnOk->isEnabled());
    EXPECT_EQ(form.address(), "example.com/rss");
    QTest::keyClicks(edURL, ".");
    EXPECT_FALSE(btnOk->isEnabled()) << "a trailing dot";
    // Backspace takes the dot off; the " x" typed next puts a blank inside the address, which
    // fails as well.
    QTest::keyClick(edURL, Qt::Key_Backspace);
    QTest::keyClicks(edURL, " x");
    EXPECT_FALSE(btnOk->isEnabled()) << "a blank";

    // A radio click tests the address as it stands: the same host no longer passes.
    edURL->setText("example.com/rss");
    EXPECT_TRUE(btnOk->isEnabled());
    Control<QRadioButton>(&form, "rbFeedsSearch")->click();
    // Search mode keeps OK enabled even with an empty search field, and disables the address and
    // authentication controls.
    EXPECT_TRUE(btnOk->isEnabled());
    EXPECT_FALSE(edURL->isEnabled());
    EXPECT_FALSE(btnAuthentication->isEnabled());
    EXPECT_TRUE(edFeedsSearch->isEnabled());
    rbURL->click();
    EXPECT_FALSE(btnOk->isEnabled());
    EXPECT_TRUE(edURL->isEnabled());
}

TEST_F(NewFeedDialogTest, ClipboardFillsAnEmptyAddressOnShow) {
    QGuiApplication::clipboard()->setText("http://example.com/from-clipboard.xml");
    {
        TNewFeedForm form(nullptr, -1, hooks);
        form.show();
        // On show, an empty address is filled from the clipboard when the clipboard text passes
        // the address check, and OK is enabled at once.
        EXPECT_EQ(form.address(), "http://example.com/from-clipboard.xml");
        EXPECT_TRUE(Control<QPushButton>(&form, "btnOk")->isEnabled());
    }
    QGuiApplication::clipboard()->setText("http://example.com/two words");
    {
        TNewFeedForm form(nullptr, -1, hooks);
        form.show();
        // A clipboard address with a blank fails the check, so it is ignored and the field stays
        // empty.
        EXPECT_EQ(form.address(), "");
    }
    // A hand-off's address is kept.
    QGuiApplication::clipboard()->setText("http://example.com/from-clipboard.xml");
    {
        TNewFeedForm form(nullptr, -1, hooks);
        form.setAddress("http://example.com/handed-over.xml");
        form.show();
        EXPECT_EQ(form.address(), "http://example.com/handed-over.xml");
        EXPECT_TRUE(Control<QPushButton>(&form, "btnOk")->isEnabled());
    }
}

TEST_F(NewFeedDialogTest, OkAddsTheFeedAfterTheFocusedFeedAndQueuesIt) {
    const int feeds = IdOfType(ntFeeds);
    const int first = Add("http://example.com/first.xml", feeds);
    const int last = Add("http://example.com/last.xml", feeds);
    // Cleared so the comparison below sees only what the dialog queues.
    queued.clear();

    // A hand-off with "www." and no scheme: stored as the web address it names.
    OnNextModal([](QWidget* dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    int newId = -2;
    // first is the focused node, so the new feed goes right after it and before last.
    EXPECT_TRUE(ShowNewFeedDialog(nullptr, "www.example.com/rss", first, &newId, hooks));
    ASSERT_GT(newId, 0);
    EXPECT_EQ(ChildrenOf(feeds), (std::vector<int>{first, newId, last}));
    EXPECT_EQ(queued, std::vector<int>{newId});

    TBRFeed feed;
    feed.id = newId;
    ASSERT_TRUE(feed.Load());
    EXPECT_EQ(feed.uri, "http://www.example.com/rss");
    // With no title given, the title starts as the stored address and userEditedTitle stays empty.
    EXPECT_EQ(feed.title, "http://www.example.com/rss");
    EXPECT_EQ(feed.type, ntFeed);
    EXPECT_FALSE(feed.requiresAuthentication);
    EXPECT_EQ(feed.userEditedTitle, "");
}

TEST_F(NewFeedDialogTest, CredentialsOfTheSubDialogGoWithTheFeedEncrypted) {
    const int searchFolders = IdOfType(ntSearchFolders);
    // Search Folders is the focused node here.
    TNewFeedForm form(nullptr, searchFolders, hooks);
    form.setAddress("http://example.com/private.xml");
    form.show();

    // Cancel keeps the earlier (empty) credentials.
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Feed Authentication");
        Control<QLineEdit>(dialog, "edUsername")->setText("ignored");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(&form, "btnAuthentication"), Qt::LeftButton);
    // The username typed before Cancel is dropped.
    EXPECT_EQ(form.presenter().userName(), "");

    OnNextModal([](QWidget* dialog) {
        auto* password = Control<QLineEdit>(dialog, "edPassword");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        Control<QLineEdit>(dialog, "edUsername")->setText("reader");
        // The password holds a two-byte UTF-8 character, so the round trip through encryption and
        // Load covers non-ASCII text.
        password->setText("s\xc3\xa9same");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(&form, "btnAuthentication"), Qt::LeftButton);

    // The sub-dialog starts empty each time.
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(Control<QLineEdit>(dialog, "edUsername")->text(), "");
        EXPECT_EQ(Control<QLineEdit>(dialog, "edPassword")->text(), "");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(&form, "btnAuthentication"), Qt::LeftButton);

    // The form's own OK, with the credentials taken from the second sub-dialog.
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_NE(form.addedFeed(), nullptr);
    const int id = form.addedFeed()->id;
    // "Search Folders" takes no subscriptions: the feed goes first into "Feeds".
    EXPECT_EQ(ChildrenOf(IdOfType(ntFeeds)).front(), id);

    const std::string stored =
        Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(id));
    // The column holds something other than the plain password, and DecryptStoredPassword turns it
    // back into that password.
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("sesame"), std::string::npos);
    EXPECT_EQ(DecryptStoredPassword(stored), "s\xc3\xa9same");
    TBRFeed feed;
    feed.id = id;
    ASSERT_TRUE(feed.Load());
    EXPECT_TRUE(feed.requiresAuthentication);
    EXPECT_EQ(feed.userName, "reader");
    // Load gives the password back decrypted, together with the username and the authentication
    // flag.
    EXPECT_EQ(feed.password, "s\xc3\xa9same");
}

TEST_F(NewFeedDialogTest, EmptyCredentialsAcceptedMeanNoAuthentication) {
    TNewFeedForm form(nullptr, -1, hooks);
    form.setAddress("http://example.com/open.xml");
    form.show();
    OnNextModal([](QWidget* dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    // The sub-dialog is accepted with both fields left empty.
    QTest::mouseClick(Control<QPushButton>(&form, "btnAuthentication"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    ASSERT_NE(form.addedFeed(), nullptr);
    // Empty credentials leave the authentication flag at 0.
    EXPECT_EQ(Int("SELECT FeedRequireAuthentication FROM Feed WHERE Id = " +
                  std::to_string(form.addedFeed()->id)),
              0);
}

TEST_F(NewFeedDialogTest, SearchModeHandsTheWordsOverAndAddsNothing) {
    const long long before = FeedCount();
    TNewFeedForm form(nullptr, -1, hooks);
    form.show();
    Control<QRadioButton>(&form, "rbFeedsSearch")->click();
    QTest::keyClicks(Control<QLineEdit>(&form, "edFeedsSearch"), "knitting patterns");
    // In search mode OK accepts the dialog after handing the words on exactly once.
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(searched, std::vector<std::string>{"knitting patterns"});
    EXPECT_EQ(FeedCount(), before);
    EXPECT_TRUE(queued.empty());
}

TEST_F(NewFeedDialogTest, CancelAddsNothing) {
    const long long before = FeedCount();
    OnNextModal([](QWidget* dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    // newId starts at 0, so the -1 below shows that the cancelled dialog wrote it.
    int newId = 0;
    EXPECT_FALSE(ShowNewFeedDialog(nullptr, "http://example.com/rss", -1, &newId, hooks));
    EXPECT_EQ(newId, -1);
    EXPECT_EQ(FeedCount(), before);
}

TEST_F(NewFeedDialogTest, AStoreErrorIsShownAndTheDialogStaysOpenWithItsAddress) {
    TNewFeedForm form(nullptr, -1, hooks);
    std::vector<std::string> errors;
    form.setErrorReporter([&](QWidget*, const std::string& m) { errors.push_back(m); });
    form.setAddress("http://example.com/rss");
    form.show();
    ShutdownDatabase(); // every store call now fails
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    // Exactly one message for the failed store call.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_TRUE(form.isVisible());
    // The address is still in the field, ready for another try.
    EXPECT_EQ(form.address(), "http://example.com/rss");
    EXPECT_EQ(form.addedFeed(), nullptr);
    EXPECT_TRUE(queued.empty());
    OpenDatabase(); // for TearDown
}

using NewFolderDialogTest = DialogStoreTest;

TEST_F(NewFolderDialogTest, OkAddsAFolderIntoTheFocusedFolder) {
    const int feeds = IdOfType(ntFeeds);
    const int existing = Add("http://example.com/rss", feeds);
    // The name field starts empty.
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "New Folder");
        auto* name = Control<QLineEdit>(dialog, "ledFolderName");
        EXPECT_EQ(name->text(), "");
        name->setText("Caf\xc3\xa9 news");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    int id = -2;
    EXPECT_TRUE(ShowNewFolderDialog(nullptr, feeds, &id));
    ASSERT_GT(id, 0);
    // The focused node is the Feeds folder, so the new folder goes into it ahead of the feed
    // already there.
    EXPECT_EQ(ChildrenOf(feeds), (std::vector<int>{id, existing}));
    TBRFeed folder;
    folder.id = id;
    ASSERT_TRUE(folder.Load());
    EXPECT_EQ(folder.type, ntFolder);
    EXPECT_EQ(folder.title, "Caf\xc3\xa9 news");
    EXPECT_FALSE(folder.requiresAuthentication);
}

TEST_F(NewFolderDialogTest, BlankOrEmptyNamesCloseWithoutAdding) {
    const long long before = FeedCount();
    // An empty name and a blank-only name behave the same.
    for (const char* name : {"", "   "}) {
        TNewFolderForm form(nullptr, -1);
        form.setFolderName(name);
        form.show();
        QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
        // The dialog is Accepted yet adds nothing, and no error is reported.
        EXPECT_EQ(form.result(), QDialog::Accepted) << '"' << name << '"';
        EXPECT_EQ(form.addedFolder(), nullptr);
    }
    EXPECT_EQ(FeedCount(), before);
}

} // namespace
} // namespace brontle::test
