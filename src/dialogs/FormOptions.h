#pragma once
// The Options dialog: every setting the user may change, on six pages. It loads the settings when
// it is made, and Apply or OK writes them all back (see FormOptionsPresenter.h for the rules);
// what the rest of the program must do after Apply goes through TOptionsHooks.
#include "dialogs/DialogSupport.h"
#include "dialogs/FormOptionsPresenter.h"

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace brontle {

class TSearchEngineList;

// What the Options dialog asks of the window that opens it; every hook may be left empty.
struct TOptionsHooks {
    // "Use Current": the address the reading pane shows.
    std::function<std::string()> currentAddress;
    // After every Apply (OK included): the settings are written; the window takes them up (the
    // refresh threads' limit, toolbar captions, the subscribe listener).
    std::function<void()> applied;
    // The program registered as the handler of feed: links; by default the running program.
    std::function<std::string()> programPath;
    // The browser extension's native host, run with "--install" to register it with the
    // user's browsers; by default brontle-browser-host beside the running program.
    std::function<std::string()> browserHostPath;
    // Questions and notes of "Reset All"; by default message boxes.
    std::function<bool(const std::string& question)> ask;
    std::function<void(const std::string& message)> inform;
};

class TOptionsForm : public TBRDialog {
    Q_OBJECT
public:
    // Loads the settings into the controls and shows the "Application" page, Apply disabled.
    explicit TOptionsForm(QWidget* parent = nullptr, TOptionsHooks hooks = {});
    std::string helpTopic() const override { return "options"; }

    void showPage(int page);
    int currentPage() const;

    // The values the controls hold now.
    TOptionsValues currentValues() const;
    // Apply (also run by OK): false when the values were refused or could not be written (the
    // error was reported and the dialog stays as it is).
    bool applyChanges();
    // True once an Apply (or OK) has written the settings.
    bool applied() const { return applied_; }

private:
    QWidget* buildFeedsPage();
    QWidget* buildDisplayPage();
    QWidget* buildBrowserPage();
    QWidget* buildApplicationPage();
    QWidget* buildToolbarPage();
    QWidget* buildInternetConnectionPage();
    void showValues(const TOptionsValues& values);
    void showDefaultReaderState();
    void updateEnabling();
    void markChanged();
    void makeDefault();
    void registerBrowserHost();
    void resetAll();
    std::string programPath() const;
    bool ask(const std::string& question);
    void inform(const std::string& message);

    TOptionsHooks hooks_;
    QTabWidget* pages_ = nullptr;

    // Feeds
    QSpinBox* seMaxConnection_ = nullptr;
    QComboBox* cbDefaultRefresh_ = nullptr;
    QPushButton* btnResetAll_ = nullptr;
    QCheckBox* cbAutoDelete_ = nullptr;
    QSpinBox* seAutoArchiveTimeAmount_ = nullptr;
    QComboBox* cbAutoArchiveTimeSpan_ = nullptr;
    QCheckBox* cbIncludeUnread_ = nullptr;
    QCheckBox* cbIncludeFlagged_ = nullptr;
    QCheckBox* cbRefreshComments_ = nullptr;
    QSpinBox* seRefreshCommentTimeAmount_ = nullptr;
    QComboBox* cbRefreshCommentTimeSpan_ = nullptr;
    QCheckBox* cbFlaggedComments_ = nullptr;
    QSpinBox* sePacingMilliseconds_ = nullptr;
    // Display
    QCheckBox* cbUseOverView_ = nullptr;
    QCheckBox* cbOnlyShowUnread_ = nullptr;
    QLabel* lblDisplayMaximum_ = nullptr;
    QSpinBox* seOverViewItems_ = nullptr;
    QLabel* lblItemsInBrowser_ = nullptr;
    QCheckBox* cbBrowsePermalink_ = nullptr;
    QCheckBox* cbMarkItemAsRead_ = nullptr;
    QLabel* lblWait_ = nullptr;
    QSpinBox* seWaitSecondsBeforeMarkAsRead_ = nullptr;
    QLabel* lblSecondsBeforeMarking_ = nullptr;
    QCheckBox* cbExpandOverView_ = nullptr;
    QCheckBox* cbExpandIndividual_ = nullptr;
    // Browser
    QLineEdit* edHomeAddress_ = nullptr;
    TSearchEngineList* searchEngines_ = nullptr;
    QCheckBox* cbNewBrowserWindow_ = nullptr;
    QCheckBox* cbBlockPopup_ = nullptr;
    QCheckBox* cbRemoveUnsafeHtml_ = nullptr;
    // Application
    QCheckBox* cbCheckUpdates_ = nullptr;
    QButtonGroup* tray_ = nullptr;
    QLabel* lbBrontleDefault_ = nullptr;
    QPushButton* btnMakeDefault_ = nullptr;
    QCheckBox* cbCheckDefault_ = nullptr;
    QPushButton* btnBrowserHost_ = nullptr;
    QCheckBox* cbUserLand_ = nullptr;
    QCheckBox* cbDesktopAlert_ = nullptr;
    QCheckBox* chkPromptToOptimiseDatabase_ = nullptr;
    QSpinBox* edDatabaseOptimisation_ = nullptr;
    QComboBox* cbxDatabaseOptimisation_ = nullptr;
    // Toolbar
    QButtonGroup* buttons_ = nullptr;
    // Internet Connection
    QButtonGroup* proxy_ = nullptr;
    QLabel* lblAddress_ = nullptr;
    QLineEdit* edAddress_ = nullptr;
    QLabel* lblPort_ = nullptr;
    QLineEdit* edPort_ = nullptr;
    QCheckBox* cbBypassProxy_ = nullptr;
    QCheckBox* cbAuthenticateProxy_ = nullptr;
    QLabel* lblUsername_ = nullptr;
    QLineEdit* edUsername_ = nullptr;
    QLabel* lblPassword_ = nullptr;
    QLineEdit* edPassword_ = nullptr;

    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnApply_ = nullptr;

    TOptionsValues loaded_; // what the controls do not show is written back as it was
    bool showing_ = false;  // filling the controls is no edit
    bool applied_ = false;
};

// Shows the Options dialog modally on a page (TOptionsPage); true when anything was applied.
bool ShowOptionsDialog(QWidget* parent, int page = kOptionsFirstPage,
                       const TOptionsHooks& hooks = {});

} // namespace brontle
