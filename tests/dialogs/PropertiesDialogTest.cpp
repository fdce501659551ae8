// The Feed Properties and Folder Properties dialogs over a real database: what loading shows,
// which edits enable Apply, the enabling rules of their pages, and what Apply and OK write.
#include "DialogTestSupport.h"
#include "dialogs/FormFeedProperties.h"
#include "dialogs/FormFolderProperties.h"
#include "platform/BRPaths.h"
#include "platform/BRSecrets.h"
#include "store/BRFeeds.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <filesystem>

namespace brontle::test {
namespace {

// Loads a feed row by id into a fresh object. A failed Load is only a non-fatal expectation, so
// the caller still gets the object and the test goes on to report its other mismatches.
std::unique_ptr<TBRFeed> LoadRow(int id) {
    auto feed = std::make_unique<TBRFeed>();
    feed->id = id;
    EXPECT_TRUE(feed->Load()) << "row " << id;
    return feed;
}

// Fixture whose SetUp writes one feed row with every field the dialog shows set to a value that
// differs from its default, so each page's loading can be checked against known values. The hooks
// only record what they were asked to do.
class FeedPropertiesTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // The default index matters twice below: item 0 of the frequency box is labelled from it
        // ("Default (1 Hour)"), and applying "Default" reschedules by it, giving 10:00 + 1 hour =
        // 11:00.
        Options().SetDefaultRefresh(3); // "1 Hour"
        feedId = Add("http://example.com/rss.xml", IdOfType(ntFeeds));
        auto feed = LoadRow(feedId);
        feed->title = "Example News";
        feed->homePage = "http://example.com/";
        feed->description = "All the news";
        // The last check (10:00) and the stored next update (14:00) differ so that Apply's
        // rescheduling visibly counts from the last check rather than keeping or shifting the
        // stored time.
        feed->lastChecked = checkedAt;
        feed->nextUpdate = DateTimeFromLocal(2024, 3, 5, 14, 0);
        feed->errorMessage = "Server said 500";
        feed->refreshOverride = 7; // "8 Hours"
        // A 14-day threshold with "refresh within" is shown by the dialog as 2 Weeks, which
        // LoadShowsTheRowOnEveryPage checks.
        feed->commentOptions = croRefreshWithin;
        feed->commentThresholdDays = 14;
        feed->alwaysCheckFlagged = true;
        feed->requiresAuthentication = true;
        feed->userName = "reader";
        feed->password = "open sesame";
        ASSERT_TRUE(feed->Save());
        // Browser openings and options displays are captured here, so the validator and
        // default-settings buttons can be checked without leaving the test.
        hooks.openBrowser = [this](const std::string& a) { opened.push_back(a); };
        hooks.showFeedOptions = [this](QWidget*) { ++optionsShown; };
    }

    // A form loaded with the feed; the tree node shows `unread`.
    std::unique_ptr<TFeedPropertiesForm> Open(int unread = 0) {
        auto form = std::make_unique<TFeedPropertiesForm>(nullptr, hooks);
        // Errors are collected rather than counted by hand, so tests can assert exactly how many
        // messages a refused action produced.
        form->setErrorReporter([this](QWidget*, const std::string& m) { errors.push_back(m); });
        // The unread count is passed in as the tree node shows it; loading happens before show so
        // the first painted state is the loaded one.
        form->loadFeed(feedId, unread);
        form->show();
        return form;
    }

    // Shorthand that looks a child control up by its object name through Control.
    template <class W> W* C(TFeedPropertiesForm& form, const char* name) {
        return Control<W>(&form, name);
    }
    void Click(TFeedPropertiesForm& form, const char* button) {
        QTest::mouseClick(C<QPushButton>(form, button), Qt::LeftButton);
    }

    // Shared by SetUp and the expectations, so the shown "last refreshed" text and the
    // rescheduling arithmetic both start from 10:00.
    const double checkedAt = DateTimeFromLocal(2024, 3, 5, 10, 0);
    int feedId = -1;
    TFeedPropertiesHooks hooks;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    int optionsShown = 0;
};

TEST_F(FeedPropertiesTest, LoadShowsTheRowOnEveryPage) {
    // 38 + 12 + 4 = 54 rows are added. The two updates below flag the four highest ids, and the
    // expected total of 50 shows these are the last batch, so removed and archived items drop out
    // of both counts.
    AddItems(feedId, 38, 2);
    AddItems(feedId, 12, 0);
    // Removed and archived items are not listed, so they are not counted.
    AddItems(feedId, 4, 2);
    Db().Execute("UPDATE FeedItem SET IsRemoved = 1 WHERE Id IN "
                 "(SELECT Id FROM FeedItem ORDER BY Id DESC LIMIT 2)");
    Db().Execute("UPDATE FeedItem SET IsArchived = 1 WHERE Id IN "
                 "(SELECT Id FROM FeedItem WHERE IsRemoved = 0 ORDER BY Id DESC LIMIT 2)");
    // 12 matches the 50 listed items minus the 38 counted as read.
    auto form = Open(12);
    TFeedPropertiesForm& f = *form;
    EXPECT_EQ(f.windowTitle(), "Feed Properties");
    auto* pages = C<QTabWidget>(f, "pcFeedProperties");
    ASSERT_EQ(pages->count(), 5);
    EXPECT_EQ(pages->currentIndex(), fppGeneral);
    EXPECT_EQ(f.helpTopic(), "feed properties");
    // Apply starts disabled, so filling the controls while loading must not count as a user edit.
    EXPECT_FALSE(C<QPushButton>(f, "btnApply")->isEnabled());

    EXPECT_EQ(C<QLineEdit>(f, "edTitle")->text(), "Example News");
    EXPECT_EQ(C<QLineEdit>(f, "edURL")->text(), "http://example.com/rss.xml");
    EXPECT_EQ(C<QLineEdit>(f, "edHomePage")->text(), "http://example.com/");
    EXPECT_TRUE(C<QLineEdit>(f, "edHomePage")->isReadOnly());
    EXPECT_EQ(C<QPlainTextEdit>(f, "edDescription")->toPlainText(), "All the news");

    EXPECT_EQ(C<QLineEdit>(f, "edTotalItems")->text(), "50");
    EXPECT_EQ(C<QLineEdit>(f, "edTotalReadItems")->text(), "38");

    auto* frequency = C<QComboBox>(f, "cbRefreshFrequency");
    // Twelve entries: "Default" at index 0 followed by eleven fixed choices, the last of which
    // (index 11) is "Never".
    ASSERT_EQ(frequency->count(), 12);
    EXPECT_EQ(frequency->itemText(0), "Default (1 Hour)");
    EXPECT_EQ(frequency->currentText(), "8 Hours");
    EXPECT_EQ(C<QLineEdit>(f, "edLastRefreshed")->text().toStdString(),
              DialogDateTimeText(checkedAt));
    EXPECT_EQ(C<QLineEdit>(f, "edNextRefresh")->text().toStdString(),
              DialogDateTimeText(DateTimeFromLocal(2024, 3, 5, 14, 0)));
    EXPECT_EQ(C<QPlainTextEdit>(f, "edErrorsFound")->toPlainText(), "Server said 500");

    EXPECT_TRUE(C<QCheckBox>(f, "cbRequiresAuthentication")->isChecked());
    EXPECT_EQ(C<QLineEdit>(f, "edUsername")->text(), "reader");
    EXPECT_EQ(C<QLineEdit>(f, "edPassword")->text(), "open sesame");
    EXPECT_EQ(C<QLineEdit>(f, "edPassword")->echoMode(), QLineEdit::Password);

    EXPECT_TRUE(C<QRadioButton>(f, "rbRefreshComment")->isChecked());
    // The stored 14 days is split into the largest whole unit: 14 / 7 = 2 Weeks.
    EXPECT_EQ(C<QSpinBox>(f, "seCommentTimeAmount")->value(), 2);
    EXPECT_EQ(C<QComboBox>(f, "cbCommentTimeSpan")->currentText(), "Weeks");
    EXPECT_TRUE(C<QCheckBox>(f, "cbAlwaysRefreshComments")->isChecked());

    // The help topic follows the current page rather than being fixed for the dialog.
    pages->setCurrentIndex(fppRefresh);
    EXPECT_EQ(f.helpTopic(), "feed refresh frequency");
}

// A user-edited title takes precedence over the feed's own title in the Title box.
TEST_F(FeedPropertiesTest, UserTitleIsShownBeforeTheTitle) {
    auto feed = LoadRow(feedId);
    feed->userEditedTitle = "My pick";
    ASSERT_TRUE(feed->Save());
    auto form = Open();
    EXPECT_EQ(C<QLineEdit>(*form, "edTitle")->text(), "My pick");
}

TEST_F(FeedPropertiesTest, EveryUserEditEnablesApply) {
    using Edit = std::function<void(TFeedPropertiesForm&)>;
    // Each entry is one kind of user edit. The loop below opens a fresh form for every entry, so
    // an edit that fails to enable Apply cannot be hidden by an earlier one.
    const std::pair<const char*, Edit> edits[] = {
        {"title", [this](auto& f) { QTest::keyClicks(C<QLineEdit>(f, "edTitle"), "x"); }},
        {"url", [this](auto& f) { QTest::keyClicks(C<QLineEdit>(f, "edURL"), "x"); }},
        {"refresh", [this](auto& f) { C<QComboBox>(f, "cbRefreshFrequency")->setCurrentIndex(2); }},
        {"user", [this](auto& f) { QTest::keyClicks(C<QLineEdit>(f, "edUsername"), "x"); }},
        {"password", [this](auto& f) { QTest::keyClicks(C<QLineEdit>(f, "edPassword"), "x"); }},
        {"amount", [this](auto& f) { C<QSpinBox>(f, "seCommentTimeAmount")->setValue(9); }},
        {"unit", [this](auto& f) { C<QComboBox>(f, "cbCommentTimeSpan")->setCurrentIndex(0); }},
        {"flagged", [this](auto& f) { C<QCheckBox>(f, "cbAlwaysRefreshComments")->click(); }},
        {"auth box", [this](auto& f) { C<QCheckBox>(f, "cbRequiresAuthentication")->click(); }},
        {"comment radio", [this](auto& f) { C<QRadioButton>(f, "rbDoNotRefresh")->click(); }},
    };
    for (const auto& [name, edit] : edits) {
        auto form = Open();
        ASSERT_FALSE(C<QPushButton>(*form, "btnApply")->isEnabled()) << name;
        edit(*form);
        EXPECT_TRUE(C<QPushButton>(*form, "btnApply")->isEnabled()) << name;
    }
}

TEST_F(FeedPropertiesTest, PagesEnableTheirControlsByTheirSwitches) {
    auto form = Open();
    TFeedPropertiesForm& f = *form;
    auto* box = C<QCheckBox>(f, "cbRequiresAuthentication");
    const char* authControls[] = {"lblUsername", "edUsername", "lblPassword", "edPassword"};
    // SetUp stored authentication as required, so the first click unchecks the box (controls
    // disabled) and the second checks it again (controls enabled).
    for (bool on : {false, true}) {
        box->click();
        ASSERT_EQ(box->isChecked(), on);
        for (const char* name : authControls)
            EXPECT_EQ(C<QWidget>(f, name)->isEnabled(), on) << name;
    }

    struct Case {
        const char* radio;
        TCommentControlsEnabling expected;
    };
    const Case cases[] = {{"rbCommentUseDefault", {false, false, false, true}},
                          {"rbDoNotRefresh", {false, false, false, false}},
                          {"rbRefreshComment", {true, true, true, false}}};
    for (const Case& c : cases) {
        C<QRadioButton>(f, c.radio)->click();
        TCommentControlsEnabling seen{C<QWidget>(f, "seCommentTimeAmount")->isEnabled(),
                                      C<QWidget>(f, "cbCommentTimeSpan")->isEnabled(),
                                      C<QWidget>(f, "cbAlwaysRefreshComments")->isEnabled(),
                                      C<QWidget>(f, "btnCommentDefaultSettings")->isEnabled()};
        EXPECT_EQ(seen, c.expected) << c.radio;
    }
    Click(f, "btnCommentDefaultSettings"); // disabled while a window of its own is chosen
    // The loop left "Refresh within" chosen, so the button is disabled and the click must not
    // reach the showFeedOptions hook.
    EXPECT_EQ(optionsShown, 0);
    C<QRadioButton>(f, "rbCommentUseDefault")->click();
    Click(f, "btnCommentDefaultSettings");
    EXPECT_EQ(optionsShown, 1);
}

TEST_F(FeedPropertiesTest, ApplyWithAnIntervalSchedulesFromTheLastCheck) {
    auto form = Open();
    TFeedPropertiesForm& f = *form;
    // Index 5 is "2 Hours"; counted from the last check at 10:00, the next update becomes 12:00.
    C<QComboBox>(f, "cbRefreshFrequency")->setCurrentIndex(5); // "2 Hours"
    Click(f, "btnApply");
    ASSERT_TRUE(errors.empty()) << errors.front();
    const double noon = DateTimeFromLocal(2024, 3, 5, 12, 0);
    EXPECT_EQ(C<QLineEdit>(f, "edNextRefresh")->text().toStdString(), DialogDateTimeText(noon));
    EXPECT_FALSE(C<QPushButton>(f, "btnApply")->isEnabled());
    EXPECT_TRUE(f.applied());
    auto row = LoadRow(feedId);
    EXPECT_EQ(row->refreshOverride, 5);
    // Times are in days, so the tolerance of 1/86400 allows one second of rounding.
    EXPECT_NEAR(row->nextUpdate, noon, 1.0 / 86400);
    // Applying reschedules but leaves the last-checked time as loaded.
    EXPECT_DOUBLE_EQ(row->lastChecked, checkedAt);

    // "Default" follows the setting ("1 Hour" here).
    C<QComboBox>(f, "cbRefreshFrequency")->setCurrentIndex(0);
    Click(f, "btnApply");
    // "Default" is written as override 0 and scheduled with the 1-hour default: 10:00 + 1 hour =
    // 11:00.
    EXPECT_NEAR(LoadRow(feedId)->nextUpdate, DateTimeFromLocal(2024, 3, 5, 11, 0), 1.0 / 86400);
    EXPECT_EQ(LoadRow(feedId)->refreshOverride, 0);
}

TEST_F(FeedPropertiesTest, ApplyWithNeverKeepsTheNextUpdate) {
    const double before = LoadRow(feedId)->nextUpdate;
    // Default index 10 is "Never", so the two passes reach "Never" by two routes: picking index 11
    // directly with a 1-hour default, or picking "Default" while the default is 10.
    for (int defaultRefresh : {3, 10}) {
        Options().SetDefaultRefresh(defaultRefresh);
        auto form = Open();
        // "Never" itself, or "Default" while the default is "Never".
        C<QComboBox>(*form, "cbRefreshFrequency")->setCurrentIndex(defaultRefresh == 10 ? 0 : 11);
        Click(*form, "btnApply");
        EXPECT_EQ(C<QLineEdit>(*form, "edNextRefresh")->text(), "Never") << defaultRefresh;
        EXPECT_DOUBLE_EQ(LoadRow(feedId)->nextUpdate, before) << defaultRefresh;
    }
    // The last pass chose "Default", which is stored as override 0.
    EXPECT_EQ(LoadRow(feedId)->refreshOverride, 0);
}

TEST_F(FeedPropertiesTest, ApplyWritesTheEditedFields) {
    auto form = Open();
    TFeedPropertiesForm& f = *form;
    C<QLineEdit>(f, "edTitle")->setText("Renamed");
    C<QLineEdit>(f, "edURL")->setText("https://example.org/atom.xml");
    // "Refresh within" is already chosen from loading; clicking it again keeps it chosen.
    C<QRadioButton>(f, "rbRefreshComment")->click();
    C<QSpinBox>(f, "seCommentTimeAmount")->setValue(3);
    C<QComboBox>(f, "cbCommentTimeSpan")->setCurrentIndex(2); // "Months"
    C<QCheckBox>(f, "cbAlwaysRefreshComments")->setChecked(false);
    C<QLineEdit>(f, "edUsername")->setText("someone");
    C<QLineEdit>(f, "edPassword")->setText("n\xc3\xa9w secret");
    Click(f, "btnApply");
    ASSERT_TRUE(errors.empty()) << errors.front();

    auto row = LoadRow(feedId);
    // The edited Title goes to the user-edited title, and the feed's own title is kept.
    EXPECT_EQ(row->userEditedTitle, "Renamed");
    EXPECT_EQ(row->title, "Example News");
    EXPECT_EQ(row->uri, "https://example.org/atom.xml");
    EXPECT_EQ(row->commentOptions, croRefreshWithin);
    EXPECT_EQ(row->commentThresholdDays, 90);
    EXPECT_FALSE(row->alwaysCheckFlagged);
    EXPECT_TRUE(row->requiresAuthentication);
    EXPECT_EQ(row->userName, "someone");
    EXPECT_EQ(row->password, "n\xc3\xa9w secret");
    // The raw column must not hold the password text, yet must decrypt back to it exactly,
    // including the two-byte UTF-8 character.
    const std::string stored =
        Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feedId));
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(DecryptStoredPassword(stored), "n\xc3\xa9w secret");

    // Turning authentication off and choosing "Do not refresh" are written as well.
    C<QCheckBox>(f, "cbRequiresAuthentication")->click();
    C<QRadioButton>(f, "rbDoNotRefresh")->click();
    Click(f, "btnApply");
    row = LoadRow(feedId);
    EXPECT_FALSE(row->requiresAuthentication);
    EXPECT_EQ(row->commentOptions, croDoNotRefresh);
}

// A changed address passes the subscription rule; a refused one writes nothing at all.
TEST_F(FeedPropertiesTest, AChangedAddressMustBeOneToSubscribeTo) {
    auto form = Open();
    TFeedPropertiesForm& f = *form;
    // Each refused address, including empty and blank, gives exactly one error. The title edited
    // alongside it is not written either, so a refused address stops the whole Apply rather than
    // only the address.
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "", "   "}) {
        errors.clear();
        C<QLineEdit>(f, "edTitle")->setText("Not kept");
        C<QLineEdit>(f, "edURL")->setText(refused);
        Click(f, "btnApply");
        EXPECT_EQ(errors.size(), 1u) << refused;
        auto row = LoadRow(feedId);
        EXPECT_EQ(row->uri, "http://example.com/rss.xml") << refused;
        EXPECT_EQ(row->userEditedTitle, "") << refused;
    }
    errors.clear();
    C<QLineEdit>(f, "edURL")->setText("feed://example.org/rss");
    Click(f, "btnApply");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(LoadRow(feedId)->uri, "http://example.org/rss");
}

// With the key file replaced, the box is empty and says why; saving other edits keeps the stored
// password, so restoring the old key would bring it back.
TEST_F(FeedPropertiesTest, AnUnreadablePasswordIsAskedForAndKept) {
    const std::string stored =
        Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feedId));
    // Overwriting the key file with 32 'k' bytes leaves the stored ciphertext unreadable; the old
    // key is kept so it can be restored at the end.
    const std::filesystem::path key = std::filesystem::path(GetDataFolder()) / "secret.key";
    const std::string oldKey = ReadFile(key);
    WriteFile(key, std::string(32, 'k'));
    {
        auto form = Open();
        auto* password = C<QLineEdit>(*form, "edPassword");
        EXPECT_EQ(password->text(), "");
        EXPECT_EQ(password->placeholderText().toStdString(), kPasswordMustBeEnteredAgain);
        C<QLineEdit>(*form, "edTitle")->setText("Renamed");
        Click(*form, "btnApply");
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // The Apply that saved the new title left the password column byte-for-byte unchanged instead
    // of writing the empty box over it.
    EXPECT_EQ(Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feedId)), stored);
    WriteFile(key, oldKey);
    EXPECT_EQ(LoadRow(feedId)->password, "open sesame");
}

TEST_F(FeedPropertiesTest, OkSavesEvenWithApplyDisabledAndCancelSavesNothing) {
    {
        auto form = Open();
        C<QLineEdit>(*form, "edTitle")->setText("Not kept");
        // Cancel after an edit reports nothing applied and leaves the row untouched.
        Click(*form, "btnCancel");
        EXPECT_FALSE(form->applied());
        EXPECT_EQ(LoadRow(feedId)->userEditedTitle, "");
    }
    // The callback runs once the modal dialog is up. It checks that no edit enabled Apply, then
    // presses OK, which must still save.
    OnNextModal([](QWidget* dialog) {
        ASSERT_FALSE(Control<QPushButton>(dialog, "btnApply")->isEnabled());
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    TNodePropertiesResult result = ShowFeedPropertiesDialog(nullptr, feedId, 0, hooks);
    EXPECT_TRUE(result.applied);
    // The unchanged display title becomes the user title.
    EXPECT_EQ(result.userEditedTitle, "Example News");
    EXPECT_EQ(LoadRow(feedId)->userEditedTitle, "Example News");
    // The returned result carries the title and address the tree node needs, taken from what was
    // saved.
    EXPECT_EQ(result.uri, "http://example.com/rss.xml");
}

TEST_F(FeedPropertiesTest, ValidatorGetsTheCurrentAddressFormEncoded) {
    auto form = Open();
    C<QLineEdit>(*form, "edURL")->setText("http://example.com/a b");
    Click(*form, "btnValidator");
    ASSERT_EQ(opened.size(), 1u);
    // The address is form-encoded with lowercase hex: ':' becomes %3a, '/' becomes %2f and the
    // space becomes '+'.
    EXPECT_EQ(opened[0],
              std::string(kFeedValidatorCheckPage) + "?url=http%3a%2f%2fexample.com%2fa+b");
}

TEST_F(FeedPropertiesTest, ARowThatCannotBeLoadedIsNotWrittenOver) {
    // An id 1000 past the only feed has no row; the count at the end confirms it still has none.
    const int missing = feedId + 1000;
    TFeedPropertiesForm form(nullptr, hooks);
    form.setErrorReporter([this](QWidget*, const std::string& m) { errors.push_back(m); });
    form.loadFeed(missing, 0);
    form.show();
    EXPECT_EQ(Control<QLineEdit>(&form, "edURL")->text(), "");
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    // One error in total across the failed load and the OK press. OK neither applies nor closes
    // the form, and no row is created for the missing id.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(form.applied());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Int("SELECT COUNT(*) FROM Feed WHERE Id = " + std::to_string(missing)), 0);
}

// --- Folder Properties ---------------------------------------------------------------------------

class FolderPropertiesTest : public DialogStoreTest {
protected:
    // Adds a folder named "Reading" under the feeds root, then stores a description and the given
    // display option on its row.
    int AddFolder(int displayOption) {
        const int id = Add("Reading", IdOfType(ntFeeds), ntFolder);
        auto row = LoadRow(id);
        row->description = "Long reads";
        row->displayOption = displayOption;
        EXPECT_TRUE(row->Save());
        return id;
    }
};

TEST_F(FolderPropertiesTest, LoadShowsTheDisplayOption) {
    struct Case {
        int stored;
        bool checked;
        const char* selected;
    };
    // Stored 0 leaves the override unchecked with "items in this folder" chosen; 1 and 2 check it
    // and choose this folder or subfolders respectively.
    const Case cases[] = {{0, false, "rbItemsInThisFolder"},
                          {1, true, "rbItemsInThisFolder"},
                          {2, true, "rbItemsInSubfolders"}};
    for (const Case& c : cases) {
        const int id = AddFolder(c.stored);
        TFolderPropertiesForm form;
        ASSERT_TRUE(form.loadFolder(id));
        EXPECT_EQ(form.windowTitle(), "Folder Properties");
        EXPECT_EQ(Control<QLineEdit>(&form, "edTitle")->text(), "Reading");
        EXPECT_EQ(Control<QPlainTextEdit>(&form, "edDescription")->toPlainText(), "Long reads");
        EXPECT_EQ(Control<QCheckBox>(&form, "cbOverrideFolderDisplay")->isChecked(), c.checked);
        EXPECT_TRUE(Control<QRadioButton>(&form, c.selected)->isChecked()) << c.stored;
        // The two radio buttons are enabled only while the override box is checked.
        for (const char* radio : {"rbItemsInThisFolder", "rbItemsInSubfolders"})
            EXPECT_EQ(Control<QRadioButton>(&form, radio)->isEnabled(), c.checked) << c.stored;
    }
}

TEST_F(FolderPropertiesTest, ApplyWritesTitleDescriptionAndDisplayOption) {
    const int id = AddFolder(0);
    TFolderPropertiesForm form;
    ASSERT_TRUE(form.loadFolder(id));
    form.show();
    auto* box = Control<QCheckBox>(&form, "cbOverrideFolderDisplay");
    // Starting from 0, checking the override enables the radio buttons, and choosing subfolders
    // then writes 2.
    box->click();
    EXPECT_TRUE(Control<QRadioButton>(&form, "rbItemsInSubfolders")->isEnabled());
    Control<QRadioButton>(&form, "rbItemsInSubfolders")->click();
    Control<QLineEdit>(&form, "edTitle")->setText("Essays");
    Control<QPlainTextEdit>(&form, "edDescription")->setPlainText("Longer\nreads");
    QTest::mouseClick(Control<QPushButton>(&form, "btnApply"), Qt::LeftButton);
    EXPECT_TRUE(form.applied());
    auto row = LoadRow(id);
    EXPECT_EQ(row->userEditedTitle, "Essays");
    EXPECT_EQ(row->title, "Reading");
    EXPECT_EQ(row->description, "Longer\nreads");
    EXPECT_EQ(row->displayOption, 2);

    // Turning the override off writes 0 whatever radio button is chosen.
    box->click();
    EXPECT_FALSE(Control<QRadioButton>(&form, "rbItemsInSubfolders")->isEnabled());
    QTest::mouseClick(Control<QPushButton>(&form, "btnApply"), Qt::LeftButton);
    EXPECT_EQ(LoadRow(id)->displayOption, 0);
}

TEST_F(FolderPropertiesTest, OkReturnsWhatTheTreeNodeTakes) {
    const int id = AddFolder(0);
    OnNextModal([](QWidget* dialog) {
        // Checking the override alone keeps the default "this folder" choice, so OK writes and
        // returns display option 1.
        Control<QCheckBox>(dialog, "cbOverrideFolderDisplay")->click();
        Control<QLineEdit>(dialog, "edTitle")->setText("Essays");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    TNodePropertiesResult result = ShowFolderPropertiesDialog(nullptr, id);
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.userEditedTitle, "Essays");
    EXPECT_EQ(result.displayOption, 1);
    EXPECT_EQ(LoadRow(id)->displayOption, 1);

    OnNextModal([](QWidget* dialog) {
        Control<QLineEdit>(dialog, "edTitle")->setText("Dropped");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    // Cancel returns not-applied, and the title from the earlier OK stays stored.
    EXPECT_FALSE(ShowFolderPropertiesDialog(nullptr, id).applied);
    EXPECT_EQ(LoadRow(id)->userEditedTitle, "Essays");
}

TEST_F(FolderPropertiesTest, AFolderThatCannotBeLoadedShowsEmptyFieldsAndSavesNothing) {
    TFolderPropertiesForm form;
    std::vector<std::string> errors;
    form.setErrorReporter([&](QWidget*, const std::string& m) { errors.push_back(m); });
    // loadFolder reports failure for an unknown id, leaving the fields empty and the override
    // unchecked.
    EXPECT_FALSE(form.loadFolder(123456));
    form.show();
    EXPECT_EQ(Control<QLineEdit>(&form, "edTitle")->text(), "");
    EXPECT_FALSE(Control<QCheckBox>(&form, "cbOverrideFolderDisplay")->isChecked());
    QTest::mouseClick(Control<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    // Pressing OK on the unloaded folder produces exactly one error and applies nothing.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(form.applied());
}

} // namespace
} // namespace brontle::test
