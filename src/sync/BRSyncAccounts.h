#pragma once
// Synchronisation accounts: each is a folder under "Feeds" that the user names, with the server
// address, user name and password (stored encrypted) beside it in table SyncAccount. The
// server's categories and feeds become folders and feeds inside that folder.
//
// The kind of server is kept as a row of SyncNode (Kind 2) on the account's folder, so that
// files of earlier versions, and a repair that keeps the sync tables, need nothing new: an
// account without that row speaks the Tiny Tiny RSS API.
#include "store/BRDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

// The protocol an account's server speaks.
enum class TSyncKind : int {
    TinyTinyRss = 0,
    GoogleReader = 1, // FreshRSS, Miniflux, Inoreader, BazQux, The Old Reader...
};

// "ttrss" and "greader", as the command line names them.
const char* SyncKindName(TSyncKind kind);
// The kind a name stands for; nothing for an unknown name.
std::optional<TSyncKind> SyncKindOfName(const std::string& name);
// The kind's name for people: "Tiny Tiny RSS", "Google Reader API".
const char* SyncKindTitle(TSyncKind kind);

struct TSyncAccount {
    int id = -1;
    TSyncKind kind = TSyncKind::TinyTinyRss;
    int folderId = -1; // the account's folder in the tree
    std::string title; // the folder's display title
    std::string serverUrl;
    std::string userName;
    std::string password; // in the clear, only in memory
    bool passwordUnreadable = false;
    std::int64_t lastArticleId = 0; // the newest server article already pulled
    double lastSync = 0;            // day count of the last complete sync; 0: never
    std::string lastError;          // of the last sync that failed; empty after a success
    int queued = 0;                 // state changes waiting to be sent
};

// What AddSyncAccount checks before it stores anything, for a form to check before it logs in.
// Throws ESyncError.
void CheckSyncAccountFields(const std::string& title, const std::string& serverUrl,
                            const std::string& userName);

// Makes the account's folder as the last child of "Feeds" and stores the account. Throws
// ESyncError for an empty title, user name or an address that is not http(s).
TSyncAccount AddSyncAccount(const std::string& title, const std::string& serverUrl,
                            const std::string& userName, const std::string& password,
                            Connection& connection = SharedConnection());
// The same for an account of the given kind.
TSyncAccount AddSyncAccount(TSyncKind kind, const std::string& title, const std::string& serverUrl,
                            const std::string& userName, const std::string& password,
                            Connection& connection = SharedConnection());

// Every account whose folder still exists, in tree order.
std::vector<TSyncAccount> LoadSyncAccounts(Connection& connection = SharedConnection());

// The account named by its folder's id or its display title.
std::optional<TSyncAccount> FindSyncAccount(const std::string& idOrTitle,
                                            Connection& connection = SharedConnection());

// The account whose folder holds the node (or is the node); nothing for any other node.
std::optional<TSyncAccount> SyncAccountOfNode(int nodeId,
                                              Connection& connection = SharedConnection());

// Keeps the outcome of a sync for the status: an error text, or none with the time of success.
void RecordSyncOutcome(int accountId, const std::string& error,
                       Connection& connection = SharedConnection());

} // namespace brontle
