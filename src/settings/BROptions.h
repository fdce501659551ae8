#pragma once
// TBROptions: every per-user preference of the reader, kept in `brontle.ini` (one section
// "Default") in the data folder.
//
// Every setter writes the file at once. A fixed set of keys ("cached") is read into memory when
// the object is created; their getters return the remembered value. All other getters re-read the
// file, so a value changed by another process or by hand is seen at the next call.
//
// File format: integers as decimal text; booleans written "TRUE"/"FALSE" and read as TRUE, YES, Y,
// FALSE, NO, N in any letter case, else as an integer (non-zero = true); strings as they are; the
// one date-time as 20 hexadecimal digits of an 80-bit extended-precision value, least significant
// byte first. A missing key, or a value that does not parse as the key's type, yields the default.
//
// Thread safety: one mutex guards the file and the remembered values, so any thread may read or
// write any key at any time.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brontle {

class IniFile;

// A settings value that cannot be stored (bad text for the key's type, unknown key).
struct EBROptionsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class OptionType { Boolean, Integer, String, DateTime };

// The keys, in the order of the descriptor table (OptionKeys()).
enum class OptionId : int {
    // Reading, display and browsing
    CurrentStyle,
    MarkAsReadOnSelection,
    SecondsWaitBeforeMarkAsRead,
    RemoveUnsafeHtml,
    ExpandIndividual,
    ExpandOverView,
    OverViewItems,
    OnlyShowUnread,
    UseOverView,
    UseAutoPreview,
    UseGroupBy,
    SortBy,
    SortByDir,
    NewBrowserWindow,
    BlockPopup,
    BrowsePermalink,
    HomeAddress,
    DefaultSearch,
    SearchEngines,
    ShowButtons,
    ShowSearchPanel,
    DisplayTutorial,
    // Refresh, comments, archive and alerts
    DefaultRefresh,
    MaxConnection,
    RefreshComments,
    FlaggedComments,
    RefreshCommentTimeAmount,
    RefreshCommentTimeSpan,
    AutoDelete,
    AutoArchiveTimeAmount,
    AutoArchiveTimeSpan,
    IncludeUnread,
    IncludeFlagged,
    DesktopAlert,
    // Connection
    ProxyOption,
    CustomProxyHost,
    CustomProxyPort,
    CustomProxyUsername,
    CustomProxyPassword,
    AuthenticateProxy,
    BypassProxy,
    // Application
    ShowInSysTray,
    FirstTimeMinimise,
    CheckDefault,
    UserLand,
    CheckUpdates,
    UpdateManifestLocation,
    UpdateManifestEtag,
    UpdateManifestLastModified,
    ImportDone,
    DefaultOpmlImported,
    PrompDatabaseOptimisation,
    DatabaseOptimisationDays,
    TimeSinceLastDatabaseOptimisation,
    CheckMessenger,
    AutoSignIn,
    DifferentAccount,
    MarkOutgoing,
    // Window layout
    Height,
    Width,
    Top,
    Left,
    IsMaximised,
    BrowserIsMaximised,
    BrowserOnRight,
    TitleColWidth,
    PublishedDateColWidth,
    FirstSeenColWidth,
    AuthorColWidth,
    SubjectColWidth,
    StatusColPos,
    EnclosuresColPos,
    TitleColPos,
    PublishedDateColPos,
    FirstSeenColPos,
    AuthorColPos,
    SubjectColPos,
    FlagColPos,
    // Feed retrieval limits
    PacingMilliseconds,
    MaxFeedSizeBytes,
    FeedTransferTimeoutSeconds,
    // Privacy
    BlockRemotePictures,

    Count
};

// The values an integer key may take. Outside it, text from the file reads as the key's default,
// a typed setter stores the nearest end, and SetByName refuses.
struct OptionRange {
    bool bounded = false;
    int minimum = 0;
    int maximum = 0;
    constexpr bool Contains(int value) const {
        return !bounded || (value >= minimum && value <= maximum);
    }
    constexpr int Clamp(int value) const {
        if (!bounded)
            return value;
        return value < minimum ? minimum : value > maximum ? maximum : value;
    }
};

// One key of `brontle.ini`, in the order of OptionId.
struct OptionKey {
    OptionId id;
    std::string_view name;
    OptionType type;
    std::string_view defaultText; // "TRUE"/"FALSE", decimal, the string, or a day count
    bool cached;
    bool secret;         // stored encrypted; never shown in the clear by front ends
    OptionRange range{}; // integer keys with a range of sensible values; others unbounded
};

constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::Count);

// The descriptor table, indexed by OptionId.
const std::array<OptionKey, kOptionCount>& OptionKeys();
inline const OptionKey& DescribeOption(OptionId id) {
    return OptionKeys()[static_cast<std::size_t>(id)];
}
// The key of that name (compared without regard to letter case, as the file does).
std::optional<OptionId> FindOption(std::string_view name);

// The reading pane's home page on a first start: the local start page.
inline constexpr std::string_view kDefaultHomeAddress = "brontle-page://start/index.html";
// The default of UpdateManifestLocation is the address the build was given
// (BRONTLE_UPDATE_MANIFEST_URL, see BrontleAddresses.h); empty without one.

// The 80-bit extended-precision form of the stored date-time: 10 bytes, least significant first,
// as 20 upper-case hexadecimal digits. Decoding accepts either letter case; anything other than
// 20 hexadecimal digits, and infinities or NaNs, give std::nullopt.
std::string EncodeExtended80Hex(double value);
std::optional<double> DecodeExtended80Hex(std::string_view hex);

// Boolean text as the file reads it: TRUE/YES/Y, FALSE/NO/N in any case, else a decimal integer
// (non-zero = true). Anything else gives std::nullopt.
std::optional<bool> ParseOptionBool(std::string_view text);
// A decimal 32-bit integer, surrounding blanks allowed.
std::optional<int> ParseOptionInt(std::string_view text);

class TBROptions {
public:
    // `iniPath` empty = GetDataFolder() + "brontle.ini".
    explicit TBROptions(std::string iniPath = {});
    ~TBROptions();
    TBROptions(const TBROptions&) = delete;
    TBROptions& operator=(const TBROptions&) = delete;

    // The settings file in use.
    std::string FileName() const;

    // Re-reads the cached keys from the file (the data folder is resolved again when the object
    // was created without an explicit path).
    void Reload();

    // --- Generic access by key name, for the command line and the options import ---------------
    // The value as text ("TRUE"/"FALSE", decimal, the string, a day count for the date-time);
    // std::nullopt for an unknown key. Secret keys give their clear text.
    std::optional<std::string> GetByName(std::string_view key) const;
    // Stores `text` through the key's typed setter. False for an unknown key; throws
    // EBROptionsError, and writes nothing, when the text is not a value of the key's type or lies
    // outside the key's range.
    bool SetByName(std::string_view key, const std::string& text);

    // --- Typed access by id; the named getters and setters below are thin wrappers -------------
    // An integer outside its key's range is stored as the nearest end of the range.
    bool GetBool(OptionId id) const;
    int GetInt(OptionId id) const;
    std::string GetString(OptionId id) const;
    double GetDateTime(OptionId id) const;
    void SetBool(OptionId id, bool value);
    void SetInt(OptionId id, int value);
    void SetString(OptionId id, const std::string& value);
    void SetDateTime(OptionId id, double value);

    // True when the secret key `id` holds a value that cannot be decrypted (the key file
    // secret.key was lost or replaced): its getter gives empty text, the stored value is kept by
    // every setter until a new, non-empty password is set, and the user should be told
    // kPasswordMustBeEnteredAgain (platform/BRSecrets.h).
    bool IsStoredPasswordUnreadable(OptionId id) const;

    // Moves the secret key `id` from the key file's form into the desktop's keyring when one is
    // open (MoveStoredPasswordToKeyring, platform/BRSecrets.h); the file keeps the old text
    // when the keyring does not take it or the file cannot be written.
    void MovePasswordToKeyring(OptionId id);

    // --- Time spans ------------------------------------------------------------------------
    // RefreshCommentTimeAmount converted to days by RefreshCommentTimeSpan.
    int GetCommentRefreshDays() const;
    // AutoArchiveTimeAmount converted to days by AutoArchiveTimeSpan.
    int GetAutoArchiveDays() const;
    // Store a day count as amount and unit (both keys in one write).
    void SetAutoArchiveDays(int days);
    void SetCommentRefreshDays(int days);

    // --- Per-user flags in registry.ini --------------------------------------------------------
    bool GetOptimiseRequest() const;
    void SetOptimiseRequest(bool flag);
    bool GetFirst20f3Run() const;
    void SetFirst20f3Run(bool flag);

    // --- The feed: link handler (see platform/BRFeedHandler.h) ---------------------------------
    std::string GetFeedHandlerCommand() const;
    void RegisterFeedHandler(const std::string& programPath) const;

    // --- Reading, display and browsing ---------------------------------------------------------
    std::string GetCurrentStyle() const { return GetString(OptionId::CurrentStyle); }
    void SetCurrentStyle(const std::string& v) { SetString(OptionId::CurrentStyle, v); }
    bool GetMarkAsReadOnSelection() const { return GetBool(OptionId::MarkAsReadOnSelection); }
    void SetMarkAsReadOnSelection(bool v) { SetBool(OptionId::MarkAsReadOnSelection, v); }
    int GetSecondsWaitBeforeMarkAsRead() const {
        return GetInt(OptionId::SecondsWaitBeforeMarkAsRead);
    }
    void SetSecondsWaitBeforeMarkAsRead(int v) { SetInt(OptionId::SecondsWaitBeforeMarkAsRead, v); }
    bool GetRemoveUnsafeHtml() const { return GetBool(OptionId::RemoveUnsafeHtml); }
    void SetRemoveUnsafeHtml(bool v) { SetBool(OptionId::RemoveUnsafeHtml, v); }
    bool GetExpandIndividual() const { return GetBool(OptionId::ExpandIndividual); }
    void SetExpandIndividual(bool v) { SetBool(OptionId::ExpandIndividual, v); }
    bool GetExpandOverView() const { return GetBool(OptionId::ExpandOverView); }
    void SetExpandOverView(bool v) { SetBool(OptionId::ExpandOverView, v); }
    int GetOverViewItems() const { return GetInt(OptionId::OverViewItems); }
    void SetOverViewItems(int v) { SetInt(OptionId::OverViewItems, v); }
    bool GetOnlyShowUnread() const { return GetBool(OptionId::OnlyShowUnread); }
    void SetOnlyShowUnread(bool v) { SetBool(OptionId::OnlyShowUnread, v); }
    bool GetUseOverView() const { return GetBool(OptionId::UseOverView); }
    void SetUseOverView(bool v) { SetBool(OptionId::UseOverView, v); }
    bool GetUseAutoPreview() const { return GetBool(OptionId::UseAutoPreview); }
    void SetUseAutoPreview(bool v) { SetBool(OptionId::UseAutoPreview, v); }
    bool GetUseGroupBy() const { return GetBool(OptionId::UseGroupBy); }
    void SetUseGroupBy(bool v) { SetBool(OptionId::UseGroupBy, v); }
    // A FeedItem column name; the store checks it against its list of sortable columns.
    std::string GetSortBy() const { return GetString(OptionId::SortBy); }
    void SetSortBy(const std::string& v) { SetString(OptionId::SortBy, v); }
    bool GetSortByDir() const { return GetBool(OptionId::SortByDir); } // true = ascending
    void SetSortByDir(bool v) { SetBool(OptionId::SortByDir, v); }
    bool GetNewBrowserWindow() const { return GetBool(OptionId::NewBrowserWindow); }
    void SetNewBrowserWindow(bool v) { SetBool(OptionId::NewBrowserWindow, v); }
    bool GetBlockPopup() const { return GetBool(OptionId::BlockPopup); }
    void SetBlockPopup(bool v) { SetBool(OptionId::BlockPopup, v); }
    bool GetBrowsePermalink() const { return GetBool(OptionId::BrowsePermalink); }
    void SetBrowsePermalink(bool v) { SetBool(OptionId::BrowsePermalink, v); }
    std::string GetHomeAddress() const { return GetString(OptionId::HomeAddress); }
    void SetHomeAddress(const std::string& v) { SetString(OptionId::HomeAddress, v); }
    // No longer read: "Search Web" uses the first engine of SearchEngines
    // (settings/SearchEngines.h).
    int GetDefaultSearch() const { return GetInt(OptionId::DefaultSearch); }
    void SetDefaultSearch(int v) { SetInt(OptionId::DefaultSearch, v); }
    int GetShowButtons() const { return GetInt(OptionId::ShowButtons); }
    void SetShowButtons(int v) { SetInt(OptionId::ShowButtons, v); }
    bool GetShowSearchPanel() const { return GetBool(OptionId::ShowSearchPanel); }
    void SetShowSearchPanel(bool v) { SetBool(OptionId::ShowSearchPanel, v); }
    bool GetDisplayTutorial() const { return GetBool(OptionId::DisplayTutorial); }
    void SetDisplayTutorial(bool v) { SetBool(OptionId::DisplayTutorial, v); }

    // --- Refresh, comments, archive and alerts -------------------------------------------------
    // An index into RefreshIntervalNames() (settings/TimeSpan.h).
    int GetDefaultRefresh() const { return GetInt(OptionId::DefaultRefresh); }
    void SetDefaultRefresh(int v) { SetInt(OptionId::DefaultRefresh, v); }
    int GetMaxConnection() const { return GetInt(OptionId::MaxConnection); }
    void SetMaxConnection(int v) { SetInt(OptionId::MaxConnection, v); }
    bool GetRefreshComments() const { return GetBool(OptionId::RefreshComments); }
    void SetRefreshComments(bool v) { SetBool(OptionId::RefreshComments, v); }
    bool GetFlaggedComments() const { return GetBool(OptionId::FlaggedComments); }
    void SetFlaggedComments(bool v) { SetBool(OptionId::FlaggedComments, v); }
    int GetRefreshCommentTimeAmount() const { return GetInt(OptionId::RefreshCommentTimeAmount); }
    void SetRefreshCommentTimeAmount(int v) { SetInt(OptionId::RefreshCommentTimeAmount, v); }
    int GetRefreshCommentTimeSpan() const { return GetInt(OptionId::RefreshCommentTimeSpan); }
    void SetRefreshCommentTimeSpan(int v) { SetInt(OptionId::RefreshCommentTimeSpan, v); }
    bool GetAutoDelete() const { return GetBool(OptionId::AutoDelete); }
    void SetAutoDelete(bool v) { SetBool(OptionId::AutoDelete, v); }
    int GetAutoArchiveTimeAmount() const { return GetInt(OptionId::AutoArchiveTimeAmount); }
    void SetAutoArchiveTimeAmount(int v) { SetInt(OptionId::AutoArchiveTimeAmount, v); }
    int GetAutoArchiveTimeSpan() const { return GetInt(OptionId::AutoArchiveTimeSpan); }
    void SetAutoArchiveTimeSpan(int v) { SetInt(OptionId::AutoArchiveTimeSpan, v); }
    bool GetIncludeUnread() const { return GetBool(OptionId::IncludeUnread); }
    void SetIncludeUnread(bool v) { SetBool(OptionId::IncludeUnread, v); }
    bool GetIncludeFlagged() const { return GetBool(OptionId::IncludeFlagged); }
    void SetIncludeFlagged(bool v) { SetBool(OptionId::IncludeFlagged, v); }
    bool GetDesktopAlert() const { return GetBool(OptionId::DesktopAlert); }
    void SetDesktopAlert(bool v) { SetBool(OptionId::DesktopAlert, v); }

    // --- Connection ----------------------------------------------------------------------------
    // 0 the system proxy (environment), 1 direct connection, 2 the custom proxy below.
    int GetProxyOption() const { return GetInt(OptionId::ProxyOption); }
    void SetProxyOption(int v) { SetInt(OptionId::ProxyOption, v); }
    std::string GetCustomProxyHost() const { return GetString(OptionId::CustomProxyHost); }
    void SetCustomProxyHost(const std::string& v) { SetString(OptionId::CustomProxyHost, v); }
    int GetCustomProxyPort() const { return GetInt(OptionId::CustomProxyPort); }
    void SetCustomProxyPort(int v) { SetInt(OptionId::CustomProxyPort, v); }
    std::string GetCustomProxyUsername() const { return GetString(OptionId::CustomProxyUsername); }
    void SetCustomProxyUsername(const std::string& v) {
        SetString(OptionId::CustomProxyUsername, v);
    }
    // Kept encrypted in the file (platform/BRSecrets.h); the getter gives the clear text, or empty
    // text when the stored value cannot be decrypted (see IsStoredPasswordUnreadable: setting
    // empty text then keeps the stored value).
    std::string GetCustomProxyPassword() const { return GetString(OptionId::CustomProxyPassword); }
    void SetCustomProxyPassword(const std::string& v) {
        SetString(OptionId::CustomProxyPassword, v);
    }
    bool GetAuthenticateProxy() const { return GetBool(OptionId::AuthenticateProxy); }
    void SetAuthenticateProxy(bool v) { SetBool(OptionId::AuthenticateProxy, v); }
    bool GetBypassProxy() const { return GetBool(OptionId::BypassProxy); }
    void SetBypassProxy(bool v) { SetBool(OptionId::BypassProxy, v); }

    // --- Application ---------------------------------------------------------------------------
    // 0 when closed, 1 when minimised, 2 when closed or minimised, 3 never.
    int GetShowInSysTray() const { return GetInt(OptionId::ShowInSysTray); }
    void SetShowInSysTray(int v) { SetInt(OptionId::ShowInSysTray, v); }
    bool GetFirstTimeMinimise() const { return GetBool(OptionId::FirstTimeMinimise); }
    void SetFirstTimeMinimise(bool v) { SetBool(OptionId::FirstTimeMinimise, v); }
    bool GetCheckDefault() const { return GetBool(OptionId::CheckDefault); }
    void SetCheckDefault(bool v) { SetBool(OptionId::CheckDefault, v); }
    bool GetUserLand() const { return GetBool(OptionId::UserLand); }
    void SetUserLand(bool v) { SetBool(OptionId::UserLand, v); }
    bool GetCheckUpdates() const { return GetBool(OptionId::CheckUpdates); }
    void SetCheckUpdates(bool v) { SetBool(OptionId::CheckUpdates, v); }
    // No typed setter: the address is changed only by editing the file (or SetByName).
    std::string GetUpdateManifestLocation() const {
        return GetString(OptionId::UpdateManifestLocation);
    }
    std::string GetUpdateManifestEtag() const { return GetString(OptionId::UpdateManifestEtag); }
    void SetUpdateManifestEtag(const std::string& v) { SetString(OptionId::UpdateManifestEtag, v); }
    std::string GetUpdateManifestLastModified() const {
        return GetString(OptionId::UpdateManifestLastModified);
    }
    void SetUpdateManifestLastModified(const std::string& v) {
        SetString(OptionId::UpdateManifestLastModified, v);
    }
    bool GetImportDone() const { return GetBool(OptionId::ImportDone); }
    void SetImportDone(bool v) { SetBool(OptionId::ImportDone, v); }
    bool GetDefaultOpmlImported() const { return GetBool(OptionId::DefaultOpmlImported); }
    void SetDefaultOpmlImported(bool v) { SetBool(OptionId::DefaultOpmlImported, v); }
    bool GetPrompDatabaseOptimisation() const {
        return GetBool(OptionId::PrompDatabaseOptimisation);
    }
    void SetPrompDatabaseOptimisation(bool v) { SetBool(OptionId::PrompDatabaseOptimisation, v); }
    int GetDatabaseOptimisationDays() const { return GetInt(OptionId::DatabaseOptimisationDays); }
    void SetDatabaseOptimisationDays(int v) { SetInt(OptionId::DatabaseOptimisationDays, v); }
    // Days since 30 December 1899 (local time), the time of day as fraction; 0 when never.
    double GetTimeSinceLastDatabaseOptimisation() const {
        return GetDateTime(OptionId::TimeSinceLastDatabaseOptimisation);
    }
    void SetTimeSinceLastDatabaseOptimisation(double v) {
        SetDateTime(OptionId::TimeSinceLastDatabaseOptimisation, v);
    }
    bool GetCheckMessenger() const { return GetBool(OptionId::CheckMessenger); }
    void SetCheckMessenger(bool v) { SetBool(OptionId::CheckMessenger, v); }
    bool GetAutoSignIn() const { return GetBool(OptionId::AutoSignIn); }
    void SetAutoSignIn(bool v) { SetBool(OptionId::AutoSignIn, v); }
    bool GetDifferentAccount() const { return GetBool(OptionId::DifferentAccount); }
    void SetDifferentAccount(bool v) { SetBool(OptionId::DifferentAccount, v); }
    bool GetMarkOutgoing() const { return GetBool(OptionId::MarkOutgoing); }
    void SetMarkOutgoing(bool v) { SetBool(OptionId::MarkOutgoing, v); }

    // --- Window layout -------------------------------------------------------------------------
    int GetHeight() const { return GetInt(OptionId::Height); }
    void SetHeight(int v) { SetInt(OptionId::Height, v); }
    int GetWidth() const { return GetInt(OptionId::Width); }
    void SetWidth(int v) { SetInt(OptionId::Width, v); }
    int GetTop() const { return GetInt(OptionId::Top); }
    void SetTop(int v) { SetInt(OptionId::Top, v); }
    int GetLeft() const { return GetInt(OptionId::Left); }
    void SetLeft(int v) { SetInt(OptionId::Left, v); }
    bool GetIsMaximised() const { return GetBool(OptionId::IsMaximised); }
    void SetIsMaximised(bool v) { SetBool(OptionId::IsMaximised, v); }
    bool GetBrowserIsMaximised() const { return GetBool(OptionId::BrowserIsMaximised); }
    void SetBrowserIsMaximised(bool v) { SetBool(OptionId::BrowserIsMaximised, v); }
    bool GetBrowserOnRight() const { return GetBool(OptionId::BrowserOnRight); }
    void SetBrowserOnRight(bool v) { SetBool(OptionId::BrowserOnRight, v); }
    int GetTitleColWidth() const { return GetInt(OptionId::TitleColWidth); }
    void SetTitleColWidth(int v) { SetInt(OptionId::TitleColWidth, v); }
    int GetPublishedDateColWidth() const { return GetInt(OptionId::PublishedDateColWidth); }
    void SetPublishedDateColWidth(int v) { SetInt(OptionId::PublishedDateColWidth, v); }
    int GetFirstSeenColWidth() const { return GetInt(OptionId::FirstSeenColWidth); }
    void SetFirstSeenColWidth(int v) { SetInt(OptionId::FirstSeenColWidth, v); }
    int GetAuthorColWidth() const { return GetInt(OptionId::AuthorColWidth); }
    void SetAuthorColWidth(int v) { SetInt(OptionId::AuthorColWidth, v); }
    int GetSubjectColWidth() const { return GetInt(OptionId::SubjectColWidth); }
    void SetSubjectColWidth(int v) { SetInt(OptionId::SubjectColWidth, v); }
    int GetStatusColPos() const { return GetInt(OptionId::StatusColPos); }
    void SetStatusColPos(int v) { SetInt(OptionId::StatusColPos, v); }
    int GetEnclosuresColPos() const { return GetInt(OptionId::EnclosuresColPos); }
    void SetEnclosuresColPos(int v) { SetInt(OptionId::EnclosuresColPos, v); }
    int GetTitleColPos() const { return GetInt(OptionId::TitleColPos); }
    void SetTitleColPos(int v) { SetInt(OptionId::TitleColPos, v); }
    int GetPublishedDateColPos() const { return GetInt(OptionId::PublishedDateColPos); }
    void SetPublishedDateColPos(int v) { SetInt(OptionId::PublishedDateColPos, v); }
    int GetFirstSeenColPos() const { return GetInt(OptionId::FirstSeenColPos); }
    void SetFirstSeenColPos(int v) { SetInt(OptionId::FirstSeenColPos, v); }
    int GetAuthorColPos() const { return GetInt(OptionId::AuthorColPos); }
    void SetAuthorColPos(int v) { SetInt(OptionId::AuthorColPos, v); }
    int GetSubjectColPos() const { return GetInt(OptionId::SubjectColPos); }
    void SetSubjectColPos(int v) { SetInt(OptionId::SubjectColPos, v); }
    int GetFlagColPos() const { return GetInt(OptionId::FlagColPos); }
    void SetFlagColPos(int v) { SetInt(OptionId::FlagColPos, v); }

    // --- Feed retrieval limits -----------------------------------------------------------------
    // Pause after each item of a refresh, in milliseconds; 0 = none; at most a minute.
    int GetPacingMilliseconds() const { return GetInt(OptionId::PacingMilliseconds); }
    void SetPacingMilliseconds(int v) { SetInt(OptionId::PacingMilliseconds, v); }
    // Largest feed body a fetch accepts, in bytes, at most 1 GiB; 0 = the built-in limit.
    int GetMaxFeedSizeBytes() const { return GetInt(OptionId::MaxFeedSizeBytes); }
    void SetMaxFeedSizeBytes(int v) { SetInt(OptionId::MaxFeedSizeBytes, v); }
    // Total time limit of one feed request, in seconds, at most an hour; 0 = the built-in limit.
    int GetFeedTransferTimeoutSeconds() const {
        return GetInt(OptionId::FeedTransferTimeoutSeconds);
    }
    void SetFeedTransferTimeoutSeconds(int v) { SetInt(OptionId::FeedTransferTimeoutSeconds, v); }

    // --- Privacy ---------------------------------------------------------------------------------
    // When on, the reading pane loads no pictures, media or styles from the web for item pages
    // (a feed's server cannot tell when an item was read). Off by default.
    bool GetBlockRemotePictures() const { return GetBool(OptionId::BlockRemotePictures); }
    void SetBlockRemotePictures(bool v) { SetBool(OptionId::BlockRemotePictures, v); }

private:
    using Value = std::variant<bool, int, double, std::string>;

    Value ReadLocked(OptionId id) const;
    void WriteLocked(const std::vector<std::pair<OptionId, Value>>& values);
    void LoadCacheLocked();

    std::string path_;
    bool explicitPath_;
    std::unique_ptr<IniFile> file_;
    mutable std::mutex mutex_;
    std::array<std::optional<Value>, kOptionCount> cache_; // set for the cached keys only
};

// The process-wide settings object, created on first use from the current data folder. The
// reference stays valid for the life of the process.
TBROptions& Options();
// Replaces the settings by a fresh reading of the file (the optimisation restart; tests that
// change the data folder). References obtained earlier stay valid and see the new values.
void RecreateOptions();

} // namespace brontle
