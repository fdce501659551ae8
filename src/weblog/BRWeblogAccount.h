#pragma once
// TBRWeblogAccount: a weblog account, a tree node of type "weblog account" with its
// WeblogAccountConfig row: where the weblog's XML-RPC interface answers, which interfaces it
// speaks, the credentials, how pictures are uploaded and the editor's preferences.
//
// The weblog password is the node's FeedPassword and the FTP password FtpPassword; both are kept
// only through the stored-password helpers (platform/BRSecrets.h), never in the clear.
#include "store/BRFeeds.h"

#include <string>

namespace brontle {

class TBRWeblogAccount : public TBRFeed {
public:
    TBRWeblogAccount() { type = ntWeblogAccount; }

    // The node, then its WeblogAccountConfig row; false when either is missing.
    bool Load() override;
    // The node, then the config row (inserted the first time, updated afterwards), in one
    // transaction.
    bool Save(Connection* connection = nullptr,
              const std::function<void()>& itemSaved = {}) override;

    std::string weblogHost;                 // WeblogHost ("https://" kept for a secure endpoint)
    std::string weblogRpcPath;              // WeblogRpcPath
    int weblogPort = 80;                    // WeblogPort
    std::string currentlyListeningTemplate; // CurrentlyListeningTemplate
    bool appendCurrentlyListeningTemplate = false;
    int imageUploadType = 0;            // ImageUploadType (TImageUploadType)
    bool ignoreSynchronisation = false; // IgnoreSynchronisation
    std::string weblogTypeId;           // WeblogTypeId: a "cms.ini" section or "Custom"
    std::string serverWeblogId;         // ServerWeblogId
    std::string ftpUser;                // FtpUser
    std::string ftpPassword;            // FtpPassword, in the clear here only
    std::string ftpHost;                // FtpHost
    int ftpPort = 21;                   // FtpPort
    std::string ftpRemoteDirectory;     // FtpRemoteDirectory
    std::string ftpBaseUrl;             // FtpBaseUrl
    bool defaultAccount = false;        // DefaultAccount
    std::string customPostApi;          // CustomPostApi
    std::string customGetPostsApi;      // CustomGetPostsApi
    std::string customGetCategoriesApi; // CustomGetCategoriesApi

    // As for the node's password: the stored FtpPassword text, and whether it could not be
    // decrypted (kept as it is by a save that leaves ftpPassword empty).
    std::string storedFtpPassword;
    bool ftpPasswordUnreadable = false;
    // Whether the config row exists (set by Load and by the first Save).
    bool configStored = false;

    // The address the XML-RPC calls go to (see TXmlRpcEndpoint::Url).
    std::string EndpointUrl() const;
    // True when the calls, and the password with them, travel unencrypted.
    bool SendsPasswordInClear() const;
};

// Port 443 is the TLS port: a host written without a scheme that is reached on it speaks https
// ("https://" is put in front). Any other host comes back as it is.
std::string HostForPort(const std::string& host, int port);
// Whether the host names plain http explicitly ("http://...") on the TLS port: such an endpoint
// would send the password in the clear to a port where the user expects encryption.
bool IsPlainHttpOnTlsPort(const std::string& host, int port);

// Loads the account with that id; nothing when it does not load.
std::unique_ptr<TBRWeblogAccount> LoadWeblogAccount(int id);

} // namespace brontle
