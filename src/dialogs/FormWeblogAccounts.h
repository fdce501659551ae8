#pragma once
// The Weblog Accounts wizard: the list of accounts, an account's details (weblog type, endpoint,
// credentials, custom interfaces, picture upload, now-playing template) and the choice among the
// weblogs the server lists for the user. Opened from Tools and, on one account's details, from
// that account's Properties. The rules live in the weblog core (BRWeblogAccounts.h); the form
// mirrors them and talks to the server with the wait cursor under the transfer time limits.
#include "dialogs/DialogSupport.h"
#include "weblog/BRWeblogAccounts.h"

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace brontle {

// What the wizard asks of the main window.
struct TWeblogAccountsHooks {
    // "Remove": deletes the account's node as the tree's Delete does; true when it is gone from
    // the accounts folder. Default: moved to "Deleted Items" without a question.
    std::function<bool(QWidget* parent, int accountId)> removeAccount;
    // Time limits of the calls; default: the settings' limits.
    std::optional<TXmlRpcTransportLimits> limits;
};

// Shows an informative message box (the "Weblog Not Available" one); tests replace it.
using WeblogNoticeReporter =
    std::function<void(QWidget* parent, const std::string& caption, const std::string& text)>;

class TWeblogAccountsForm : public TBRDialog {
    Q_OBJECT
public:
    enum Page { pgAccounts = 0, pgDetails = 1, pgWeblogs = 2 };

    explicit TWeblogAccountsForm(QWidget* parent = nullptr, TWeblogAccountsHooks hooks = {});
    std::string helpTopic() const override { return "weblog accounts"; }

    Page currentPage() const;
    // Re-reads the accounts into the list page.
    void refreshAccounts();
    // "Change" on this account (an account's Properties); false when it does not load.
    bool changeAccount(int accountId);

    void setNoticeReporter(WeblogNoticeReporter reporter) { notice_ = std::move(reporter); }

    // Whether anything in the tree changed (an account added, changed, made the default or
    // removed), and the last account stored.
    bool treeChanged() const { return treeChanged_; }
    int lastSavedAccount() const { return lastSaved_; }

private:
    void buildAccountsPage();
    void buildDetailsPage();
    void buildWeblogsPage();
    void showPage(Page page);
    int selectedAccountId() const;
    void updateAccountButtons();

    void onAdd();
    void onChange();
    void onRemove();
    void onSetDefault();
    void onNext();
    void onFinish();

    void chooseWeblogType(int index);
    void chooseUploadMode();
    void updatePlainHttpWarning();
    // A whole address pasted into the host field is spread over host, port and path.
    void splitPastedHost();
    void fillDetails(const TWeblogAccountSetup& setup);
    void clearPasswords();
    TWeblogServerFields serverFields() const;
    TWeblogAccountSetup setupFromPages() const;

    TWeblogAccountsHooks hooks_;
    TWeblogServices services_;
    WeblogNoticeReporter notice_;
    int editingId_ = -1; // the account being changed; -1 for a new one
    std::string loadedType_;
    TBlogDetails weblogs_;
    bool treeChanged_ = false;
    int lastSaved_ = -1;

    QLabel* lblSubtitle_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // The account list.
    QTableWidget* grdAccounts_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnChange_ = nullptr;
    QPushButton* btnRemove_ = nullptr;
    QPushButton* btnSetDefault_ = nullptr;
    // The details.
    QComboBox* cbWeblogType_ = nullptr;
    QTabWidget* tabsDetails_ = nullptr;
    QWidget* tabCustomApi_ = nullptr;
    QLineEdit* edHost_ = nullptr;
    QLineEdit* edPort_ = nullptr;
    QLineEdit* edRpcPath_ = nullptr;
    QLineEdit* edUsername_ = nullptr;
    QLineEdit* edPassword_ = nullptr;
    QLabel* lblPlainHttp_ = nullptr;
    QComboBox* cbPostApi_ = nullptr;
    QComboBox* cbGetPostsApi_ = nullptr;
    QComboBox* cbGetCategoriesApi_ = nullptr;
    QComboBox* cbImageUpload_ = nullptr;
    QGroupBox* pnlFtp_ = nullptr;
    QLineEdit* edFtpHost_ = nullptr;
    QLineEdit* edFtpPort_ = nullptr;
    QLineEdit* edFtpUser_ = nullptr;
    QLineEdit* edFtpPassword_ = nullptr;
    QLineEdit* edFtpRemoteDirectory_ = nullptr;
    QLineEdit* edFtpBaseUrl_ = nullptr;
    QPlainTextEdit* edTemplate_ = nullptr;
    QCheckBox* cbAppendTemplate_ = nullptr;
    // The weblog choice.
    QTableWidget* grdWeblogs_ = nullptr;
    QSpinBox* sePostCount_ = nullptr;
    // Navigation.
    QPushButton* btnBack_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* btnFinish_ = nullptr;
    QPushButton* btnClose_ = nullptr;
};

// Shows the wizard modally; true when the tree changed.
bool ShowWeblogAccountsDialog(QWidget* parent, const TWeblogAccountsHooks& hooks = {},
                              int* lastSavedAccount = nullptr);
// The wizard on one account's details; true when the tree changed.
bool ShowWeblogAccountProperties(QWidget* parent, int accountId,
                                 const TWeblogAccountsHooks& hooks = {},
                                 int* lastSavedAccount = nullptr);

} // namespace brontle
