#pragma once
// The Feed Properties dialog: a feed's title and address, its counts, its refresh frequency, its
// credentials and how its comments are refreshed. TFeedPropertiesPresenter holds the rules (what
// the controls show for a row, what Apply writes), the form only mirrors them.
#include "dialogs/DialogSupport.h"
#include "settings/TimeSpan.h"
#include "store/BRFeeds.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace brontle {

// Feed.CheckCommentOptions.
enum TCommentRefreshOption : int {
    croUseDefault = 0,   // rbCommentUseDefault
    croDoNotRefresh = 1, // rbDoNotRefresh
    croRefreshWithin = 2 // rbRefreshComment
};

inline constexpr int kCommentAmountMin = 1;
inline constexpr int kCommentAmountMax = 999;
inline constexpr const char* kNeverText = "Never";

// The pages in their order.
enum TFeedPropertiesPage : int {
    fppGeneral = 0,
    fppStatistics = 1,
    fppRefresh = 2,
    fppAuthentication = 3,
    fppComments = 4
};
std::string FeedPropertiesHelpTopic(int page);

// What the dialog's controls hold.
struct TFeedPropertiesValues {
    std::string title;         // edTitle
    std::string url;           // edURL
    std::string homePage;      // edHomePage
    std::string description;   // edDescription
    int totalItems = 0;        // edTotalItems
    int totalReadItems = 0;    // edTotalReadItems
    int refreshIndex = 0;      // cbRefreshFrequency: 0 "Default", 1 to 11 "15 Minutes" to "Never"
    std::string lastRefreshed; // edLastRefreshed
    std::string nextRefresh;   // edNextRefresh
    std::string errorsFound;   // edErrorsFound
    bool requiresAuthentication = false; // cbRequiresAuthentication
    std::string userName;                // edUsername
    std::string password;                // edPassword
    bool passwordUnreadable = false;     // stored, but no longer decryptable: ask for it again
    int commentOption = croUseDefault;   // the radio buttons of the Comments page
    int commentAmount = 7;               // seCommentTimeAmount
    int commentUnit = kTimeSpanDays;     // cbCommentTimeSpan: "Days", "Weeks", "Months"
    bool alwaysRefreshFlagged = false;   // cbAlwaysRefreshComments
};

// The entries of "Refresh frequency:": "Default (<the default interval>)", then the intervals
// "15 Minutes" to "Never".
std::vector<std::string> RefreshFrequencyEntries(int defaultRefresh);
// The interval code an entry stands for: the entry itself, or the default's code for entry 0.
int RefreshCodeOfEntry(int entry, int defaultRefresh);
// "Next refresh at:" for a stored row: "Never" when the feed is never refreshed, else its next
// update time.
std::string NextRefreshText(const TBRFeed& feed, int defaultRefresh);
// Amount and unit of a stored comment threshold (months for a multiple of 30 days, weeks for a
// multiple of 7, else days).
TimeSpanAmount CommentThresholdControls(int days);

// Which controls of the Comments page are enabled for the chosen radio button.
struct TCommentControlsEnabling {
    bool amount = false;          // seCommentTimeAmount
    bool unit = false;            // cbCommentTimeSpan
    bool flagged = false;         // cbAlwaysRefreshComments
    bool defaultSettings = false; // btnCommentDefaultSettings
    bool operator==(const TCommentControlsEnabling&) const = default;
};
TCommentControlsEnabling CommentControlsEnabling(int commentOption);

class TFeedPropertiesPresenter {
public:
    // The listed items stored under a feed.
    using ItemCounter = std::function<int(int feedId)>;

    // Loads the row and derives every control's value; `unreadCount` is the tree node's figure,
    // `countItems` (default: the store's CountFeedItems) gives the total.
    // A row that cannot be loaded shows the defaults of an empty feed.
    void load(int nodeId, int unreadCount, const ItemCounter& countItems);
    bool loaded() const { return loaded_; }
    const TFeedPropertiesValues& values() const { return values_; }

    // Apply: copies the edited values into the row and saves it (the password is stored
    // encrypted); with a refresh interval the next update becomes the last check plus the
    // interval. Returns the new text of "Next refresh at:". A row that could not be loaded is
    // not written over (an error is raised instead).
    std::string apply(const TFeedPropertiesValues& edited);
    bool applied() const { return applied_; }
    const TBRFeed& feed() const { return feed_; }

private:
    TBRFeed feed_;
    TFeedPropertiesValues values_;
    bool loaded_ = false;
    bool applied_ = false;
};

// What the Feed Properties dialog asks of other parts.
struct TFeedPropertiesHooks {
    // The listed items of a feed (Statistics page); by default the store's count.
    TFeedPropertiesPresenter::ItemCounter countItems;
    // "Default Settings...": where the application's comment defaults are edited, modally; by
    // default the Options dialog on its "Feeds" page.
    std::function<void(QWidget* parent)> showFeedOptions;
    // "Open in Validator": opens an address in the default web browser.
    std::function<void(const std::string& address)> openBrowser;
};

class TFeedPropertiesForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TFeedPropertiesForm(QWidget* parent = nullptr, TFeedPropertiesHooks hooks = {});
    std::string helpTopic() const override;

    // Loads the feed into the controls, shows "General" and disables "Apply".
    void loadFeed(int nodeId, int unreadCount);
    TFeedPropertiesValues currentValues() const;
    // Apply (also run by OK); false when saving failed (the error was reported).
    bool applyChanges();

    const TFeedPropertiesPresenter& presenter() const { return presenter_; }
    bool applied() const { return presenter_.applied(); }

private:
    void buildGeneralPage();
    void buildStatisticsPage();
    void buildRefreshPage();
    void buildAuthenticationPage();
    void buildCommentsPage();
    void showValues(const TFeedPropertiesValues& values);
    void updateAuthenticationControls();
    void updateCommentControls();
    int chosenCommentOption() const;
    void markChanged();
    void openValidator();

    TFeedPropertiesPresenter presenter_;
    TFeedPropertiesHooks hooks_;

    QTabWidget* pages_ = nullptr;
    QLineEdit* edTitle_ = nullptr;
    QLineEdit* edURL_ = nullptr;
    QLineEdit* edHomePage_ = nullptr;
    QPlainTextEdit* edDescription_ = nullptr;
    QPushButton* btnValidator_ = nullptr;
    QLineEdit* edTotalItems_ = nullptr;
    QLineEdit* edTotalReadItems_ = nullptr;
    QComboBox* cbRefreshFrequency_ = nullptr;
    QLineEdit* edLastRefreshed_ = nullptr;
    QLineEdit* edNextRefresh_ = nullptr;
    QPlainTextEdit* edErrorsFound_ = nullptr;
    QCheckBox* cbRequiresAuthentication_ = nullptr;
    QLabel* lblUsername_ = nullptr;
    QLineEdit* edUsername_ = nullptr;
    QLabel* lblPassword_ = nullptr;
    QLineEdit* edPassword_ = nullptr;
    QRadioButton* rbCommentUseDefault_ = nullptr;
    QRadioButton* rbDoNotRefresh_ = nullptr;
    QRadioButton* rbRefreshComment_ = nullptr;
    QSpinBox* seCommentTimeAmount_ = nullptr;
    QComboBox* cbCommentTimeSpan_ = nullptr;
    QCheckBox* cbAlwaysRefreshComments_ = nullptr;
    QPushButton* btnCommentDefaultSettings_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnApply_ = nullptr;
};

// Shows the Feed Properties dialog of a feed modally; `unreadCount` is the tree node's unread
// figure.
TNodePropertiesResult ShowFeedPropertiesDialog(QWidget* parent, int nodeId, int unreadCount,
                                               const TFeedPropertiesHooks& hooks = {});

} // namespace brontle
