#pragma once
// Synchronisation accounts: each is a folder under "Feeds" that the user names, with the server
// address, user name and password (stored encrypted) beside it in table SyncAccount. The
// server's categories and feeds become folders and feeds inside that folder.
#include "store/BRDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

struct TSyncAccount {
    int id = -1;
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
