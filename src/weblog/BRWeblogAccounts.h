#pragma once
// The steps the accounts wizard and the command line share: listing the accounts, the default
// account, asking a server for the user's weblogs, creating an account with its first posts and
// categories, sending a new post, synchronising an account's posts and deleting a post.
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogPost.h"
#include "weblog/BRWeblogProxy.h"
#include "weblog/BRWeblogServices.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brontle {

// Texts the user sees.
inline constexpr const char* kConnectProblem = "There was a problem connecting to the server: ";
inline constexpr const char* kWeblogNotAvailableCaption = "Weblog Not Available";
inline constexpr const char* kNoWeblogsText = "This account does not seem to have any weblogs.";
inline constexpr const char* kDefaultSuffix = " (Default)";
inline constexpr const char* kAtLeastOneConflict = "At least one item has a conflict.";
inline constexpr const char* kPlainHttpOnTlsPort =
    "Port 443 is for encrypted connections (https://): a weblog address starting with http:// "
    "cannot use it. Remove \"http://\" or choose another port.";
inline constexpr const char* kPlainHttpWarning =
    "This weblog's address starts with http://: your password is sent unencrypted.";

// A weblog operation that did not happen; the message is for the user (a server's fault as
// "Error: (code) text", a connection failure after kConnectProblem). Never carries a password.
struct EWeblogError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One account as the wizard's list shows it.
struct TWeblogAccountRow {
    int id = -1;
    std::string title;
    std::string userEditedTitle;
    std::string uri;
    bool defaultAccount = false;
};

// The accounts inside the "Weblog Accounts" folder, in tree order. When none is the default,
// the first becomes it (stored).
std::vector<TWeblogAccountRow> ListWeblogAccounts();
void SetDefaultWeblogAccount(int id);

// The endpoint fields as the details page holds them.
struct TWeblogServerFields {
    std::string host; // a leading "http://" is dropped; "https://" stays and makes it secure
    int port = 80;
    std::string rpcPath;
    std::string userName;
    std::string password;
};
// A whole address pasted into the host ("http://blog.example:8080/xmlrpc.php", or without the
// scheme "blog.example:8080/xmlrpc.php") taken apart into host (keeping "https://"), port and
// path; a plain host is left as it is. Raises EWeblogError naming what the field wants when the
// address cannot be read.
TWeblogServerFields SplitPastedServerAddress(TWeblogServerFields fields);

// Takes a pasted address apart (SplitPastedServerAddress), drops a leading "http://"; a host
// without a scheme on port 443 gets "https://". An "http://" host on port 443 raises
// EWeblogError (kPlainHttpOnTlsPort): the first call would carry the password in the clear.
TWeblogServerFields NormaliseServerFields(TWeblogServerFields fields);

// blogger.getUsersBlogs through a plain Blogger 1.0 client. A fault raises EWeblogError with its
// message; a connection failure or an answer that is not XML-RPC raises EWeblogError with
// kConnectProblem and the reason. A weblog address that is a path gets "http://" and the host
// in front.
TBlogDetails FetchUsersBlogs(const TWeblogServerFields& fields,
                             const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// What "Finish" stores for a new or changed account.
struct TWeblogAccountSetup {
    int existingId = -1; // -1: a new account
    TWeblogServerFields server;
    TBlogDetail blog;
    std::string weblogTypeId; // a "cms.ini" section or "Custom"
    std::string customPostApi = "None";
    std::string customGetPostsApi = "None";
    std::string customGetCategoriesApi = "None";
    int imageUploadType = 0;
    std::string ftpHost;
    int ftpPort = 21;
    std::string ftpUser;
    std::string ftpPassword;
    std::string ftpRemoteDirectory;
    std::string ftpBaseUrl;
    std::string currentlyListeningTemplate;
    bool appendCurrentlyListeningTemplate = false;
    int postsToFetch = 10; // a new account's last posts, stored as "Not Sure"
};

// Adds (under "Weblog Accounts") or updates the account; a new one then fetches its last posts
// and its categories. Returns the account's id. Server faults while fetching leave the account
// stored without them (the fault is reported); connection failures raise EWeblogError.
int SaveWeblogAccount(const TWeblogAccountSetup& setup,
                      const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// Stores the server's posts that the account does not hold yet (by server id), as "Not Sure".
// Returns the new posts' item ids.
std::vector<int> StoreNewServerPosts(int accountId, const TPostDetails& posts);

struct TWeblogPostResult {
    int itemId = -1;
    std::string serverPostId;
    int status = 0;
    bool conflict = false;
};

// Sends a new post and stores it only once the server has it (status 6 published or 5 draft).
// Category names are looked up among the account's stored categories. Raises EWeblogError for
// an unknown account or category, a fault, or a connection failure; nothing is stored then.
TWeblogPostResult
PublishNewPost(int accountId, const std::string& title, const std::string& body, bool publish,
               const std::vector<std::string>& categoryNames,
               const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// Synchronises the account's first `count` posts in the item list's order, then stores the
// server's last `count` posts that are new here. One result per post handled, in that order;
// `conflicts` tells whether any post ended in conflict.
std::vector<TWeblogPostResult>
SynchroniseAccount(int accountId, int count, bool& conflicts,
                   const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// Deletes the post on the server and then here. Raises EWeblogError when either is impossible.
void DeleteWeblogPost(int itemId,
                      const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// --- The accounts wizard's rules ---------------------------------------------------------------

// The wizard's subtitles, one per page.
inline constexpr const char* kAccountListSubtitle =
    "Brontle Reader can post to the following weblogs.";
inline constexpr const char* kAccountDetailsSubtitle =
    "Enter the accounts details for this weblog.";
inline constexpr const char* kWeblogChoiceSubtitle =
    "Select the weblog account that you want to use.";
inline constexpr const char* kNowPlayingPlaceholders =
    "%S - Song, %B - Album, %A - Artist, %D - Duration";
inline constexpr int kMaxPostsToFetch = 999;

// The entries of the weblog type list: the services' names, sorted, then "Custom".
std::vector<std::string> WeblogTypeEntries(const TWeblogServices& services);

// The upload modes as the details page offers them, by ImageUploadType (0, 1, 2).
inline constexpr const char* kUploadNone = "None";
inline constexpr const char* kUploadFtp = "FTP";
inline constexpr const char* kUploadMetaWeblog = "MetaWeblog API";
std::string UploadModeCaption(int imageUploadType);
int UploadTypeOfCaption(const std::string& caption);
// A service's DefaultImageUploadType ("None", "FTP", "MetaWeblogApi") as an upload type.
int UploadTypeOfServiceDefault(const std::string& value);

// The interface choices of the "Custom API" tab and the names accounts store for them.
std::vector<std::string> CustomApiCaptions();
// An unknown name shows "None".
std::string CustomApiCaption(const std::string& apiName);
std::string CustomApiName(const std::string& caption);

// What the details page shows after a weblog type was chosen.
struct TWeblogTypePreset {
    bool custom = false;          // the "Custom API" tab is shown
    bool endpointEditable = true; // host, port and path may be edited
    std::string host;
    std::string port;
    std::string rpcPath;
    int imageUploadType = iutNone;
};
// "Custom" (or a name cms.ini does not know) empties the endpoint and lets it be edited; a
// service fills in its presets, fixed when it is a hosted service.
TWeblogTypePreset PresetOfWeblogType(const TWeblogServices& services, const std::string& type);

// A port field's text as a number; raises EWeblogError naming the field for anything else than
// a whole number from 1 to 65535.
int ParsePortField(const std::string& text, const std::string& fieldName);

// The now-playing template "Add" puts in.
std::string DefaultNowPlayingTemplate();

// A stored account as the details page shows it for "Change" (the password decrypted); nothing
// when the account does not load.
std::optional<TWeblogAccountSetup> LoadWeblogAccountSetup(int id);

// As SaveWeblogAccount; a server fault while a new account fetches its posts or categories
// (shown through the fault reporter and otherwise only stored nowhere) is put in `fetchFault`.
int SaveWeblogAccount(const TWeblogAccountSetup& setup, std::string& fetchFault,
                      const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// Asks the server for the account's categories and stores them in place of the old ones. A fault
// raises EWeblogError and keeps the stored categories.
void RefreshWeblogCategories(int accountId,
                             const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// The account's posts in the item list's order.
std::vector<std::unique_ptr<TBRWeblogPost>> LoadAccountPosts(int accountId);

} // namespace brontle
