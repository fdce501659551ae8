#pragma once
// The rules of the Options dialog without its widgets: what each control shows for the stored
// settings, which input is refused before anything is written, what Apply writes and in which
// order, which controls the check boxes and radio buttons enable, and "Reset All" of the feeds'
// own refresh intervals.
#include "settings/SearchEngines.h"
#include "settings/TimeSpan.h"

#include <optional>
#include <string>
#include <vector>

namespace brontle {

class TBROptions;

// The pages in their order.
enum TOptionsPage : int {
    opFeeds = 0,
    opDisplay = 1,
    opBrowser = 2,
    opApplication = 3,
    opToolbar = 4,
    opInternetConnection = 5
};
// The page shown when the dialog opens without being asked for one.
inline constexpr int kOptionsFirstPage = opApplication;

// Bounds of the spin boxes.
inline constexpr int kOptionsAmountMin = 1;
inline constexpr int kOptionsAmountMax = 999;
inline constexpr int kMarkAsReadDelayMax = 99;
inline constexpr int kPacingMax = 1000; // a second between items is already very slow
inline constexpr int kProxyPortMin = 1;
inline constexpr int kProxyPortMax = 65535;

inline constexpr const char* kDefaultReaderYes = "Brontle Reader is the default feed reader.";
inline constexpr const char* kDefaultReaderNo = "Brontle Reader is NOT the default reader.";
inline constexpr const char* kBlankAddress = "about:blank";

// What the dialog's controls hold; the control each field stands for is named beside it.
struct TOptionsValues {
    // Feeds
    int maxConnection = 10;                 // seMaxConnection
    int defaultRefresh = 5;                 // cbDefaultRefresh
    bool autoDelete = false;                // cbAutoDelete
    int autoArchiveAmount = 2;              // seAutoArchiveTimeAmount
    int autoArchiveUnit = kTimeSpanWeeks;   // cbAutoArchiveTimeSpan
    bool includeUnread = false;             // cbIncludeUnread
    bool includeFlagged = false;            // cbIncludeFlagged
    bool refreshComments = true;            // cbRefreshComments
    int refreshCommentAmount = 7;           // seRefreshCommentTimeAmount
    int refreshCommentUnit = kTimeSpanDays; // cbRefreshCommentTimeSpan
    bool flaggedComments = false;           // cbFlaggedComments
    int pacingMilliseconds = 50;            // sePacingMilliseconds
    // Display
    bool useOverView = true;             // cbUseOverView
    bool onlyShowUnread = false;         // cbOnlyShowUnread
    int overViewItems = 25;              // seOverViewItems
    bool browsePermalink = true;         // cbBrowsePermalink
    bool markAsReadOnSelection = true;   // cbMarkItemAsRead
    int secondsWaitBeforeMarkAsRead = 1; // seWaitSecondsBeforeMarkAsRead
    bool expandOverView = true;          // cbExpandOverView
    bool expandIndividual = true;        // cbExpandIndividual
    // Browser
    std::string homeAddress;       // edHomeAddress
    bool newBrowserWindow = false; // cbNewBrowserWindow
    bool blockPopup = true;        // cbBlockPopup
    bool removeUnsafeHtml = true;  // cbRemoveUnsafeHtml
    // twSearchEngines, the first behind Search Web
    std::vector<TSearchEngine> searchEngines = DefaultSearchEngines();
    // Application
    bool checkUpdates = true;               // cbCheckUpdates
    int showInSysTray = 0;                  // rbClosed .. rbNever
    bool checkDefault = true;               // cbCheckDefault
    bool userLand = false;                  // cbUserLand
    bool desktopAlert = true;               // cbDesktopAlert
    bool promptToOptimise = true;           // chkPromptToOptimiseDatabase
    int optimisationAmount = 1;             // edDatabaseOptimisation
    int optimisationUnit = kTimeSpanMonths; // cbxDatabaseOptimisation
    // Toolbar
    int showButtons = 1; // rbIcons, rbIconsAndText, rbText
    // Internet Connection
    int proxyOption = 0;             // rbExplorer (0), rbDirect (1), rbCustom (2)
    std::string proxyHost;           // edAddress
    std::string proxyPort = "0";     // edPort, as typed
    bool bypassProxy = false;        // cbBypassProxy
    bool authenticateProxy = false;  // cbAuthenticateProxy
    std::string proxyUsername;       // edUsername
    std::string proxyPassword;       // edPassword
    bool passwordUnreadable = false; // stored, but no longer decryptable: ask for it again
    // Kept and written back unchanged: no page shows them.
    bool checkMessenger = true;
    bool autoSignIn = true;
    bool differentAccount = false;
    bool markOutgoing = true;

    bool operator==(const TOptionsValues&) const = default;
};

// The settings as the controls show them. Codes outside a radio group's choices show the
// setting's default; the optimisation interval in the largest unit that divides it.
TOptionsValues LoadOptionsValues(const TBROptions& options);

// Why the values cannot be applied (the message for the user), or nothing when they can. The
// proxy's address and port are checked only where they are used: the custom proxy needs an
// address and a port from 1 to 65535; otherwise a port may be left empty or 0. Every search
// engine needs a name and an http or https address holding %s, and one engine at least is kept.
std::optional<std::string> RefusedOptionsValues(const TOptionsValues& values);

// Writes every setting from the values (each setter writes brontle.ini at once). Refused values
// (see above) throw std::runtime_error with the message before anything is written. An empty
// password box keeps a stored password that can no longer be read.
void ApplyOptionsValues(TBROptions& options, const TOptionsValues& values);

// The optimisation interval: amount and unit of a day count, and the days of an amount and unit.
TimeSpanAmount OptimisationIntervalControls(int days);

// Which controls the check boxes and radio buttons enable.
struct TOptionsEnabling {
    bool overView = false;        // cbOnlyShowUnread, seOverViewItems and its two labels
    bool markAsReadDelay = false; // seWaitSecondsBeforeMarkAsRead and its two labels
    bool autoArchive = false;     // amount, unit, cbIncludeUnread, cbIncludeFlagged
    bool commentRefresh = false;  // amount, unit, cbFlaggedComments
    bool proxyServer = false; // edAddress, edPort with labels, cbBypassProxy, cbAuthenticateProxy
    bool proxyCredentials = false; // edUsername, edPassword with labels
    bool optimisation = false;     // edDatabaseOptimisation, cbxDatabaseOptimisation
    bool operator==(const TOptionsEnabling&) const = default;
};
TOptionsEnabling OptionsEnabling(const TOptionsValues& values);

// "Reset All": how many feeds have a refresh interval of their own, and the reset itself, which
// makes every one of them follow the default again in one transaction (their next refresh is
// then due one default interval after their last check; with the default "Never", it is left as
// it was). Returns the number of feeds reset.
int CountFeedRefreshOverrides();
int ResetFeedRefreshOverrides(int defaultRefresh);

} // namespace brontle
