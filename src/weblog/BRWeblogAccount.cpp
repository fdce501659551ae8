/*
 * Loads and saves a weblog account, which is a feed plus one WeblogAccountConfig row keyed by the
 * feed's id, and builds the address of its XML-RPC endpoint. Load runs the feed's Load first, then
 * fills each field from its column and leaves a field untouched when its column is missing or
 * NULL. Save writes the feed and the row in one transaction, choosing UPDATE or INSERT by
 * configStored. For the FTP password, storedFtpPassword keeps the stored text and ftpPassword the
 * decrypted one; ftpPasswordUnreadable marks stored text that could not be decrypted, so Save
 * writes it back rather than erasing it.
 */
#include "weblog/BRWeblogAccount.h"

#include "platform/BRSecrets.h"
#include "store/BRDatabase.h"
#include "weblog/BRXmlRpcClient.h"

#include <cctype>
#include <string_view>

namespace brontle {

bool TBRWeblogAccount::Load() {
    if (!TBRFeed::Load())
        return false;
    Statement q =
        SharedConnection().Cached("SELECT * FROM WeblogAccountConfig WHERE FeedId = :FeedId");
    q.Bind("FeedId", id);
    if (!q.Step())
        return false;
    // The three helpers skip a column that is absent or NULL, so the field keeps its previous
    // value.
    auto text = [&](const char* name, std::string& field) {
        int i = q.ColumnIndex(name);
        if (i >= 0 && !q.IsNull(i))
            field = q.Text(i);
    };
    auto number = [&](const char* name, int& field) {
        int i = q.ColumnIndex(name);
        if (i >= 0 && !q.IsNull(i))
            field = static_cast<int>(q.Int(i));
    };
    auto flag = [&](const char* name, bool& field) {
        int i = q.ColumnIndex(name);
        if (i >= 0 && !q.IsNull(i))
            field = q.Int(i) != 0;
    };
    text("WeblogHost", weblogHost);
    text("WeblogRpcPath", weblogRpcPath);
    number("WeblogPort", weblogPort);
    text("CurrentlyListeningTemplate", currentlyListeningTemplate);
    flag("AppendCurrentlyListeningTemplate", appendCurrentlyListeningTemplate);
    number("ImageUploadType", imageUploadType);
    flag("IgnoreSynchronisation", ignoreSynchronisation);
    text("WeblogTypeId", weblogTypeId);
    text("ServerWeblogId", serverWeblogId);
    text("FtpUser", ftpUser);
    text("FtpHost", ftpHost);
    number("FtpPort", ftpPort);
    text("FtpRemoteDirectory", ftpRemoteDirectory);
    text("FtpBaseUrl", ftpBaseUrl);
    flag("DefaultAccount", defaultAccount);
    text("CustomPostApi", customPostApi);
    text("CustomGetPostsApi", customGetPostsApi);
    text("CustomGetCategoriesApi", customGetCategoriesApi);
    // Cleared first so that a NULL or absent column leaves no password from an earlier Load.
    storedFtpPassword.clear();
    text("FtpPassword", storedFtpPassword);
    ftpPasswordUnreadable = false;
    ftpPassword.clear();
    // Empty stored text means no password. Non-empty text that fails to decrypt is kept in
    // storedFtpPassword and flagged, so Save does not replace it with nothing.
    if (!storedFtpPassword.empty()) {
        if (auto plain = TryDecryptStoredPassword(storedFtpPassword))
            ftpPassword = std::move(*plain);
        else
            ftpPasswordUnreadable = true;
    }
    // Records that the row exists, so the next Save updates it instead of inserting a new one.
    configStored = true;
    return true;
}

bool TBRWeblogAccount::Save(Connection* connection, const std::function<void()>& itemSaved) {
    // Without a given connection the shared one is used; the feed and the config row go through
    // the same connection, so one transaction covers both.
    Connection& c = connection ? *connection : SharedConnection();
    Transaction transaction(c);
    // If the feed fails to save, Save returns before Commit is reached.
    if (!TBRFeed::Save(&c, itemSaved))
        return false;
    // A known password is encrypted afresh, and an unreadable one is written back exactly as
    // stored; otherwise the column is cleared. For example, a password loaded as undecryptable
    // with no new one entered keeps its old stored text.
    std::string ftpStored = !ftpPassword.empty()    ? EncryptStoredPassword(ftpPassword)
                            : ftpPasswordUnreadable ? storedFtpPassword
                                                    : std::string();
    Statement s = c.Cached(
        configStored
            ? "UPDATE WeblogAccountConfig SET WeblogHost = :WeblogHost, WeblogRpcPath = "
              ":WeblogRpcPath, WeblogPort = :WeblogPort, CurrentlyListeningTemplate = "
              ":CurrentlyListeningTemplate, AppendCurrentlyListeningTemplate = "
              ":AppendCurrentlyListeningTemplate, ImageUploadType = :ImageUploadType, "
              "IgnoreSynchronisation = :IgnoreSynchronisation, WeblogTypeId = :WeblogTypeId, "
              "ServerWeblogId = :ServerWeblogId, FtpUser = :FtpUser, FtpPassword = :FtpPassword, "
              "FtpHost = :FtpHost, FtpPort = :FtpPort, FtpRemoteDirectory = :FtpRemoteDirectory, "
              "FtpBaseUrl = :FtpBaseUrl, DefaultAccount = :DefaultAccount, CustomPostApi = "
              ":CustomPostApi, CustomGetPostsApi = :CustomGetPostsApi, CustomGetCategoriesApi = "
              ":CustomGetCategoriesApi WHERE FeedId = :FeedId"
            : "INSERT INTO WeblogAccountConfig (FeedId, WeblogHost, WeblogRpcPath, WeblogPort, "
              "CurrentlyListeningTemplate, AppendCurrentlyListeningTemplate, ImageUploadType, "
              "IgnoreSynchronisation, WeblogTypeId, ServerWeblogId, FtpUser, FtpPassword, "
              "FtpHost, FtpPort, FtpRemoteDirectory, FtpBaseUrl, DefaultAccount, CustomPostApi, "
              "CustomGetPostsApi, CustomGetCategoriesApi) VALUES (:FeedId, :WeblogHost, "
              ":WeblogRpcPath, :WeblogPort, :CurrentlyListeningTemplate, "
              ":AppendCurrentlyListeningTemplate, :ImageUploadType, :IgnoreSynchronisation, "
              ":WeblogTypeId, :ServerWeblogId, :FtpUser, :FtpPassword, :FtpHost, :FtpPort, "
              ":FtpRemoteDirectory, :FtpBaseUrl, :DefaultAccount, :CustomPostApi, "
              ":CustomGetPostsApi, :CustomGetCategoriesApi)");
    s.Bind("FeedId", id)
        .Bind("WeblogHost", weblogHost)
        .Bind("WeblogRpcPath", weblogRpcPath)
        .Bind("WeblogPort", weblogPort)
        .Bind("CurrentlyListeningTemplate", currentlyListeningTemplate)
        .Bind("AppendCurrentlyListeningTemplate", appendCurrentlyListeningTemplate)
        .Bind("ImageUploadType", imageUploadType)
        .Bind("IgnoreSynchronisation", ignoreSynchronisation)
        .Bind("WeblogTypeId", weblogTypeId)
        .Bind("ServerWeblogId", serverWeblogId)
        .Bind("FtpUser", ftpUser)
        .Bind("FtpPassword", ftpStored)
        .Bind("FtpHost", ftpHost)
        .Bind("FtpPort", ftpPort)
        .Bind("FtpRemoteDirectory", ftpRemoteDirectory)
        .Bind("FtpBaseUrl", ftpBaseUrl)
        .Bind("DefaultAccount", defaultAccount)
        .Bind("CustomPostApi", customPostApi)
        .Bind("CustomGetPostsApi", customGetPostsApi)
        .Bind("CustomGetCategoriesApi", customGetCategoriesApi);
    // Exactly one changed row counts as success. Any other count, such as an UPDATE whose row no
    // longer exists, returns before Commit.
    bool written = s.Execute() == 1;
    if (!written)
        return false;
    transaction.Commit();
    configStored = true;
    storedFtpPassword = ftpStored;
    // The flag stays set only while no new password has been entered; once one is, the freshly
    // encrypted text has replaced the unreadable one.
    ftpPasswordUnreadable = ftpPasswordUnreadable && ftpPassword.empty();
    return true;
}

namespace {

constexpr int kTlsPort = 443;

// Only the text side is lower-cased, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

std::string HostForPort(const std::string& host, int port) {
    if (port != kTlsPort || host.empty() || StartsWithNoCase(host, "https://") ||
        StartsWithNoCase(host, "http://"))
        return host;
    return "https://" + host;
}

bool IsPlainHttpOnTlsPort(const std::string& host, int port) {
    return port == kTlsPort && StartsWithNoCase(host, "http://");
}

// EndpointUrl and SendsPasswordInClear build the endpoint from the same adjusted host, so the
// security they report matches the URL actually used.
std::string TBRWeblogAccount::EndpointUrl() const {
    return TXmlRpcEndpoint{HostForPort(weblogHost, weblogPort), weblogPort, weblogRpcPath}.Url();
}

bool TBRWeblogAccount::SendsPasswordInClear() const {
    return !TXmlRpcEndpoint{HostForPort(weblogHost, weblogPort), weblogPort, weblogRpcPath}
                .IsSecure();
}

// Returns null when Load fails, either for the feed or because no config row exists.
std::unique_ptr<TBRWeblogAccount> LoadWeblogAccount(int id) {
    auto account = std::make_unique<TBRWeblogAccount>();
    account->id = id;
    if (!account->Load())
        return nullptr;
    return account;
}

} // namespace brontle
