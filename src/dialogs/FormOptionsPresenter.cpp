/*
 * Translates between the stored settings and the Options dialog's control values, without touching
 * any widget. LoadOptionsValues reads every setting into a TOptionsValues. On the way it folds
 * out-of-range unit and radio codes to fallbacks and splits the optimisation day count into an
 * amount and a unit. ApplyOptionsValues first runs RefusedOptionsValues on that struct and only
 * then calls the setters. OptionsEnabling derives which dependent controls are enabled from the
 * same struct. The last two functions count and clear the feeds' own refresh intervals through the
 * shared connection, using one WHERE clause so that both select the same rows.
 */
#include "dialogs/FormOptionsPresenter.h"

#include "retrieval/BRProxySettings.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"

#include <stdexcept>

namespace brontle {

namespace {

// Keeps a unit code from kTimeSpanDays to kTimeSpanMonths inclusive. Any other stored code, such
// as a hand-edited value, becomes kTimeSpanDays.
int UnitOrDays(int unit) {
    return unit >= kTimeSpanDays && unit <= kTimeSpanMonths ? unit : kTimeSpanDays;
}

// Returns code when it lies in the inclusive range first..last, otherwise fallback; e.g. CodeOr(5,
// 0, 3, 1) gives 1, and CodeOr(2, 0, 3, 1) gives 2.
int CodeOr(int code, int first, int last, int fallback) {
    return code >= first && code <= last ? code : fallback;
}

// The option's default, parsed from its default text; a default that does not parse as a whole
// number becomes 0.
int DefaultInt(OptionId id) {
    return ParseOptionInt(DescribeOption(id).defaultText).value_or(0);
}

// The port as typed; std::nullopt when it is not a whole number.
std::optional<int> PortNumber(const std::string& text) {
    return ParseOptionInt(text);
}

// True for an empty string or one made only of spaces and tabs; newlines or other whitespace count
// as content.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

// The unit follows the divisor that TimeSpanDisplayDivisor returns: 30 gives months, 7 gives
// weeks, and any other divisor gives days, with the amount still days / divisor. For instance,
// were the divisor for 60 days 30, the controls would read 2 months.
TimeSpanAmount OptimisationIntervalControls(int days) {
    const int divisor = TimeSpanDisplayDivisor(days);
    const int unit = divisor == 30  ? kTimeSpanMonths
                     : divisor == 7 ? kTimeSpanWeeks
                                    : kTimeSpanDays;
    return {days / divisor, unit};
}

// Copies each setting into the struct the controls display. Only unit codes, radio-group codes and
// the optimisation interval are transformed. The port becomes text for its edit box, and
// passwordUnreadable records the store's verdict on the saved proxy password.
TOptionsValues LoadOptionsValues(const TBROptions& o) {
    TOptionsValues v;
    v.maxConnection = o.GetMaxConnection();
    v.defaultRefresh = o.GetDefaultRefresh();
    v.autoDelete = o.GetAutoDelete();
    v.autoArchiveAmount = o.GetAutoArchiveTimeAmount();
    // Unit combos get only known unit codes; see UnitOrDays, used again for the comment refresh
    // unit below.
    v.autoArchiveUnit = UnitOrDays(o.GetAutoArchiveTimeSpan());
    v.includeUnread = o.GetIncludeUnread();
    v.includeFlagged = o.GetIncludeFlagged();
    v.refreshComments = o.GetRefreshComments();
    v.refreshCommentAmount = o.GetRefreshCommentTimeAmount();
    v.refreshCommentUnit = UnitOrDays(o.GetRefreshCommentTimeSpan());
    v.flaggedComments = o.GetFlaggedComments();
    v.pacingMilliseconds = o.GetPacingMilliseconds();

    v.useOverView = o.GetUseOverView();
    v.onlyShowUnread = o.GetOnlyShowUnread();
    v.overViewItems = o.GetOverViewItems();
    v.browsePermalink = o.GetBrowsePermalink();
    v.markAsReadOnSelection = o.GetMarkAsReadOnSelection();
    v.secondsWaitBeforeMarkAsRead = o.GetSecondsWaitBeforeMarkAsRead();
    v.expandOverView = o.GetExpandOverView();
    v.expandIndividual = o.GetExpandIndividual();

    v.homeAddress = o.GetHomeAddress();
    v.searchEngines = GetSearchEngines(o);
    v.newBrowserWindow = o.GetNewBrowserWindow();
    v.blockPopup = o.GetBlockPopup();
    v.removeUnsafeHtml = o.GetRemoveUnsafeHtml();

    v.checkUpdates = o.GetCheckUpdates();
    // The tray radio group has codes 0 to 3; any other stored code shows the option's default
    // instead.
    v.showInSysTray = CodeOr(o.GetShowInSysTray(), 0, 3, DefaultInt(OptionId::ShowInSysTray));
    v.checkDefault = o.GetCheckDefault();
    v.userLand = o.GetUserLand();
    v.desktopAlert = o.GetDesktopAlert();
    v.promptToOptimise = o.GetPrompDatabaseOptimisation();
    // Stored as a day count but shown as amount plus unit; ApplyOptionsValues turns them back into
    // days with TimeSpanToDays.
    const TimeSpanAmount interval = OptimisationIntervalControls(o.GetDatabaseOptimisationDays());
    v.optimisationAmount = interval.amount;
    v.optimisationUnit = interval.unit;

    // The toolbar radio group has codes 0 to 2; other codes fall back to the default, as above.
    v.showButtons = CodeOr(o.GetShowButtons(), 0, 2, DefaultInt(OptionId::ShowButtons));

    v.proxyOption =
        CodeOr(o.GetProxyOption(), kProxySystem, kProxyCustom, DefaultInt(OptionId::ProxyOption));
    v.proxyHost = o.GetCustomProxyHost();
    // Kept as text so that whatever the user types, even a non-number, reaches
    // RefusedOptionsValues and ApplyOptionsValues to be judged there.
    v.proxyPort = std::to_string(o.GetCustomProxyPort());
    v.bypassProxy = o.GetBypassProxy();
    v.authenticateProxy = o.GetAuthenticateProxy();
    v.proxyUsername = o.GetCustomProxyUsername();
    v.proxyPassword = o.GetCustomProxyPassword();
    v.passwordUnreadable = o.IsStoredPasswordUnreadable(OptionId::CustomProxyPassword);

    v.checkMessenger = o.GetCheckMessenger();
    v.autoSignIn = o.GetAutoSignIn();
    v.differentAccount = o.GetDifferentAccount();
    v.markOutgoing = o.GetMarkOutgoing();
    return v;
}

// Returns the first refusal found, checking in order: proxy host, proxy port, the engine list
// being empty, then each engine. nullopt means every check passed.
std::optional<std::string> RefusedOptionsValues(const TOptionsValues& v) {
    const bool custom = v.proxyOption == kProxyCustom;
    if (custom && IsBlank(v.proxyHost))
        return "Enter the address of the proxy server, or choose another proxy setting.";
    // The port is in use only with the custom proxy; greyed out, whatever it holds is no reason
    // to refuse the rest.
    const std::optional<int> port = PortNumber(v.proxyPort);
    // With the custom proxy, a non-number or a port outside kProxyPortMin..kProxyPortMax is
    // refused; e.g. "0" or "70000" is refused with rbCustom, while "0" passes with any other proxy
    // option.
    if (custom && (!port || *port < kProxyPortMin || *port > kProxyPortMax))
        return "The proxy port must be a whole number from " + std::to_string(kProxyPortMin) +
               " to " + std::to_string(kProxyPortMax) + ".";
    // An empty list must be refused before the loop, which on its own would accept it.
    if (v.searchEngines.empty())
        return "Keep one search engine at least: Search Web uses the first.";
    // Only the first faulty engine is reported; its name is quoted in the address message.
    for (const TSearchEngine& engine : v.searchEngines) {
        if (IsBlank(engine.name))
            return "Give every search engine a name.";
        if (!IsUsableSearchTemplate(engine.address))
            return "The address of the search engine \"" + engine.name +
                   "\" must start with https:// or http:// and hold %s where the words go.";
    }
    return std::nullopt;
}

void ApplyOptionsValues(TBROptions& o, const TOptionsValues& v) {
    // Everything is checked before the first setter runs: a refused value leaves every setting as
    // it was, instead of half the dialog written.
    if (std::optional<std::string> refused = RefusedOptionsValues(v))
        throw std::runtime_error(*refused);
    // The port to store: blank text stores 0, and a number from 0 to kProxyPortMax is stored as
    // typed. Anything else can only occur without the custom proxy, since the custom case was
    // refused above, and it keeps the stored port. E.g. "abc" with the direct option keeps the old
    // port, while " " stores 0.
    const std::optional<int> typed = PortNumber(v.proxyPort);
    // An unused port that is no port number leaves the stored one as it was.
    const int port = IsBlank(v.proxyPort)                              ? 0
                     : typed && *typed >= 0 && *typed <= kProxyPortMax ? *typed
                                                                       : o.GetCustomProxyPort();

    // From here nothing is refused; note the port written is the one chosen above, not
    // v.proxyPort.
    o.SetCheckUpdates(v.checkUpdates);
    o.SetCheckDefault(v.checkDefault);
    o.SetUserLand(v.userLand);
    o.SetDesktopAlert(v.desktopAlert);
    o.SetShowInSysTray(v.showInSysTray);
    o.SetShowButtons(v.showButtons);
    o.SetProxyOption(v.proxyOption);
    o.SetCustomProxyPort(port);
    o.SetBypassProxy(v.bypassProxy);
    o.SetAuthenticateProxy(v.authenticateProxy);
    o.SetCustomProxyUsername(v.proxyUsername);
    o.SetCustomProxyPassword(v.proxyPassword); // empty keeps an unreadable stored password
    o.SetAutoDelete(v.autoDelete);
    o.SetIncludeUnread(v.includeUnread);
    o.SetIncludeFlagged(v.includeFlagged);
    o.SetRefreshComments(v.refreshComments);
    o.SetFlaggedComments(v.flaggedComments);
    o.SetDefaultRefresh(v.defaultRefresh);
    o.SetAutoArchiveTimeSpan(v.autoArchiveUnit);
    o.SetExpandOverView(v.expandOverView);
    o.SetExpandIndividual(v.expandIndividual);
    o.SetBrowsePermalink(v.browsePermalink);
    o.SetUseOverView(v.useOverView);
    o.SetOnlyShowUnread(v.onlyShowUnread);
    o.SetNewBrowserWindow(v.newBrowserWindow);
    o.SetBlockPopup(v.blockPopup);
    o.SetRemoveUnsafeHtml(v.removeUnsafeHtml);
    SetSearchEngines(o, v.searchEngines);
    o.SetHomeAddress(v.homeAddress);
    o.SetCheckMessenger(v.checkMessenger);
    o.SetAutoSignIn(v.autoSignIn);
    o.SetDifferentAccount(v.differentAccount);
    o.SetMarkOutgoing(v.markOutgoing);
    o.SetRefreshCommentTimeSpan(v.refreshCommentUnit);
    o.SetCustomProxyHost(v.proxyHost);
    o.SetMaxConnection(v.maxConnection);
    o.SetRefreshCommentTimeAmount(v.refreshCommentAmount);
    o.SetAutoArchiveTimeAmount(v.autoArchiveAmount);
    o.SetOverViewItems(v.overViewItems);
    o.SetMarkAsReadOnSelection(v.markAsReadOnSelection);
    o.SetSecondsWaitBeforeMarkAsRead(v.secondsWaitBeforeMarkAsRead);
    o.SetPacingMilliseconds(v.pacingMilliseconds);
    o.SetPrompDatabaseOptimisation(v.promptToOptimise);
    // The inverse of the split that OptimisationIntervalControls made at load time.
    o.SetDatabaseOptimisationDays(TimeSpanToDays(v.optimisationAmount, v.optimisationUnit));
}

// A pure function of the values, so it can be recomputed after any control change. Proxy
// credentials need both the custom proxy and the authentication box; e.g. authenticateProxy with
// the system proxy leaves them disabled.
TOptionsEnabling OptionsEnabling(const TOptionsValues& v) {
    TOptionsEnabling e;
    e.overView = v.useOverView;
    e.markAsReadDelay = v.markAsReadOnSelection;
    e.autoArchive = v.autoDelete;
    e.commentRefresh = v.refreshComments;
    e.proxyServer = v.proxyOption == kProxyCustom;
    e.proxyCredentials = e.proxyServer && v.authenticateProxy;
    e.optimisation = v.promptToOptimise;
    return e;
}

namespace {
// Shared by the count and the reset, so Reset All changes exactly the Type = 0 feeds with a
// non-zero override that the count reported.
constexpr const char* kOverriddenFeeds = "Type = 0 AND OverrideUpdateFrequency <> 0";
}

// A query that yields no value counts as 0 feeds.
int CountFeedRefreshOverrides() {
    return static_cast<int>(
        SharedConnection()
            .QueryInt(std::string("SELECT COUNT(*) FROM Feed WHERE ") + kOverriddenFeeds)
            .value_or(0));
}

// The default refresh index is shifted by one before RefreshIntervalOfCode; e.g. index 5 is looked
// up as code 6. An interval of 0 or less, which the header calls the "Never" default, only clears
// the override and leaves NextUpdate as it was. Both updates run inside one transaction that is
// committed at the end. Commit is not reached if Prepare or Execute throws.
int ResetFeedRefreshOverrides(int defaultRefresh) {
    Connection& db = SharedConnection();
    const double interval = RefreshIntervalOfCode(defaultRefresh + 1);
    Transaction transaction(db);
    int changed = 0;
    if (interval > 0) {
        // A feed that was "Never" may have no last check at all: it is then due at once.
        Statement reset =
            db.Prepare(std::string("UPDATE Feed SET OverrideUpdateFrequency = 0, NextUpdate = "
                                   "COALESCE(LastChecked, 0) + :Interval WHERE ") +
                       kOverriddenFeeds);
        reset.Bind("Interval", interval);
        // Execute's result is the number of rows changed, which is what the function returns.
        changed = reset.Execute();
    } else {
        changed = db.Prepare(std::string("UPDATE Feed SET OverrideUpdateFrequency = 0 WHERE ") +
                             kOverriddenFeeds)
                      .Execute();
    }
    transaction.Commit();
    return changed;
}

} // namespace brontle
