/*
 * Copies the earlier version's settings into TBROptions by matching regular expressions against
 * the settings file's text rather than parsing it as XML. A TSettingsWriter binds the text, the
 * options and the problem list for one run of ApplyEarlierSettings, which walks the tables and
 * single settings in a fixed order. Flags are always written, false when their element is missing
 * or not true. Numbers, texts and mapped choices change a setting only when their element is
 * found, and a number that does not parse adds a line to problems instead.
 */
#include "import/BREarlierSettings.h"

#include "common/PCRE.h"
#include "settings/BROptions.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace brontle {

namespace {

// Builds its regex on every call; matching ignores letter case and lets . cross line ends, so
// "<UseGroupBy>True</UseGroupBy>" matches but "<UseGroupBy> true </UseGroupBy>" does not.
bool Matches(const std::string& text, std::string_view pattern) {
    return RegexCreate(pattern, {TRegexOption::Caseless, TRegexOption::DotAll})->IsMatch(text);
}

// Group 1 of the pattern's first match; nothing when it does not match.
std::optional<std::string> Value(const std::string& text, std::string_view pattern) {
    const IMatchPtr match =
        RegexCreate(pattern, {TRegexOption::Caseless, TRegexOption::DotAll})->Match(text);
    if (!match || !match->Success())
        return std::nullopt;
    // The lazy (.*?) stops at the first closing tag, so the value is the raw text between the
    // tags, blanks and entities as written.
    return match->Groups()->Items(1)->Value();
}

// A pattern whose presence turns its option on and whose absence turns it off.
struct TFlag {
    std::string_view pattern;
    OptionId key;
};

// The flags before and after the column widths, in the order the file's settings are applied.
constexpr std::array<TFlag, 2> kLeadingFlags = {{
    {"<UseGroupBy>true</UseGroupBy>", OptionId::UseGroupBy},
    {"<AutoPreview>true</AutoPreview>", OptionId::UseAutoPreview},
}};

// Window placement: each value is read as a whole number into its option.
constexpr std::array<std::pair<std::string_view, OptionId>, 4> kPlacement = {{
    {"<LastHeight>(.*?)</LastHeight>", OptionId::Height},
    {"<LastWidth>(.*?)</LastWidth>", OptionId::Width},
    {"<LastXPosition>(.*?)</LastXPosition>", OptionId::Left},
    {"<LastYPosition>(.*?)</LastYPosition>", OptionId::Top},
}};

// A column shown in the earlier version gets the fixed width given here; a column not shown keeps
// its current width rather than being set to zero.
constexpr std::array<std::tuple<std::string_view, OptionId, int>, 5> kColumns = {{
    {"<ShowTitle>true</ShowTitle>", OptionId::TitleColWidth, 76},
    {"<ShowDate>true</ShowDate>", OptionId::PublishedDateColWidth, 32},
    {"<ShowReceivedDate>true</ShowReceivedDate>", OptionId::FirstSeenColWidth, 32},
    {"<ShowAuthor>true</ShowAuthor>", OptionId::AuthorColWidth, 48},
    {"<ShowSource>true</ShowSource>", OptionId::SubjectColWidth, 48},
}};

// Each is written true on a match and false otherwise, in this order.
constexpr std::array<TFlag, 21> kFlags = {{
    {"<UseAutoUpdate>true</UseAutoUpdate>", OptionId::CheckUpdates},
    {"<ListenPort5335>true</ListenPort5335>", OptionId::UserLand},
    {"<UseDesktopAlert>true</UseDesktopAlert>", OptionId::DesktopAlert},
    {"<CheckBrontleReaderAsDefaultFeedReader>true</CheckBrontleReaderAsDefaultFeedReader>",
     OptionId::CheckDefault},
    {"<ProxyServerBypassLAN>true</ProxyServerBypassLAN>", OptionId::BypassProxy},
    {"<ProxyServerAuthentication>true</ProxyServerAuthentication>", OptionId::AuthenticateProxy},
    {"<DefaultAutoArchive>true</DefaultAutoArchive>", OptionId::AutoDelete},
    // The earlier version stored exclusions; matching "false" turns them into inclusions.
    {"<DontAutoArchiveUnreadItems>false</DontAutoArchiveUnreadItems>", OptionId::IncludeUnread},
    {"<DontAutoArchivFlaggedItems>false</DontAutoArchivFlaggedItems>", OptionId::IncludeFlagged},
    {"<CheckCommentLimit>true</CheckCommentLimit>", OptionId::RefreshComments},
    {"<CheckCommentIncludeFlagged>true</CheckCommentIncludeFlagged>", OptionId::FlaggedComments},
    {"<CommentExpandOverview>true</CommentExpandOverview>", OptionId::ExpandOverView},
    {"<CommentExpandItemview>true</CommentExpandItemview>", OptionId::ExpandIndividual},
    {"<GoesToPermalinkWhenNoDescription>true</GoesToPermalinkWhenNoDescription>",
     OptionId::BrowsePermalink},
    {"<UseOverview>true</UseOverview>", OptionId::UseOverView},
    {"<DisplayUnreadItemOnlyInAggregatedView>true</DisplayUnreadItemOnlyInAggregatedView>",
     OptionId::OnlyShowUnread},
    {"<OpenExternalLinkInDefaultBrowser>true</OpenExternalLinkInDefaultBrowser>",
     OptionId::NewBrowserWindow},
    {"<BlockPopup>true</BlockPopup>", OptionId::BlockPopup},
    {"<RemoveUnsafeTags>true</RemoveUnsafeTags>", OptionId::RemoveUnsafeHtml},
    {"<CheckMessengerOnStart>true</CheckMessengerOnStart>", OptionId::CheckMessenger},
    {"<MsnAutoSignIn>true</MsnAutoSignIn>", OptionId::AutoSignIn},
}};

// The code of the first word equal to the text; letter case and blanks count.
template <std::size_t N>
std::optional<int> Lookup(const std::string& text,
                          const std::array<std::pair<std::string_view, int>, N>& table) {
    for (const auto& [word, code] : table)
        if (text == word)
            return code;
    return std::nullopt;
}

// Holds references only, so it must not outlive the text, options and problem list passed to it;
// ApplyEarlierSettings keeps it as a local.
class TSettingsWriter {
public:
    TSettingsWriter(const std::string& text, TBROptions& settings,
                    std::vector<std::string>& problems)
        : text_(text), settings_(settings), problems_(problems) {}

    void Flag(std::string_view pattern, OptionId key) {
        settings_.SetBool(key, Matches(text_, pattern));
    }
    // Absent element: nothing. Present but rejected by ParseOptionInt: a problem line and no
    // change. Otherwise set receives the number, which for DefaultUpdateFrequency is turned into a
    // refresh code first.
    void Integer(std::string_view pattern, const std::function<void(int)>& set) {
        const std::optional<std::string> value = Value(text_, pattern);
        if (!value)
            return;
        if (const std::optional<int> number = ParseOptionInt(*value))
            set(*number);
        else
            Problem(pattern, *value);
    }
    void Integer(std::string_view pattern, OptionId key) {
        Integer(pattern, [&](int v) { settings_.SetInt(key, v); });
    }
    // The matched text is stored as it stands, an empty element giving empty text.
    void Text(std::string_view pattern, OptionId key) {
        if (const std::optional<std::string> value = Value(text_, pattern))
            settings_.SetString(key, *value);
    }
    // A value found but not in the table is dropped without a problem line.
    template <std::size_t N>
    void Mapped(std::string_view pattern, OptionId key,
                const std::array<std::pair<std::string_view, int>, N>& table) {
        if (const std::optional<std::string> value = Value(text_, pattern))
            if (const std::optional<int> code = Lookup(*value, table))
                settings_.SetInt(key, *code);
    }
    // The matched text, for settings with their own handling; a missing element gives nothing and
    // no problem line.
    std::optional<std::string> Raw(std::string_view pattern) const { return Value(text_, pattern); }
    // For "<MaxConnections>(.*?)</MaxConnections>" and value "x" the line reads: Setting not
    // imported: MaxConnections "x".
    void Problem(std::string_view pattern, const std::string& value) {
        // The element's name is the pattern's first tag.
        const std::string_view name = pattern.substr(1, pattern.find('>') - 1);
        problems_.push_back("Setting not imported: " + std::string(name) + " \"" + value + "\"");
    }

private:
    const std::string& text_;
    TBROptions& settings_;
    std::vector<std::string>& problems_;
};

} // namespace

// Maps a period in seconds to the nearest of ten refresh codes, 0 to 9, one per entry of kPeriods;
// 0 seconds gives code 10 and a negative period gives no code.
std::optional<int> RefreshCodeOfSeconds(long long seconds) {
    static constexpr std::array<long long, 10> kPeriods = {900,   1800,  2700,  3600,  7200,
                                                           14400, 28800, 43200, 86400, 604800};
    if (seconds < 0)
        return std::nullopt;
    if (seconds == 0)
        return 10; // "Never"
    // Strict < keeps the lower code on a tie: 3000 s is 300 from 2700 and 600 from 3600, giving 2;
    // 1350 s is 450 from both 900 and 1800, giving 0; any period beyond 604800 gives 9.
    int best = 0;
    for (int code = 1; code < static_cast<int>(kPeriods.size()); ++code)
        if (std::llabs(kPeriods[code] - seconds) < std::llabs(kPeriods[best] - seconds))
            best = code;
    return best;
}

void ApplyEarlierSettings(const std::string& text, TBROptions& settings,
                          std::vector<std::string>& problems) {
    TSettingsWriter w(text, settings, problems);
    for (const TFlag& flag : kLeadingFlags)
        w.Flag(flag.pattern, flag.key);
    for (const auto& [pattern, key] : kPlacement)
        w.Integer(pattern, key);
    w.Flag("<StartMaximised>true</StartMaximised>", OptionId::IsMaximised);
    // Matched directly rather than through w.Flag, so a hidden column leaves its width alone.
    for (const auto& [pattern, key, width] : kColumns)
        if (Matches(text, pattern))
            settings.SetInt(key, width);
    for (const TFlag& flag : kFlags)
        w.Flag(flag.pattern, flag.key);
    // Only the two known texts change the account choice; other text leaves it as it was.
    if (const std::optional<std::string> option =
            w.Raw("<MsnAutoSignInOption>(.*?)</MsnAutoSignInOption>")) {
        if (*option == "DefaultAccount")
            settings.SetDifferentAccount(false);
        else if (*option == "CustomAccount")
            settings.SetDifferentAccount(true);
    }
    w.Flag("<MsnTagOutgoingTextMessage>true</MsnTagOutgoingTextMessage>", OptionId::MarkOutgoing);
    // A negative number of seconds parses but sets nothing and records no problem.
    w.Integer("<DefaultUpdateFrequency>(.*?)</DefaultUpdateFrequency>", [&](int seconds) {
        if (const std::optional<int> code = RefreshCodeOfSeconds(seconds))
            settings.SetDefaultRefresh(*code);
    });
    w.Integer("<AutoArchiveThreshold>(.*?)</AutoArchiveThreshold>",
              [&](int days) { settings.SetAutoArchiveDays(days); });
    w.Integer("<CheckCommentThreshold>(.*?)</CheckCommentThreshold>",
              [&](int days) { settings.SetCommentRefreshDays(days); });
    w.Integer("<MaxConnections>(.*?)</MaxConnections>", OptionId::MaxConnection);
    w.Integer("<MaxOverviewItems>(.*?)</MaxOverviewItems>", OptionId::OverViewItems);
    w.Mapped("<SystemTrayOption>(.*?)</SystemTrayOption>", OptionId::ShowInSysTray,
             std::array<std::pair<std::string_view, int>, 4>{
                 {{"WhenClosed", 0}, {"WhenMinimised", 1}, {"All", 2}, {"Never", 3}}});
    w.Mapped("<ToolbarStyleOptions>(.*?)</ToolbarStyleOptions>", OptionId::ShowButtons,
             std::array<std::pair<std::string_view, int>, 3>{
                 {{"IconOnly", 0}, {"IconsAndText", 1}, {"TextOnly", 2}}});
    w.Mapped(
        "<DefaultWebSearchEngine>(.*?)</DefaultWebSearchEngine>", OptionId::DefaultSearch,
        std::array<std::pair<std::string_view, int>, 5>{
            {{"Google", 0}, {"Yahoo", 1}, {"YahooFeed", 2}, {"Feedster", 3}, {"Technorati", 4}}});
    w.Text("<BrontleHomePage>(.*?)</BrontleHomePage>", OptionId::HomeAddress);
    w.Mapped("<ProxyServerSetting>(.*?)</ProxyServerSetting>", OptionId::ProxyOption,
             std::array<std::pair<std::string_view, int>, 3>{
                 {{"NoProxyServer", 1}, {"UseIESettings", 0}, {"UsePrivateSettings", 2}}});
    w.Text("<ProxyServerAddress>(.*?)</ProxyServerAddress>", OptionId::CustomProxyHost);
    w.Integer("<ProxyServerPort>(.*?)</ProxyServerPort>", OptionId::CustomProxyPort);
    w.Text("<ProxyServerUserName>(.*?)</ProxyServerUserName>", OptionId::CustomProxyUsername);
    w.Text("<ProxyServerPassword>(.*?)</ProxyServerPassword>", OptionId::CustomProxyPassword);
    w.Text("<CurrentSelectedStyle>(.*?)</CurrentSelectedStyle>", OptionId::CurrentStyle);
    // Set last and unconditionally: every import turns the tutorial display off.
    settings.SetDisplayTutorial(false);
}

} // namespace brontle
