// The Weblog Accounts wizard driven through its controls, offscreen, against a local XML-RPC
// server: adding an account (the weblogs the server lists, the first posts and categories
// stored, the password only encrypted), what keeps the wizard on its details page (a fault, a
// lost connection, no weblogs, a port that is no number) with nothing stored, changing an
// account, the default account, removal, and what choosing a weblog type shows.
#include "DialogTestSupport.h"
#include "dialogs/FormWeblogAccounts.h"
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogPost.h"
#include "weblog/XmlRpcFixtureServer.h"

// test_dialogs builds only this folder: the weblog suite's XML-RPC fixture server is compiled
// into it here, once.
#include "weblog/XmlRpcFixtureServer.cpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace brontle::test {
namespace {

using V = TXmlRpcValue;

// One getUsersBlogs entry: a struct with url, blogid and blogName members.
V Blog(const std::string& url, const std::string& id, const std::string& name) {
    return V::Struct(
        {{"url", V::String(url)}, {"blogid", V::String(id)}, {"blogName", V::String(name)}});
}

// One recent-posts entry; its description wraps the title in a paragraph.
V Post(const std::string& id, const std::string& title) {
    return V::Struct({{"postid", V::String(id)},
                      {"title", V::String(title)},
                      {"description", V::String("<p>" + title + "</p>")}});
}

// Each test gets a fresh store, a cms.ini with two weblog types, bounded transport timeouts, and
// canned answers for the blog list, the recent posts and the categories.
class WeblogAccountWizardTest : public DialogStoreTest {
protected:
    void SetUp() override {
        DialogStoreTest::SetUp();
        // The weblog types come from the application folder's "cms.ini", for the wizard and for
        // the accounts it makes alike.
        const auto appDir = folders_.dataDir() / "app";
        std::filesystem::create_directories(appDir);
        // Held in a member so the variable lasts the whole test. It is set before any wizard reads
        // the weblog types.
        appDir_ = std::make_unique<ScopedEnv>("BRONTLE_APP_DIR", appDir.string());
        // Fixture is self-hosted (HostedService=FALSE) with MovableType interfaces and MetaWeblog
        // image upload. Hosted has no HostedService key, a fixed host of blogs.invalid and FTP
        // upload. A third type, Custom, appears after these two in the combo.
        std::ofstream(appDir / "cms.ini")
            << "[Fixture]\nPortNumber=8080\nRpcPath=/RPC2\nHostedService=FALSE\n"
               "DefaultImageUploadType=MetaWeblogApi\nPostApi=MovableTypeApi\n"
               "GetPostsApi=MovableTypeApi\nGetCategoriesApi=MovableTypeApi\n"
               "[Hosted]\nHost=blogs.invalid\nPortNumber=80\nRpcPath=/api\n"
               "DefaultImageUploadType=FTP\nPostApi=MetaWeblogApi\n";
        // Connect within 5000 ms and finish within 10 s, which bounds how long one request to the
        // local server can hold up a test.
        TXmlRpcTransportLimits limits;
        limits.connectTimeoutMs = 5000;
        limits.totalTimeoutSeconds = 10;
        hooks.limits = limits;
        // Two weblogs, the second given only as a path, so the wizard has to join it with the
        // server's host.
        server.Answer("blogger.getUsersBlogs",
                      V::Array({Blog("http://ann.invalid/", "1", "Ann's Birds"),
                                Blog("/second/", "2", "Second Weblog")}));
        server.Answer("metaWeblog.getRecentPosts",
                      V::Array({Post("11", "Gulls"), Post("12", "Terns")}));
        server.Answer("mt.getCategoryList",
                      V::Array({V::Struct({{"categoryId", V::String("5")},
                                           {"categoryName", V::String("Sea birds")}})}));
    }

    // Builds a shown wizard on the shared hooks. Error and notice boxes go into vectors instead of
    // opening, and notices are kept as "caption: text". Showing the form makes the isHidden checks
    // on its labels meaningful.
    std::unique_ptr<TWeblogAccountsForm> Wizard() {
        auto form = std::make_unique<TWeblogAccountsForm>(nullptr, hooks);
        form->setErrorReporter([this](QWidget*, const std::string& m) { errors.push_back(m); });
        form->setNoticeReporter(
            [this](QWidget*, const std::string& caption, const std::string& text) {
                notices.push_back(caption + ": " + text);
            });
        form->show();
        return form;
    }

    static void Click(QWidget* form, const char* button) {
        QPushButton* b = Control<QPushButton>(form, button);
        // A click on a disabled button does nothing, so the enabled check keeps a step from
        // passing silently. The ASSERT only returns from Click, not from the test.
        ASSERT_TRUE(b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void Type(QWidget* form, const char* edit, const std::string& text) {
        Control<QLineEdit>(form, edit)->setText(QString::fromStdString(text));
    }
    // setCurrentIndex does not emit activated, Qt's signal for a user's pick. It is emitted by
    // hand so the wizard reacts as if the type had been chosen.
    static void ChooseType(QWidget* form, const std::string& type) {
        auto* combo = Control<QComboBox>(form, "cbWeblogType");
        const int index = combo->findText(QString::fromStdString(type));
        ASSERT_GE(index, 0) << type;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The details of a new account of type "Fixture" on the local server.
    void FillNewAccount(QWidget* form, const std::string& password = "s3cret-weblog") {
        Click(form, "btnAdd");
        ChooseType(form, "Fixture");
        Type(form, "edHost", "http://127.0.0.1");
        Type(form, "edPort", std::to_string(server.Endpoint().port));
        Type(form, "edRpcPath", "/RPC2");
        Type(form, "edUsername", "ann");
        Type(form, "edPassword", password);
    }
    // Reads one column top to bottom. Every cell must hold an item, since QTableWidget::item gives
    // null for an empty cell.
    static std::vector<std::string> Column(QWidget* form, const char* grid, int column) {
        auto* table = Control<QTableWidget>(form, grid);
        std::vector<std::string> cells;
        for (int row = 0; row < table->rowCount(); ++row)
            cells.push_back(table->item(row, column)->text().toStdString());
        return cells;
    }
    // Counts account configuration rows, independently of the feed tree.
    long long AccountCount() { return Int("SELECT COUNT(*) FROM WeblogAccountConfig"); }

    std::unique_ptr<ScopedEnv> appDir_;
    XmlRpcFixtureServer server;
    TWeblogAccountsHooks hooks;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
};

TEST_F(WeblogAccountWizardTest, AddsTheChosenWeblogWithItsPostsAndCategories) {
    auto form = Wizard();
    EXPECT_EQ(form->windowTitle(), "Weblog Accounts");
    EXPECT_EQ(Control<QLabel>(form.get(), "lblSubtitle")->text(),
              "Brontle Reader can post to the following weblogs.");
    // With no account listed yet, Change is disabled.
    EXPECT_FALSE(Control<QPushButton>(form.get(), "btnChange")->isEnabled());

    FillNewAccount(form.get());
    EXPECT_EQ(Control<QLabel>(form.get(), "lblSubtitle")->text(),
              "Enter the accounts details for this weblog.");
    // The endpoint is plain HTTP: the wizard says the password travels unencrypted.
    EXPECT_FALSE(Control<QLabel>(form.get(), "lblPlainHttp")->isHidden());
    Click(form.get(), "btnNext");
    // errors.front() is only evaluated when the assertion fails, that is, when there is at least
    // one error.
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(form->currentPage(), TWeblogAccountsForm::pgWeblogs);
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edHost")->text(), "127.0.0.1");
    EXPECT_EQ(Control<QLabel>(form.get(), "lblSubtitle")->text(),
              "Select the weblog account that you want to use.");
    EXPECT_EQ(Column(form.get(), "grdWeblogs", 0),
              (std::vector<std::string>{"Ann's Birds", "Second Weblog"}));
    // A weblog address given as a path is shown on the server's host.
    EXPECT_EQ(Column(form.get(), "grdWeblogs", 1),
              (std::vector<std::string>{"Fixture", "Fixture"}));
    EXPECT_EQ(Column(form.get(), "grdWeblogs", 2),
              (std::vector<std::string>{"http://ann.invalid/", "http://127.0.0.1/second/"}));
    // The first recorded call is the blog list. It has three parameters: a fixed first value and
    // the user name second.
    const TXmlRpcCall asked = server.Calls().front();
    ASSERT_EQ(asked.params.size(), 3u);
    EXPECT_EQ(asked.params[0].AsText(), "Marl Quintet");
    EXPECT_EQ(asked.params[1].AsText(), "ann");

    // Row 1 picks Second Weblog. The post count of 2 reaches getRecentPosts as its fourth
    // parameter. ClearCalls leaves only Finish's calls recorded.
    Control<QTableWidget>(form.get(), "grdWeblogs")->selectRow(1);
    Control<QSpinBox>(form.get(), "sePostCount")->setValue(2);
    server.ClearCalls();
    Click(form.get(), "btnFinish");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(form->currentPage(), TWeblogAccountsForm::pgAccounts);
    EXPECT_TRUE(form->treeChanged());
    // The sole account is listed with the "(Default)" mark.
    EXPECT_EQ(Column(form.get(), "grdAccounts", 0),
              std::vector<std::string>{"Second Weblog (Default)"});

    const int id = form->lastSavedAccount();
    auto account = LoadWeblogAccount(id);
    ASSERT_TRUE(account);
    // The account is stored as a child of the Weblog Accounts node.
    EXPECT_EQ(ParentId(id), IdOfType(ntWeblogAccounts));
    EXPECT_EQ(account->title, "Second Weblog");
    EXPECT_EQ(account->uri, "http://127.0.0.1/second/");
    EXPECT_EQ(account->serverWeblogId, "2");
    EXPECT_EQ(account->weblogTypeId, "Fixture");
    EXPECT_EQ(account->imageUploadType, iutMetaWeblog);
    // LoadWeblogAccount returns the password readable, while the Feed row's FeedPassword column
    // does not contain it as plain text.
    EXPECT_EQ(account->password, "s3cret-weblog");
    EXPECT_EQ(Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(id))
                  .find("s3cret-weblog"),
              std::string::npos);
    // The posts asked for, as "Not Sure", and the weblog's categories.
    auto calls = server.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().methodName, "metaWeblog.getRecentPosts");
    // Index 3 is the count set on the weblogs page.
    EXPECT_EQ(calls.front().params.at(3).AsInt(), 2);
    auto posts = LoadAccountPosts(id);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0]->status, fisNotSure);
    auto categories = LoadWeblogCategories(id);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].categoryName, "Sea birds");
    // Nothing the user typed stays in the password boxes.
    EXPECT_TRUE(Control<QLineEdit>(form.get(), "edPassword")->text().isEmpty());
}

// The whole endpoint pasted into the host field: spread over host, port and path when the field
// is left, and the server is reached.
TEST_F(WeblogAccountWizardTest, APastedAddressFillsHostPortAndPath) {
    // Port and path are first set to other values, so the check shows the pasted address
    // overwriting them. editingFinished is emitted by hand because setText does not emit it.
    auto form = Wizard();
    FillNewAccount(form.get());
    Type(form.get(), "edPort", "443");
    Type(form.get(), "edRpcPath", "/xmlrpc.php");
    auto* host = Control<QLineEdit>(form.get(), "edHost");
    host->setText(QString::fromStdString(
        "http://127.0.0.1:" + std::to_string(server.Endpoint().port) + "/RPC2"));
    emit host->editingFinished();
    EXPECT_EQ(host->text(), "127.0.0.1");
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edPort")->text().toStdString(),
              std::to_string(server.Endpoint().port));
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edRpcPath")->text(), "/RPC2");
    Click(form.get(), "btnNext");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(form->currentPage(), TWeblogAccountsForm::pgWeblogs);
}

TEST_F(WeblogAccountWizardTest, AFailedStepKeepsTheDetailsPageAndStoresNothing) {
    // Answers every POST with HTTP 500, a transport error rather than an XML-RPC fault.
    server.Http().Post("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
    });
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // The port field keeps the fixture server's port unless this is non-empty.
        std::string port;   // empty: the server's
        std::string path;   // empty: /RPC2
        std::string error;  // the message box's text begins so; empty: none
        std::string notice; // the information box; empty: none
        // False for input the wizard rejects before sending any request.
        bool asksServer = true;
    };
    // A distinctive wrong password, so each error text can be checked for not echoing it.
    const std::string wrong = "wrong-Pa55word";
    // Example: "80a" stops before any request (asksServer false) with an error starting "\"80a\"
    // is not a valid port" and no notice. "no weblogs" gives a notice but no error.
    const std::vector<Case> cases = {
        {"a fault", [&] { server.Fault("blogger.getUsersBlogs", 403, "Incorrect password."); }, "",
         "", "Error: (403) Incorrect password.", ""},
        {"an HTTP error", [] {}, "", "/broken",
         "There was a problem connecting to the server: HTTP Error 500", ""},
        {"no weblogs", [&] { server.Answer("blogger.getUsersBlogs", V::Array()); }, "", "", "",
         "Weblog Not Available: This account does not seem to have any weblogs."},
        {"a port that is no number", [] {}, "80a", "", "\"80a\" is not a valid port", "", false},
    };
    // Counted once before all cases; nothing stored by any case may change it.
    const long long before = FeedCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Arrangements persist across cases. The fault set by the first case is replaced by the
        // third's empty answer, and the other cases use another path or send nothing.
        c.arrange();
        // Recorded calls and raw requests are cleared so RequestCount reflects only this case.
        server.ClearCalls();
        server.Http().ClearRequests();
        errors.clear();
        notices.clear();
        auto form = Wizard();
        FillNewAccount(form.get(), wrong);
        if (!c.port.empty())
            Type(form.get(), "edPort", c.port);
        if (!c.path.empty())
            Type(form.get(), "edRpcPath", c.path);
        Click(form.get(), "btnNext");
        EXPECT_EQ(form->currentPage(), TWeblogAccountsForm::pgDetails);
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            // rfind(c.error, 0) == 0 holds only if the message begins with the expected text, so
            // any detail that follows is allowed.
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
            EXPECT_EQ(errors[0].find(wrong), std::string::npos) << errors[0];
        }
        EXPECT_EQ(notices, c.notice.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.notice});
        EXPECT_EQ(server.Http().RequestCount() > 0, c.asksServer);
        // The user's entries stay for another try.
        EXPECT_EQ(Control<QLineEdit>(form.get(), "edUsername")->text(), "ann");
    }
    // After all four cases there are no new feeds and no account rows.
    EXPECT_EQ(FeedCount(), before);
    EXPECT_EQ(AccountCount(), 0);
}

TEST_F(WeblogAccountWizardTest, ChangeShowsTheAccountAndUpdatesItInPlace) {
    auto form = Wizard();
    FillNewAccount(form.get());
    Click(form.get(), "btnNext");
    Click(form.get(), "btnFinish");
    const int id = form->lastSavedAccount();
    ASSERT_GT(id, 0);
    // The item count after the first Finish; a change must leave it unchanged.
    const long long posts = Int("SELECT COUNT(*) FROM FeedItem");

    // Change opens the saved account on the details page with its stored values. The password is
    // filled in but masked.
    Click(form.get(), "btnChange");
    ASSERT_EQ(form->currentPage(), TWeblogAccountsForm::pgDetails);
    EXPECT_EQ(Control<QComboBox>(form.get(), "cbWeblogType")->currentText(), "Fixture");
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edHost")->text(), "127.0.0.1");
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edPort")->text().toInt(), server.Endpoint().port);
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edUsername")->text(), "ann");
    auto* password = Control<QLineEdit>(form.get(), "edPassword");
    EXPECT_EQ(password->text(), "s3cret-weblog");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QComboBox>(form.get(), "cbImageUpload")->currentText(), "MetaWeblog API");

    Type(form.get(), "edUsername", "ann2");
    // Choosing FTP reveals pnlFtp, whose host, port and password fields are then filled.
    Control<QComboBox>(form.get(), "cbImageUpload")->setCurrentText("FTP");
    EXPECT_FALSE(Control<QWidget>(form.get(), "pnlFtp")->isHidden());
    Type(form.get(), "edFtpHost", "ftp.invalid");
    Type(form.get(), "edFtpPort", "2121");
    Type(form.get(), "edFtpPassword", "ftp-s3cret");
    Click(form.get(), "btnNext");
    Click(form.get(), "btnFinish");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // Finishing a change keeps the same id and a single account row, so the account is updated
    // rather than added.
    EXPECT_EQ(form->lastSavedAccount(), id);
    EXPECT_EQ(AccountCount(), 1);
    // A changed account fetches no posts again.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM FeedItem"), posts);
    auto account = LoadWeblogAccount(id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userName, "ann2");
    EXPECT_EQ(account->imageUploadType, iutFtp);
    EXPECT_EQ(account->ftpPort, 2121);
    EXPECT_EQ(account->ftpPassword, "ftp-s3cret");
    // The FTP password reads back through LoadWeblogAccount but is not in the config row as plain
    // text.
    EXPECT_EQ(
        Text("SELECT FtpPassword FROM WeblogAccountConfig WHERE FeedId = " + std::to_string(id))
            .find("ftp-s3cret"),
        std::string::npos);

    // The account's Properties open on its details; Close leaves it as it is.
    OnNextModal([](QWidget* dialog) {
        auto* wizard = qobject_cast<TWeblogAccountsForm*>(dialog);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->currentPage(), TWeblogAccountsForm::pgDetails);
        EXPECT_EQ(Control<QLineEdit>(dialog, "edUsername")->text(), "ann2");
        QTest::mouseClick(Control<QPushButton>(dialog, "btnClose"), Qt::LeftButton);
    });
    // ShowWeblogAccountProperties returns false when the wizard is left with Close.
    EXPECT_FALSE(ShowWeblogAccountProperties(nullptr, id, hooks));
}

TEST_F(WeblogAccountWizardTest, TheFirstAccountBecomesTheDefaultAndRemovalEmptiesTheList) {
    auto form = Wizard();
    // Two accounts in one wizard: pass 0 selects Ann's Birds and pass 1 selects Second Weblog.
    for (int i = 0; i < 2; ++i) {
        FillNewAccount(form.get());
        Click(form.get(), "btnNext");
        Control<QTableWidget>(form.get(), "grdWeblogs")->selectRow(i);
        Click(form.get(), "btnFinish");
    }
    // With no row flagged in the store, the refreshed list still marks the first account as
    // default.
    Db().Execute("UPDATE WeblogAccountConfig SET DefaultAccount = 0");
    form->refreshAccounts();
    EXPECT_EQ(Column(form.get(), "grdAccounts", 0),
              (std::vector<std::string>{"Ann's Birds (Default)", "Second Weblog"}));

    Control<QTableWidget>(form.get(), "grdAccounts")->selectRow(1);
    // Set Default moves the mark to the selected row, and exactly one row then carries
    // DefaultAccount = 1.
    Click(form.get(), "btnSetDefault");
    EXPECT_EQ(Column(form.get(), "grdAccounts", 0),
              (std::vector<std::string>{"Ann's Birds", "Second Weblog (Default)"}));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM WeblogAccountConfig WHERE DefaultAccount = 1"), 1);

    // Removal goes through the window's deletion; without a window the account is moved to
    // "Deleted Items", where it is no longer offered.
    Click(form.get(), "btnRemove");
    Click(form.get(), "btnRemove");
    // Two removals empty the list and disable Change again; both accounts now sit under Deleted
    // Items.
    EXPECT_TRUE(Column(form.get(), "grdAccounts", 0).empty());
    EXPECT_FALSE(Control<QPushButton>(form.get(), "btnChange")->isEnabled());
    EXPECT_EQ(ChildrenOf(IdOfType(ntDeletedItems)).size(), 2u);
}

TEST_F(WeblogAccountWizardTest, TheWeblogTypeSetsTheEndpointFieldsAndTheCustomInterfaces) {
    auto form = Wizard();
    auto* types = Control<QComboBox>(form.get(), "cbWeblogType");
    // Three types: Fixture and Hosted from cms.ini, then Custom.
    ASSERT_EQ(types->count(), 3);
    EXPECT_EQ(types->itemText(2), "Custom");
    Click(form.get(), "btnAdd");
    auto* tabs = Control<QTabWidget>(form.get(), "tabsDetails");
    // The index of the custom-interfaces tab, used to test whether it is shown for each type.
    const int customTab = tabs->indexOf(Control<QWidget>(form.get(), "tabCustomApi"));
    auto* host = Control<QLineEdit>(form.get(), "edHost");

    // A section without HostedService is a hosted service: its endpoint cannot be edited.
    ChooseType(form.get(), "Hosted");
    // The Hosted section's host and path are filled in and the host is locked. The custom tab
    // stays hidden and FTP upload is preselected.
    EXPECT_EQ(host->text(), "blogs.invalid");
    EXPECT_EQ(Control<QLineEdit>(form.get(), "edRpcPath")->text(), "/api");
    EXPECT_FALSE(host->isEnabled());
    EXPECT_FALSE(tabs->isTabVisible(customTab));
    EXPECT_EQ(Control<QComboBox>(form.get(), "cbImageUpload")->currentText(), "FTP");

    ChooseType(form.get(), "Custom");
    // Custom clears the host, unlocks it and shows the custom tab.
    EXPECT_TRUE(host->text().isEmpty());
    EXPECT_TRUE(host->isEnabled());
    EXPECT_TRUE(tabs->isTabVisible(customTab));
    // A secure endpoint carries no warning.
    Type(form.get(), "edHost", "https://127.0.0.1");
    EXPECT_TRUE(Control<QLabel>(form.get(), "lblPlainHttp")->isHidden());

    // The interface choices are stored under the names the proxy knows.
    Type(form.get(), "edHost", "127.0.0.1");
    Type(form.get(), "edPort", std::to_string(server.Endpoint().port));
    Type(form.get(), "edRpcPath", "/RPC2");
    // setCurrentText on a non-editable combo only selects an item with exactly this text, spacing
    // included.
    Control<QComboBox>(form.get(), "cbPostApi")->setCurrentText("MetaWeblog  API");
    Control<QComboBox>(form.get(), "cbGetPostsApi")->setCurrentText("MetaWeblog  API");
    Control<QComboBox>(form.get(), "cbGetCategoriesApi")->setCurrentText("Blogger 2.0 API");
    // Blogger 2.0 answers categories as plain strings; "Waders" becomes the single stored
    // category.
    server.Answer("blogger2.getBlogCategories", V::Array({V::String("Waders")}));
    Click(form.get(), "btnNext");
    Click(form.get(), "btnFinish");
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto account = LoadWeblogAccount(form->lastSavedAccount());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->weblogTypeId, "Custom");
    // The interface choices are stored as names without spaces, such as "MetaWeblogApi" and
    // "Blogger20Api".
    EXPECT_EQ(account->customPostApi, "MetaWeblogApi");
    EXPECT_EQ(account->customGetCategoriesApi, "Blogger20Api");
    ASSERT_EQ(LoadWeblogCategories(account->id).size(), 1u);
    EXPECT_EQ(LoadWeblogCategories(account->id)[0].categoryName, "Waders");
}

} // namespace
} // namespace brontle::test
