// The Options dialog over a real settings file and database: every control shows its setting from
// brontle.ini and Apply writes it back (and nothing else), the optimisation interval's units, the
// enabling rules, the spin boxes' bounds, refused proxy input that writes nothing, the proxy
// password, "Reset All" and the Apply hook.
#include "DialogTestSupport.h"
#include "dialogs/FormOptions.h"
#include "platform/BRFeedHandler.h"
#include "platform/BRPaths.h"
#include "platform/BRSecrets.h"
#include "settings/SearchEngines.h"
#include "store/BRFeeds.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <map>

namespace brontle::test {
namespace {

// Every setting as the file gives it back, by key.
std::map<std::string, std::string> StoredSettings() {
    // A new TBROptions on the same file reads what is on disk, not what the shared Options object
    // holds in memory.
    TBROptions fresh(Options().FileName());
    std::map<std::string, std::string> all;
    for (const OptionKey& key : OptionKeys())
        all[std::string(key.name)] = fresh.GetByName(key.name).value_or("?");
    return all;
}

// The keys whose stored values differ between two readings.
std::vector<std::string> ChangedKeys(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : after)
        if (before.at(key) != value)
            changed.push_back(key);
    return changed;
}

class OptionsDialogTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // A custom proxy that passes the checks, so any row may switch to it.
        Options().SetCustomProxyHost("proxy.lan");
        Options().SetCustomProxyPort(3128);
        // A fixed program path, so Make Default registers a known path and the test can check it.
        hooks.programPath = [] { return std::string("/opt/brontle/bin/brontle-reader"); };
        hooks.applied = [this] { ++appliedCalls; };
        // Records each question and answers with the answer field, which a test sets before the
        // click.
        hooks.ask = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        hooks.inform = [this](const std::string& m) { notes.push_back(m); };
    }

    // Every dialog reports into errors, so a test can assert that nothing went wrong.
    std::unique_ptr<TOptionsForm> Open() {
        auto form = std::make_unique<TOptionsForm>(nullptr, hooks);
        form->setErrorReporter([this](QWidget*, const std::string& m) { errors.push_back(m); });
        form->show();
        return form;
    }
    template <class W> W* C(TOptionsForm& form, const char* name) {
        return Control<W>(&form, name);
    }
    // Goes through QAbstractButton, so it works for push buttons, check boxes and radio buttons
    // alike.
    void Click(TOptionsForm& form, const char* name) {
        QTest::mouseClick(C<QAbstractButton>(form, name), Qt::LeftButton);
    }

    // For the fixture's lifetime these variables point into the test root, so lookups through them
    // find only folders made for the test.
    ScopedEnv systemData{"XDG_DATA_DIRS", (folders_.root() / "system-data").string()};
    ScopedEnv systemConfig{"XDG_CONFIG_DIRS", (folders_.root() / "system-config").string()};
    TOptionsHooks hooks;
    int appliedCalls = 0;
    // false by default, so a question a test does not expect is declined.
    bool answer = false;
    std::vector<std::string> questions;
    std::vector<std::string> notes;
    std::vector<std::string> errors;
};

// One control of the dialog: the setting behind it as the file holds it before the dialog opens,
// what the control then shows, the user's edit, and what Apply writes.
struct ControlCase {
    // objectName of the widget under test.
    const char* control;
    // Key in brontle.ini; several radio rows share one key.
    const char* key;
    const char* fileText; // written into brontle.ini before the dialog opens
    const char* shown;    // check box "1"/"0", spin value, drop-down index, edit text; radio: "1"
    const char* edit;     // the same forms; for a radio button, the name of the one to click
    const char* written;  // the key's value after Apply
};

// Radio rows: ShowInSysTray stores 0 for closed, 1 for minimised, 2 for both and 3 for never, and
// the radio for the stored value shows "1". Optimisation rows: 14 days shows amount 2 (weeks), and
// 5 weeks writes 35. 60 days shows unit index 2 (months); switching to index 0 with amount 2
// writes 2, so index 0 counts single days.
const ControlCase kControls[] = {
    // Feeds
    {"seMaxConnection", "MaxConnection", "37", "37", "5", "5"},
    {"cbDefaultRefresh", "DefaultRefresh", "8", "8", "2", "2"},
    {"cbAutoDelete", "AutoDelete", "TRUE", "1", "0", "FALSE"},
    {"seAutoArchiveTimeAmount", "AutoArchiveTimeAmount", "9", "9", "12", "12"},
    {"cbAutoArchiveTimeSpan", "AutoArchiveTimeSpan", "2", "2", "0", "0"},
    {"cbIncludeUnread", "IncludeUnread", "TRUE", "1", "0", "FALSE"},
    {"cbIncludeFlagged", "IncludeFlagged", "TRUE", "1", "0", "FALSE"},
    {"cbRefreshComments", "RefreshComments", "FALSE", "0", "1", "TRUE"},
    {"seRefreshCommentTimeAmount", "RefreshCommentTimeAmount", "4", "4", "30", "30"},
    {"cbRefreshCommentTimeSpan", "RefreshCommentTimeSpan", "1", "1", "2", "2"},
    {"cbFlaggedComments", "FlaggedComments", "TRUE", "1", "0", "FALSE"},
    {"sePacingMilliseconds", "PacingMilliseconds", "250", "250", "0", "0"},
    // Display
    {"cbUseOverView", "UseOverView", "FALSE", "0", "1", "TRUE"},
    {"cbOnlyShowUnread", "OnlyShowUnread", "TRUE", "1", "0", "FALSE"},
    {"seOverViewItems", "OverViewItems", "60", "60", "999", "999"},
    {"cbBrowsePermalink", "BrowsePermalink", "FALSE", "0", "1", "TRUE"},
    {"cbMarkItemAsRead", "MarkAsReadOnSelection", "FALSE", "0", "1", "TRUE"},
    {"seWaitSecondsBeforeMarkAsRead", "SecondsWaitBeforeMarkAsRead", "0", "0", "99", "99"},
    {"cbExpandOverView", "ExpandOverView", "FALSE", "0", "1", "TRUE"},
    {"cbExpandIndividual", "ExpandIndividual", "FALSE", "0", "1", "TRUE"},
    // Browser
    {"edHomeAddress", "HomeAddress", "https://news.example/start", "https://news.example/start",
     "https://other.example/", "https://other.example/"},
    {"cbNewBrowserWindow", "NewBrowserWindow", "TRUE", "1", "0", "FALSE"},
    {"cbBlockPopup", "BlockPopup", "FALSE", "0", "1", "TRUE"},
    {"cbRemoveUnsafeHtml", "RemoveUnsafeHtml", "FALSE", "0", "1", "TRUE"},
    // Application
    {"cbCheckUpdates", "CheckUpdates", "FALSE", "0", "1", "TRUE"},
    {"rbClosed", "ShowInSysTray", "0", "1", "rbNever", "3"},
    {"rbMinimised", "ShowInSysTray", "1", "1", "rbClosedOrMinimised", "2"},
    {"rbClosedOrMinimised", "ShowInSysTray", "2", "1", "rbClosed", "0"},
    {"rbNever", "ShowInSysTray", "3", "1", "rbMinimised", "1"},
    {"cbCheckDefault", "CheckDefault", "FALSE", "0", "1", "TRUE"},
    {"cbUserLand", "UserLand", "TRUE", "1", "0", "FALSE"},
    {"cbDesktopAlert", "DesktopAlert", "FALSE", "0", "1", "TRUE"},
    {"chkPromptToOptimiseDatabase", "PrompDatabaseOptimisation", "FALSE", "0", "1", "TRUE"},
    {"edDatabaseOptimisation", "DatabaseOptimisationDays", "14", "2", "5", "35"},
    {"cbxDatabaseOptimisation", "DatabaseOptimisationDays", "60", "2", "0", "2"},
    // Toolbar
    {"rbIcons", "ShowButtons", "0", "1", "rbText", "2"},
    {"rbIconsAndText", "ShowButtons", "1", "1", "rbIcons", "0"},
    {"rbText", "ShowButtons", "2", "1", "rbIconsAndText", "1"},
    // Internet Connection
    {"rbExplorer", "ProxyOption", "0", "1", "rbCustom", "2"},
    {"rbDirect", "ProxyOption", "1", "1", "rbExplorer", "0"},
    {"rbCustom", "ProxyOption", "2", "1", "rbDirect", "1"},
    {"edAddress", "CustomProxyHost", "cache.example", "cache.example", "other.example",
     "other.example"},
    {"edPort", "CustomProxyPort", "8080", "8080", "3129", "3129"},
    {"cbBypassProxy", "BypassProxy", "TRUE", "1", "0", "FALSE"},
    {"cbAuthenticateProxy", "AuthenticateProxy", "TRUE", "1", "0", "FALSE"},
    {"edUsername", "CustomProxyUsername", "alice", "alice", "bob", "bob"},
    {"edPassword", "CustomProxyPassword", "s3cret", "s3cret", "n3w one", "n3w one"},
};

// Turns a control into the text form used in kControls. Any other widget gives "?", which never
// matches.
std::string Shown(QWidget* w) {
    if (auto* radio = qobject_cast<QRadioButton*>(w))
        return radio->isChecked() ? "1" : "0";
    if (auto* box = qobject_cast<QCheckBox*>(w))
        return box->isChecked() ? "1" : "0";
    if (auto* spin = qobject_cast<QSpinBox*>(w))
        return std::to_string(spin->value());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return std::to_string(combo->currentIndex());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().toStdString();
    return "?";
}

// For a radio button the value names the radio to click, since a group changes only when another
// member is chosen. Widgets of any other type are left untouched.
void Edit(TOptionsForm& form, QWidget* w, const std::string& value) {
    if (qobject_cast<QRadioButton*>(w))
        Control<QRadioButton>(&form, value.c_str())->click();
    else if (auto* box = qobject_cast<QCheckBox*>(w))
        box->setChecked(value == "1");
    else if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(std::stoi(value));
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(std::stoi(value));
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(QString::fromStdString(value));
}

TEST_F(OptionsDialogTest, EveryControlShowsItsSettingAndApplyWritesItBackAlone) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.control);
        // The setting is written to the file before the dialog opens, so each row starts from its
        // own fileText whatever an earlier row wrote.
        ASSERT_TRUE(Options().SetByName(c.key, c.fileText));
        auto form = Open();
        QWidget* control = C<QWidget>(*form, c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Shown(control), c.shown);
        // A freshly opened dialog has nothing to apply.
        EXPECT_FALSE(C<QPushButton>(*form, "btnApply")->isEnabled()) << "opens unchanged";

        const auto before = StoredSettings();
        Edit(*form, control, c.edit);
        EXPECT_TRUE(C<QPushButton>(*form, "btnApply")->isEnabled()) << "an edit enables Apply";
        Click(*form, "btnApply");
        ASSERT_TRUE(errors.empty()) << errors.front();
        EXPECT_FALSE(C<QPushButton>(*form, "btnApply")->isEnabled());
        const auto after = StoredSettings();
        EXPECT_EQ(after.at(c.key), c.written);
        // Only this row's key may change: Apply writes back nothing else, not even controls on the
        // same page.
        EXPECT_EQ(ChangedKeys(before, after), std::vector<std::string>{c.key});
    }
}

// The dialog's own line: nothing changed and OK writes the same values back; Cancel after an
// Apply keeps what was applied.
TEST_F(OptionsDialogTest, OkWithoutEditsChangesNothingAndCancelKeepsWhatWasApplied) {
    Options().SetMaxConnection(12);
    const auto before = StoredSettings();
    {
        auto form = Open();
        Click(*form, "btnOk");
        ASSERT_TRUE(errors.empty()) << errors.front();
        // applied() is true after OK even with no edits.
        EXPECT_TRUE(form->applied());
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
    // Writing the same values back leaves every stored setting as it was.
    EXPECT_EQ(StoredSettings(), before);

    auto form = Open();
    C<QSpinBox>(*form, "seMaxConnection")->setValue(4);
    Click(*form, "btnApply");
    // These edits come after the Apply, so Cancel drops the 9 and the UserLand tick while the
    // applied 4 stays.
    C<QSpinBox>(*form, "seMaxConnection")->setValue(9);
    C<QCheckBox>(*form, "cbUserLand")->setChecked(true);
    Click(*form, "btnCancel");
    EXPECT_EQ(Options().GetMaxConnection(), 4);
    EXPECT_FALSE(Options().GetUserLand());
}

TEST_F(OptionsDialogTest, OptimisationIntervalShowsTheLargestUnitAndStoresDays) {
    struct Case {
        int days;
        int amount;
        int unit;
    };
    // Months of 30 days are taken when they divide the days evenly, then weeks of 7, and otherwise
    // days: 210 = 7 × 30, 21 = 3 × 7, and 10 is neither.
    for (const Case& c : {Case{30, 1, kTimeSpanMonths}, Case{14, 2, kTimeSpanWeeks},
                          Case{10, 10, kTimeSpanDays}, Case{60, 2, kTimeSpanMonths},
                          Case{210, 7, kTimeSpanMonths}, Case{21, 3, kTimeSpanWeeks}}) {
        SCOPED_TRACE(c.days);
        Options().SetDatabaseOptimisationDays(c.days);
        auto form = Open();
        EXPECT_EQ(C<QSpinBox>(*form, "edDatabaseOptimisation")->value(), c.amount);
        EXPECT_EQ(C<QComboBox>(*form, "cbxDatabaseOptimisation")->currentIndex(), c.unit);
    }
    auto form = Open();
    C<QSpinBox>(*form, "edDatabaseOptimisation")->setValue(3);
    C<QComboBox>(*form, "cbxDatabaseOptimisation")->setCurrentIndex(kTimeSpanWeeks);
    Click(*form, "btnApply");
    // 3 weeks are written back as 3 × 7 = 21 days.
    EXPECT_EQ(Options().GetDatabaseOptimisationDays(), 21);
}

// Each check box or radio button and the controls that follow it.
TEST_F(OptionsDialogTest, ControlsFollowTheBoxesThatRuleThem) {
    struct Rule {
        const char* ruler;
        std::vector<const char*> followers;
    };
    const Rule rules[] = {
        {"cbUseOverView",
         {"cbOnlyShowUnread", "seOverViewItems", "lblDisplayMaximum", "lblItemsInBrowser"}},
        {"cbMarkItemAsRead",
         {"seWaitSecondsBeforeMarkAsRead", "lblWait", "lblSecondsBeforeMarking"}},
        {"cbAutoDelete",
         {"seAutoArchiveTimeAmount", "cbAutoArchiveTimeSpan", "cbIncludeUnread",
          "cbIncludeFlagged"}},
        {"cbRefreshComments",
         {"seRefreshCommentTimeAmount", "cbRefreshCommentTimeSpan", "cbFlaggedComments"}},
        {"chkPromptToOptimiseDatabase", {"edDatabaseOptimisation", "cbxDatabaseOptimisation"}},
    };
    auto form = Open();
    for (const Rule& rule : rules) {
        auto* ruler = C<QCheckBox>(*form, rule.ruler);
        // Off, on, off checks both directions and that the followers come back after being
        // disabled.
        for (bool on : {false, true, false}) {
            ruler->setChecked(on);
            for (const char* follower : rule.followers)
                EXPECT_EQ(C<QWidget>(*form, follower)->isEnabled(), on)
                    << rule.ruler << (on ? " on: " : " off: ") << follower;
        }
    }
}

TEST_F(OptionsDialogTest, ProxyFieldsFollowTheChoiceAndAuthenticationStaysAsItWas) {
    Options().SetProxyOption(2);
    Options().SetAuthenticateProxy(true);
    auto form = Open();
    const std::vector<const char*> server = {"edAddress", "lblAddress",    "edPort",
                                             "lblPort",   "cbBypassProxy", "cbAuthenticateProxy"};
    const std::vector<const char*> credentials = {"edUsername", "lblUsername", "edPassword",
                                                  "lblPassword"};
    struct Case {
        const char* click;
        bool serverOn;
        bool credentialsOn;
    };
    // Explorer and Direct disable everything, and Custom enables the server fields and the
    // credentials because authentication is ticked. The first click on cbAuthenticateProxy unticks
    // it and disables only the credentials; the second ticks it again. Direct then disables
    // everything once more.
    for (const Case& c :
         {Case{"rbExplorer", false, false}, Case{"rbDirect", false, false},
          Case{"rbCustom", true, true}, Case{"cbAuthenticateProxy", true, false},
          Case{"cbAuthenticateProxy", true, true}, Case{"rbDirect", false, false}}) {
        Click(*form, c.click);
        for (const char* name : server)
            EXPECT_EQ(C<QWidget>(*form, name)->isEnabled(), c.serverOn) << c.click << ": " << name;
        for (const char* name : credentials)
            EXPECT_EQ(C<QWidget>(*form, name)->isEnabled(), c.credentialsOn)
                << c.click << ": " << name;
    }
    // Leaving the custom proxy disables the box but keeps its tick.
    EXPECT_TRUE(C<QCheckBox>(*form, "cbAuthenticateProxy")->isChecked());
}

TEST_F(OptionsDialogTest, SpinBoxesKeepTheirBounds) {
    struct Bounds {
        const char* name;
        int minimum;
        int maximum;
    };
    auto form = Open();
    for (const Bounds& b :
         {Bounds{"seMaxConnection", 1, 999}, Bounds{"seAutoArchiveTimeAmount", 1, 999},
          Bounds{"seRefreshCommentTimeAmount", 1, 999}, Bounds{"seOverViewItems", 1, 999},
          Bounds{"seWaitSecondsBeforeMarkAsRead", 0, 99}, Bounds{"edDatabaseOptimisation", 1, 999},
          Bounds{"sePacingMilliseconds", 0, 1000}}) {
        auto* spin = C<QSpinBox>(*form, b.name);
        // QSpinBox clamps a value outside its range, so each setter lands on the bound.
        spin->setValue(b.maximum + 1);
        EXPECT_EQ(spin->value(), b.maximum) << b.name;
        spin->setValue(b.minimum - 1);
        EXPECT_EQ(spin->value(), b.minimum) << b.name;
    }
}

// The pace offered goes to a second; a slower one set by hand is kept until another is chosen.
TEST_F(OptionsDialogTest, APaceBeyondTheBoxIsKeptUntilChanged) {
    Options().SetPacingMilliseconds(5000);
    {
        auto form = Open();
        // 5000 ms is beyond the box, which shows its maximum of 1000.
        EXPECT_EQ(C<QSpinBox>(*form, "sePacingMilliseconds")->value(), 1000);
        C<QSpinBox>(*form, "seMaxConnection")->setValue(4);
        Click(*form, "btnOk");
    }
    // OK after an edit elsewhere leaves the untouched pace at 5000 rather than writing the box's
    // 1000.
    EXPECT_EQ(Options().GetPacingMilliseconds(), 5000);
    auto form = Open();
    C<QSpinBox>(*form, "sePacingMilliseconds")->setValue(200);
    Click(*form, "btnOk");
    EXPECT_EQ(Options().GetPacingMilliseconds(), 200);
}

// Refused proxy input: the dialog stays open with a message and not one setting is written.
TEST_F(OptionsDialogTest, RefusedProxyInputWritesNothing) {
    struct Case {
        const char* option;
        const char* host;
        const char* port;
        const char* says;
    };
    // Every case uses the custom proxy: an empty or blank host, then ports 0, 65536, -1, one that
    // is no number, and an empty one.
    const Case refused[] = {
        {"rbCustom", "", "8080", "address of the proxy server"},
        {"rbCustom", "   ", "8080", "address of the proxy server"},
        {"rbCustom", "proxy.lan", "0", "from 1 to 65535"},
        {"rbCustom", "proxy.lan", "65536", "from 1 to 65535"},
        {"rbCustom", "proxy.lan", "-1", "from 1 to 65535"},
        {"rbCustom", "proxy.lan", "80a", "from 1 to 65535"},
        {"rbCustom", "proxy.lan", "", "from 1 to 65535"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.host + "' '" + c.port + "'");
        // The whole file is read here and compared byte for byte after the refused OK.
        const std::string file = ReadFile(Options().FileName());
        auto form = Open();
        C<QSpinBox>(*form, "seMaxConnection")->setValue(3); // written before the port otherwise
        Click(*form, c.option);
        C<QLineEdit>(*form, "edAddress")->setText(c.host);
        C<QLineEdit>(*form, "edPort")->setText(c.port);
        errors.clear();
        Click(*form, "btnOk");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors.front().find(c.says), std::string::npos) << errors.front();
        EXPECT_TRUE(form->isVisible()) << "OK closed the dialog";
        // Apply stays enabled, since none of the edits were written.
        EXPECT_TRUE(C<QPushButton>(*form, "btnApply")->isEnabled());
        EXPECT_FALSE(form->applied());
        EXPECT_EQ(appliedCalls, 0);
        EXPECT_EQ(ReadFile(Options().FileName()), file);
    }
    errors.clear();
    // The ends of the range, and an unused port left empty, are taken; an unused port that is no
    // number is not even looked at, and the stored one stays.
    struct Taken {
        const char* option;
        const char* port;
        int stored;
    };
    // The cases run in order over one stored port. "1" is stored, then " 65535 " with its blanks
    // trimmed. With Direct, "port" is ignored, and with Explorer "-1" is ignored too, so 65535
    // stays. An empty port under Direct stores 0, so the Explorer "0" case ends on 0 either way.
    for (const Taken& t : {Taken{"rbCustom", "1", 1}, Taken{"rbCustom", " 65535 ", 65535},
                           Taken{"rbDirect", "port", 65535}, Taken{"rbExplorer", "-1", 65535},
                           Taken{"rbDirect", "", 0}, Taken{"rbExplorer", "0", 0}}) {
        auto form = Open();
        Click(*form, t.option);
        C<QLineEdit>(*form, "edPort")->setText(t.port);
        Click(*form, "btnApply");
        ASSERT_TRUE(errors.empty()) << t.port << ": " << errors.front();
        EXPECT_EQ(Options().GetCustomProxyPort(), t.stored) << t.port;
    }
}

TEST_F(OptionsDialogTest, ProxyPasswordIsDotsStoredEncryptedAndAnUnreadableOneIsKept) {
    {
        auto form = Open();
        auto* password = C<QLineEdit>(*form, "edPassword");
        // Password echo mode shows dots instead of the text.
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        password->setText("pa55 word");
        Click(*form, "btnOk");
    }
    EXPECT_EQ(Options().GetCustomProxyPassword(), "pa55 word");
    const std::string file = ReadFile(Options().FileName());
    // No plain text of the password is found in the file.
    EXPECT_EQ(file.find("pa55"), std::string::npos) << file;

    // The key file replaced: the box is empty and says why; OK with other edits keeps the stored
    // value, so the old key would bring the password back.
    const std::filesystem::path key = std::filesystem::path(GetDataFolder()) / "secret.key";
    const std::string oldKey = ReadFile(key);
    // The host is read straight from the file, to show at the end that OK with other edits left it
    // alone.
    const std::string stored =
        TBROptions(Options().FileName()).GetByName("CustomProxyHost").value();
    // A different key file, so the stored password can no longer be decrypted.
    WriteFile(key, std::string(32, 'k'));
    RecreateOptions(); // the next start reads the settings under the new key
    {
        auto form = Open();
        auto* password = C<QLineEdit>(*form, "edPassword");
        EXPECT_EQ(password->text(), "");
        EXPECT_EQ(password->placeholderText().toStdString(), kPasswordMustBeEnteredAgain);
        C<QLineEdit>(*form, "edUsername")->setText("someone else");
        Click(*form, "btnOk");
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // After OK the password is still stored; it is only unreadable under the current key.
    EXPECT_TRUE(Options().IsStoredPasswordUnreadable(OptionId::CustomProxyPassword));
    WriteFile(key, oldKey);
    RecreateOptions();
    // With the old key back, the password reads again, and the username edited under the other key
    // is kept.
    EXPECT_EQ(Options().GetCustomProxyPassword(), "pa55 word");
    EXPECT_EQ(Options().GetCustomProxyUsername(), "someone else");
    EXPECT_EQ(Options().GetCustomProxyHost(), stored);
}

// The search engines: the table shows the stored list, its buttons edit it, Apply writes the
// list and nothing else, Reset goes back to the living defaults, and an unusable address is refused
// before anything is written.
TEST_F(OptionsDialogTest, SearchEnginesAreEditedAddedRemovedReorderedAndReset) {
    // Two engines are stored first, so the table shows a known list rather than the defaults.
    SetSearchEngines(Options(), {{"Mine", "https://mine.example/?q=%s"},
                                 {"Wikipedia", "https://en.wikipedia.org/w/index.php?search=%s"}});
    auto form = Open();
    auto* table = C<QTableWidget>(*form, "twSearchEngines");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "Mine");
    EXPECT_EQ(table->item(1, 1)->text(), "https://en.wikipedia.org/w/index.php?search=%s");

    const auto before = StoredSettings();
    Click(*form, "btnSearchEngineAdd");
    ASSERT_EQ(table->rowCount(), 3);
    table->item(2, 0)->setText("Local & Co");
    table->item(2, 1)->setText("http://127.0.0.1:8080/find?words=%s");
    EXPECT_TRUE(C<QPushButton>(*form, "btnApply")->isEnabled());
    table->setCurrentCell(2, 0);
    // Up moves row 2 to row 1, giving Mine, Local & Co, Wikipedia; removing row 0 then leaves the
    // two engines expected below.
    Click(*form, "btnSearchEngineUp"); // Local & Co, now second
    table->setCurrentCell(0, 0);
    Click(*form, "btnSearchEngineRemove"); // Mine
    Click(*form, "btnApply");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(GetSearchEngines(Options()),
              (std::vector<TSearchEngine>{
                  {"Local & Co", "http://127.0.0.1:8080/find?words=%s"},
                  {"Wikipedia", "https://en.wikipedia.org/w/index.php?search=%s"}}));
    // Only the SearchEngines key changed.
    EXPECT_EQ(ChangedKeys(before, StoredSettings()), std::vector<std::string>{"SearchEngines"});

    // The last engine cannot be removed: Search Web needs one.
    table->setCurrentCell(0, 0);
    Click(*form, "btnSearchEngineRemove");
    // With one row left, Remove did nothing and is disabled.
    EXPECT_FALSE(C<QPushButton>(*form, "btnSearchEngineRemove")->isEnabled());
    EXPECT_EQ(table->rowCount(), 1);

    // An address that is not a web address holding %s is refused and nothing is written.
    table->item(0, 1)->setText("javascript:alert(%s)");
    const auto refusedBefore = StoredSettings();
    Click(*form, "btnApply");
    ASSERT_EQ(errors.size(), 1u);
    // The message names %s.
    EXPECT_NE(errors[0].find("%s"), std::string::npos) << errors[0];
    EXPECT_EQ(StoredSettings(), refusedBefore);

    errors.clear();
    Click(*form, "btnSearchEngineReset");
    EXPECT_EQ(table->rowCount(), static_cast<int>(DefaultSearchEngines().size()));
    Click(*form, "btnApply");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // After Reset, Apply stores an empty value, so the list goes on following
    // DefaultSearchEngines.
    EXPECT_EQ(Options().GetByName("SearchEngines"), ""); // follows the defaults again
    EXPECT_EQ(GetSearchEngines(Options()), DefaultSearchEngines());
}

TEST_F(OptionsDialogTest, HomePageButtonsFillTheAddress) {
    hooks.currentAddress = [] { return std::string("https://shown.example/page"); };
    auto form = Open();
    auto* address = C<QLineEdit>(*form, "edHomeAddress");
    const std::pair<const char*, std::string> buttons[] = {
        {"btnUseCurrent", "https://shown.example/page"},
        {"btnUseDefault", std::string(kDefaultHomeAddress)},
        {"btnUseBlank", "about:blank"},
    };
    for (const auto& [button, expected] : buttons) {
        Click(*form, button);
        // Each button overwrites the edit, in the order current, default, blank.
        EXPECT_EQ(address->text().toStdString(), expected) << button;
    }
    // The buttons count as edits, so Apply is enabled.
    EXPECT_TRUE(C<QPushButton>(*form, "btnApply")->isEnabled());
}

TEST_F(OptionsDialogTest, OpensOnTheApplicationPageWithPagesInTheirOrder) {
    auto form = Open();
    auto* pages = C<QTabWidget>(*form, "pcOptions");
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    EXPECT_EQ(captions, QStringList({"Feeds", "Display", "Browser", "Application", "Toolbar",
                                     "Internet Connection"}));
    // A dialog built directly starts on the Application page.
    EXPECT_EQ(pages->currentIndex(), opApplication);
    EXPECT_EQ(form->windowTitle(), "Brontle Reader Options");

    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(Control<QTabWidget>(dialog, "pcOptions")->currentIndex(), opFeeds);
        QTest::mouseClick(Control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    // ShowOptionsDialog opens on the page it is given, and Cancel makes it return false.
    EXPECT_FALSE(ShowOptionsDialog(nullptr, opFeeds, hooks));
}

// "Make default" registers at once; the label and button tell the state in both directions.
TEST_F(OptionsDialogTest, MakeDefaultRegistersTheProgramAtOnce) {
    auto form = Open();
    auto* label = C<QLabel>(*form, "lbBrontleDefault");
    auto* button = C<QPushButton>(*form, "btnMakeDefault");
    EXPECT_EQ(label->text(), "Brontle Reader is NOT the default reader.");
    ASSERT_TRUE(button->isEnabled());
    Click(*form, "btnMakeDefault");
    // Registration happens on the click itself, without Apply or OK.
    EXPECT_TRUE(IsDefaultFeedHandler("/opt/brontle/bin/brontle-reader"));
    EXPECT_EQ(label->text(), "Brontle Reader is the default feed reader.");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(C<QPushButton>(*form, "btnApply")->isEnabled()) << "nothing left to apply";

    auto again = Open();
    // A new dialog reads the registration state again, so the label and button agree after
    // reopening.
    EXPECT_EQ(C<QLabel>(*again, "lbBrontleDefault")->text(),
              "Brontle Reader is the default feed reader.");
    EXPECT_FALSE(C<QPushButton>(*again, "btnMakeDefault")->isEnabled());
}

// "Connect browsers..." asks the browser host which files it would write, names them to the user
// before anything is written, then runs it with --install (without a shell) and tells what it
// said: where it wrote its registrations, or why it could not.
TEST_F(OptionsDialogTest, ConnectBrowsersNamesTheFilesFirstThenRunsTheHost) {
    const std::filesystem::path host = folders_.root() / "host with blank";
    const std::filesystem::path record = folders_.root() / "arguments";
    struct Case {
        const char* script;
        bool answer;
        const char* noteStart; // empty: no note
        const char* arguments; // what the host was run with
    };
    // Put in front of each script. It appends the arguments of every run, joined by spaces and
    // ended with ";", to $RECORD. A --list run prints one path and exits; any other run falls
    // through to the case's script.
    const char* lister = "printf '%s;' \"$*\" >> \"$RECORD\"; "
                         "if [ \"$1\" = --list ]; then echo /home/u/.config/chromium/x.json; "
                         "exit 0; fi\n";
    // First, install succeeds and the note starts with the success text. Second, the user says no,
    // so only --list runs and nothing is noted. Third, install fails with a message on stderr and
    // exit 1, and the note repeats that message.
    for (const Case& c :
         {Case{"echo /home/u/.config/chromium/x.json\n", true,
               "The browsers can now hand feeds to Brontle Reader.", "--list;--install;"},
          Case{"", false, "", "--list;"},
          Case{"echo 'no home folder' >&2; exit 1\n", true,
               "The browser connection could not be set up: no home folder",
               "--list;--install;"}}) {
        // The host's path contains a blank, which would break if it were split into words.
        test::WriteFile(host, std::string("#!/bin/sh\n") + lister + c.script);
        std::filesystem::permissions(host, std::filesystem::perms::owner_all);
        // The record is removed so each case reads only its own runs.
        std::filesystem::remove(record);
        ScopedEnv recordTo{"RECORD", record.string()};
        hooks.browserHostPath = [&] { return host.string(); };
        notes.clear();
        questions.clear();
        answer = c.answer;
        auto form = Open();
        Click(*form, "btnBrowserHost");
        // Exactly one question, naming the file the host listed.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("/home/u/.config/chromium/x.json"), std::string::npos)
            << questions[0];
        if (*c.noteStart) {
            ASSERT_EQ(notes.size(), 1u);
            // rfind(x, 0) == 0 checks that the note starts with x.
            EXPECT_EQ(notes[0].rfind(c.noteStart, 0), 0u) << notes[0];
        } else {
            EXPECT_TRUE(notes.empty());
        }
        EXPECT_EQ(test::ReadFile(record), c.arguments);
    }

    // A host that does not exist: no question is asked, and a single failure note is given.
    hooks.browserHostPath = [&] { return (folders_.root() / "missing-host").string(); };
    notes.clear();
    questions.clear();
    auto form = Open();
    Click(*form, "btnBrowserHost");
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("The browser connection could not be set up: ", 0), 0u);
}

TEST_F(OptionsDialogTest, ApplyHookRunsAfterEveryApplyWithTheSettingsWritten) {
    int seenLimit = 0;
    hooks.applied = [&] {
        ++appliedCalls;
        // The hook reads the setting when it runs, so seenLimit shows the value was already
        // written by then.
        seenLimit = Options().GetMaxConnection();
    };
    auto form = Open();
    C<QSpinBox>(*form, "seMaxConnection")->setValue(3);
    Click(*form, "btnApply");
    EXPECT_EQ(appliedCalls, 1);
    EXPECT_EQ(seenLimit, 3);
    C<QSpinBox>(*form, "seMaxConnection")->setValue(6);
    Click(*form, "btnOk");
    // OK applies as well, and runs the hook a second time.
    EXPECT_EQ(appliedCalls, 2);
    EXPECT_EQ(seenLimit, 6);
}

class ResetAllTest : public OptionsDialogTest {
protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        Options().SetDefaultRefresh(3); // "1 Hour"
        const int feeds = IdOfType(ntFeeds);
        // Four feeds: overrides 7 and 2, kRefreshNever, and one already following the default.
        // Three need resetting, hence "3 feeds" in the question.
        for (int overrideCode : {7, kRefreshNever, kRefreshDefault, 2}) {
            // The code in the path makes each address distinct.
            const int id = Add("http://127.0.0.1:1/" + std::to_string(overrideCode), feeds);
            Db().Prepare("UPDATE Feed SET OverrideUpdateFrequency = :O, LastChecked = :L, "
                         "NextUpdate = :N WHERE Id = :Id")
                .Bind("O", overrideCode)
                .Bind("L", lastChecked)
                .Bind("N", nextUpdate)
                .Bind("Id", id)
                .Execute();
            ids.push_back(id);
        }
    }
    int Override(int id) {
        return static_cast<int>(
            Int("SELECT OverrideUpdateFrequency FROM Feed WHERE Id = " + std::to_string(id)));
    }
    double Next(int id) {
        Statement q = Db().Prepare("SELECT NextUpdate FROM Feed WHERE Id = :Id");
        q.Bind("Id", id);
        // -1 when the feed has no row.
        return q.Step() ? q.Real(0) : -1;
    }

    // Times are fractional days: with a one-hour default, 45000.25 + 1/24 ≈ 45000.2917 is the
    // expected next update of a reset feed.
    const double lastChecked = 45000.25;
    const double nextUpdate = 45007.5;
    std::vector<int> ids;
};

TEST_F(ResetAllTest, AfterYesEveryFeedFollowsTheDefaultAgain) {
    auto form = Open();
    answer = false;
    Click(*form, "btnResetAll");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions.front().find("3 feeds"), std::string::npos) << questions.front();
    // No changes nothing.
    EXPECT_EQ(Override(ids[0]), 7);
    EXPECT_EQ(Override(ids[1]), kRefreshNever);
    EXPECT_EQ(Override(ids[3]), 2);
    // The declined question also leaves the due time untouched.
    EXPECT_DOUBLE_EQ(Next(ids[0]), nextUpdate);

    answer = true;
    Click(*form, "btnResetAll");
    ASSERT_TRUE(errors.empty()) << errors.front();
    for (int id : ids)
        EXPECT_EQ(Override(id), kRefreshDefault) << id;
    // Reset feeds are due one default interval after their last check; the feed that followed
    // the default already keeps its time.
    for (int i : {0, 1, 3})
        EXPECT_NEAR(Next(ids[i]), lastChecked + 1.0 / 24, 1e-9) << i;
    // The feed already on the default keeps 45007.5.
    EXPECT_DOUBLE_EQ(Next(ids[2]), nextUpdate);
    // Reset writes straight to the store, so nothing is left for Apply.
    EXPECT_FALSE(C<QPushButton>(*form, "btnApply")->isEnabled()) << "done at once";

    // Nothing left to reset: said so, without a question.
    Click(*form, "btnResetAll");
    // No further question is asked; a single note says there is nothing to reset.
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_EQ(notes.size(), 1u);
}

TEST_F(ResetAllTest, AFailureHalfwayResetsNoFeed) {
    // A temporary trigger aborts only the update of the fourth feed, ids[3].
    Db().Execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF OverrideUpdateFrequency ON Feed "
                 "WHEN OLD.Id = " +
                 std::to_string(ids[3]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto form = Open();
    answer = true;
    Click(*form, "btnResetAll");
    // The abort comes back as one error. The first feeds keep their overrides and due time, so the
    // earlier updates were undone with it.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Override(ids[0]), 7);
    EXPECT_EQ(Override(ids[1]), kRefreshNever);
    EXPECT_DOUBLE_EQ(Next(ids[0]), nextUpdate);
}

} // namespace
} // namespace brontle::test
