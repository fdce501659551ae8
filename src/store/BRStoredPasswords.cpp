/*
 * Moves passwords kept in the database and the settings into the desktop keyring, and reports the
 * stored ones that can no longer be decrypted. Moving makes one keyring check, then handles the
 * proxy option, then each column in kPasswordColumns. Each row is read first and rewritten only
 * while its value is still the one read. FindUnreadablePasswords collects the proxy flag and feed
 * ids, and DescribeUnreadablePasswords turns them into one message with feed titles.
 */
#include "store/BRStoredPasswords.h"

#include "platform/BRKeyring.h"
#include "platform/BRSecrets.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace brontle {

namespace {

// Where the database keeps passwords: table, key column, password column.
struct PasswordColumn {
    const char* table;
    const char* key;
    const char* column;
};

// These names are pasted into SQL text, so only fixed identifiers may appear here.
constexpr PasswordColumn kPasswordColumns[] = {
    {"Feed", "Id", "FeedPassword"},
    {"WeblogAccountConfig", "FeedId", "FtpPassword"},
    {"SyncAccount", "Id", "Password"},
};

// A listed table that this database lacks makes its column be skipped rather than make the SELECT
// fail.
bool TableExists(Connection& connection, const char* table) {
    Statement q =
        connection.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :Name");
    q.Bind("Name", std::string(table));
    return q.Step();
}

void MoveColumnToKeyring(Connection& connection, const PasswordColumn& place) {
    if (!TableExists(connection, place.table))
        return;
    const std::string table = place.table, key = place.key, column = place.column;
    // All candidates are collected, and the reading statement closed, before any update runs on
    // the same table. Values that already refer to the keyring are left out, so a later start
    // finds nothing to do.
    std::vector<std::pair<std::int64_t, std::string>> inFile;
    {
        Statement q = connection.Prepare("SELECT " + key + ", " + column + " FROM " + table +
                                         " WHERE COALESCE(" + column + ", '') <> ''");
        while (q.Step())
            if (!IsKeyringReference(q.Text(1)))
                inFile.emplace_back(q.Int(0), q.Text(1));
    }
    for (const auto& [id, stored] : inFile) {
        std::optional<std::string> moved = MoveStoredPasswordToKeyring(stored);
        // No value from the keyring means it did not take the password, and the row keeps its old
        // value.
        if (!moved)
            continue;
        // The update also matches the old value. If the row changed after it was read, no row is
        // replaced and the new keyring entry is forgotten, so no entry is left that nothing refers
        // to.
        Statement update =
            connection.Prepare("UPDATE " + table + " SET " + column + " = :New WHERE " + key +
                               " = :Key AND " + column + " = :Old");
        update.Bind("New", *moved).Bind("Key", id).Bind("Old", stored);
        bool replaced = false;
        try {
            replaced = update.Execute() == 1;
        } catch (...) {
            ForgetStoredPassword(*moved);
            throw;
        }
        if (!replaced)
            ForgetStoredPassword(*moved);
    }
}

} // namespace

void MoveStoredPasswordsToKeyring() {
    MoveStoredPasswordsToKeyring(SharedConnection());
}

void MoveStoredPasswordsToKeyring(Connection& connection) {
    // One question to the bus decides; without an open keyring nothing below would move.
    if (KeyringStatus() != KeyringState::Open)
        return;
    Options().MovePasswordToKeyring(OptionId::CustomProxyPassword);
    for (const PasswordColumn& place : kPasswordColumns)
        MoveColumnToKeyring(connection, place);
}

TUnreadablePasswords FindUnreadablePasswords() {
    return FindUnreadablePasswords(SharedConnection());
}

TUnreadablePasswords FindUnreadablePasswords(Connection& connection) {
    TUnreadablePasswords found;
    found.proxy = Options().IsStoredPasswordUnreadable(OptionId::CustomProxyPassword);
    // TRIM skips values made only of blanks. Only feed passwords are checked here, not the weblog
    // or sync account columns.
    Statement q = connection.Prepare(
        "SELECT Id, FeedPassword FROM Feed WHERE TRIM(COALESCE(FeedPassword, '')) <> '' "
        "ORDER BY Id");
    while (q.Step())
        if (IsUnreadableStoredPassword(q.Text(1)))
            found.feedIds.push_back(static_cast<int>(q.Int(0)));
    return found;
}

// Example: the proxy flag set, feed 3 titled "News" and feed 7 with no title give
// kPasswordMustBeEnteredAgain without its final period, then " (the proxy password; the passwords
// of the feeds "News", "#7")."
std::string DescribeUnreadablePasswords(const TUnreadablePasswords& found, Connection& connection) {
    if (found.empty())
        return {};
    std::string places;
    if (found.proxy)
        places = "the proxy password";
    if (!found.feedIds.empty()) {
        if (!places.empty())
            places += "; ";
        places +=
            found.feedIds.size() == 1 ? "the password of the feed " : "the passwords of the feeds ";
        Statement title = connection.Prepare(
            "SELECT CASE WHEN COALESCE(UserEditedTitle, '') <> '' THEN UserEditedTitle "
            "ELSE COALESCE(Title, '') END FROM Feed WHERE Id = :Id");
        for (size_t i = 0; i < found.feedIds.size(); ++i) {
            title.Bind("Id", found.feedIds[i]);
            std::string name = title.Step() ? title.Text(0) : std::string();
            // Reset lets the same prepared statement be bound to the next id.
            title.Reset();
            if (name.empty())
                name = "#" + std::to_string(found.feedIds[i]);
            places += (i ? ", \"" : "\"") + name + "\"";
        }
    }
    std::string message(kPasswordMustBeEnteredAgain);
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    return message + " (" + places + ").";
}

} // namespace brontle
