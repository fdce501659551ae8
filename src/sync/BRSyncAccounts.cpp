/*
 * Stores sync accounts in the database and reads them back. Each account is a SyncAccount row tied
 * to a folder made under the "Feeds" folder; its title comes from that folder, its protocol from a
 * SyncNode row of kind 2, and its password is stored encrypted. Every reader goes through one
 * SELECT, ordered by the folder's place in the tree, whose rows AccountOfRow turns into
 * TSyncAccount values.
 */
#include "sync/BRSyncAccounts.h"

#include "platform/BRSecrets.h"
#include "store/BRTree.h"
#include "sync/BRTtrssClient.h"

namespace brontle {

namespace {

// SyncNode.Kind of the row that names the account's protocol (ServerId: the TSyncKind).
constexpr int kAccountKindNode = 2;

// The title is the user's edited one unless that is NULL or empty. The literal 2 in the last
// subquery must stay equal to kAccountKindNode.
constexpr const char* kAccountColumns =
    "SELECT a.Id, a.FolderId, IFNULL(NULLIF(f.UserEditedTitle, ''), f.Title), a.ServerUrl, "
    "a.UserName, a.Password, a.LastArticleId, IFNULL(a.LastSync, 0), IFNULL(a.LastError, ''), "
    "(SELECT COUNT(*) FROM SyncQueue q WHERE q.AccountId = a.Id), "
    "(SELECT ServerId FROM SyncNode n WHERE n.AccountId = a.Id AND n.Kind = 2) "
    "FROM SyncAccount a JOIN Feed f ON f.Id = a.FolderId";

TSyncAccount AccountOfRow(Statement& q) {
    TSyncAccount account;
    account.id = static_cast<int>(q.Int(0));
    account.folderId = static_cast<int>(q.Int(1));
    account.title = q.Text(2);
    account.serverUrl = q.Text(3);
    account.userName = q.Text(4);
    // A password that cannot be decrypted yields an empty password and sets passwordUnreadable, so
    // one bad row does not stop the loading of all accounts.
    auto password = TryDecryptStoredPassword(q.Text(5));
    account.passwordUnreadable = !password.has_value();
    account.password = password.value_or("");
    account.lastArticleId = q.Int(6);
    account.lastSync = q.Real(7);
    account.lastError = q.Text(8);
    account.queued = static_cast<int>(q.Int(9));
    // Any protocol number other than GoogleReader's counts as Tiny Tiny RSS; accounts added as
    // Tiny Tiny RSS get no protocol row at all.
    account.kind = q.Int(10) == static_cast<int>(TSyncKind::GoogleReader) ? TSyncKind::GoogleReader
                                                                          : TSyncKind::TinyTinyRss;
    return account;
}

// `where` is pasted into the SQL before ORDER BY, so it must begin with a space; values go in
// through `bind`, which runs after Prepare and before the first Step.
std::vector<TSyncAccount> Select(Connection& connection, const std::string& where,
                                 const std::function<void(Statement&)>& bind = {}) {
    Statement q = connection.Prepare(std::string(kAccountColumns) + where + " ORDER BY f.LI");
    if (bind)
        bind(q);
    std::vector<TSyncAccount> accounts;
    while (q.Step())
        accounts.push_back(AccountOfRow(q));
    return accounts;
}

} // namespace

const char* SyncKindName(TSyncKind kind) {
    return kind == TSyncKind::GoogleReader ? "greader" : "ttrss";
}

std::optional<TSyncKind> SyncKindOfName(const std::string& name) {
    if (name == "ttrss")
        return TSyncKind::TinyTinyRss;
    if (name == "greader")
        return TSyncKind::GoogleReader;
    return std::nullopt;
}

const char* SyncKindTitle(TSyncKind kind) {
    return kind == TSyncKind::GoogleReader ? "Google Reader API" : "Tiny Tiny RSS";
}

void CheckSyncAccountFields(const std::string& title, const std::string& serverUrl,
                            const std::string& userName) {
    // A title made only of spaces and tabs counts as empty.
    if (title.find_first_not_of(" \t") == std::string::npos)
        throw ESyncError("The account needs a name.");
    if (userName.empty())
        throw ESyncError("The account needs a user name.");
    // The address is checked this way for either protocol; only the exception matters, and the
    // result is dropped.
    TtrssApiUrl(serverUrl); // raises for an address that is no web address
}

TSyncAccount AddSyncAccount(const std::string& title, const std::string& serverUrl,
                            const std::string& userName, const std::string& password,
                            Connection& connection) {
    return AddSyncAccount(TSyncKind::TinyTinyRss, title, serverUrl, userName, password, connection);
}

TSyncAccount AddSyncAccount(TSyncKind kind, const std::string& title, const std::string& serverUrl,
                            const std::string& userName, const std::string& password,
                            Connection& connection) {
    CheckSyncAccountFields(title, serverUrl, userName);
    auto feeds = FindNodeOfType(ntFeeds, connection);
    if (!feeds)
        throw ESyncError("There is no \"Feeds\" folder to put the account in.");
    // The password is encrypted before the transaction starts.
    const std::string stored = EncryptStoredPassword(password);
    Transaction transaction(connection);
    TAddNodeOptions options;
    options.targetNodeId = feeds->id;
    auto folder = AddNode(title, ntFolder, "", "", "", options, connection);
    if (!folder)
        throw ESyncError("The account's folder could not be made.");
    connection
        .Prepare("INSERT INTO SyncAccount (FolderId, ServerUrl, UserName, Password) VALUES "
                 "(:FolderId, :ServerUrl, :UserName, :Password)")
        .Bind("FolderId", folder->id)
        .Bind("ServerUrl", serverUrl)
        .Bind("UserName", userName)
        .Bind("Password", stored)
        .Execute();
    // LastInsertId is the SyncAccount row inserted just above, so no other insert may come between
    // the two.
    if (kind != TSyncKind::TinyTinyRss)
        connection
            .Prepare("INSERT INTO SyncNode (AccountId, Kind, ServerId, NodeId) VALUES "
                     "(:Account, :Kind, :Protocol, :Folder)")
            .Bind("Account", connection.LastInsertId())
            .Bind("Kind", kAccountKindNode)
            .Bind("Protocol", static_cast<int>(kind))
            .Bind("Folder", folder->id)
            .Execute();
    transaction.Commit();
    // The account is read back after the commit, so the returned value carries the fields the
    // SELECT derives (title, queue count, kind).
    auto added = Select(connection, " WHERE a.FolderId = :FolderId",
                        [&](Statement& q) { q.Bind("FolderId", folder->id); });
    if (added.empty())
        throw ESyncError("The account was not stored.");
    return added.front();
}

std::vector<TSyncAccount> LoadSyncAccounts(Connection& connection) {
    return Select(connection, "");
}

std::optional<TSyncAccount> FindSyncAccount(const std::string& idOrTitle, Connection& connection) {
    // A match is either the folder id as decimal text or the exact title; the first account in
    // tree order wins.
    for (auto& account : LoadSyncAccounts(connection))
        if (std::to_string(account.folderId) == idOrTitle || account.title == idOrTitle)
            return account;
    return std::nullopt;
}

std::optional<TSyncAccount> SyncAccountOfNode(int nodeId, Connection& connection) {
    auto node = ReadNodeBounds(nodeId, connection);
    if (!node)
        return std::nullopt;
    // In the nested-set tree, folders whose bounds enclose the node's are its ancestors or the
    // node itself. Ordered by LI, the last one found is the innermost account folder.
    auto found = Select(connection, " WHERE f.LI <= :LI AND f.RI >= :RI", [&](Statement& q) {
        q.Bind("LI", node->leftIndex).Bind("RI", node->rightIndex);
    });
    if (found.empty())
        return std::nullopt;
    return found.back();
}

// A failure leaves LastSync alone, so it keeps the time of the last sync that succeeded.
void RecordSyncOutcome(int accountId, const std::string& error, Connection& connection) {
    if (error.empty())
        connection
            .Prepare("UPDATE SyncAccount SET LastError = NULL, LastSync = :Now WHERE Id = :Id")
            .Bind("Now", DatabaseNow())
            .Bind("Id", accountId)
            .Execute();
    else
        connection.Prepare("UPDATE SyncAccount SET LastError = :Error WHERE Id = :Id")
            .Bind("Error", error)
            .Bind("Id", accountId)
            .Execute();
}

} // namespace brontle
