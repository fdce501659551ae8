/*
 * Answers, for each address, whether the reader's database already holds a feed with it, using one
 * prepared query reused for every address. Each address is first converted by CheckedFeedAddress,
 * so a feed: form matches its stored web address and anything that is not a feed address stays
 * false.
 */
#include "browserhost/BRSubscriptionCheck.h"

#include "browserhost/BRHostRequest.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"

#include <filesystem>

namespace brontle {

std::vector<bool> SubscribedFeeds(const std::string& databasePath,
                                  const std::vector<std::string>& addresses) {
    // Filled with false first, so every early return or skipped address still yields one entry per
    // address.
    std::vector<bool> subscribed(addresses.size(), false);
    std::error_code error;
    // A missing database answers all false without trying to open, and so without creating, a
    // file.
    if (!std::filesystem::is_regular_file(databasePath, error))
        return subscribed;
    try {
        Connection connection(databasePath, Connection::Mode::ReadOnly);
        Statement query =
            connection.Prepare("SELECT 1 FROM Feed WHERE Type = :Type AND Uri = :Uri LIMIT 1");
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            std::string address;
            try {
                address = CheckedFeedAddress(addresses[i]);
            } catch (const EHostRequestError&) {
                continue;
            }
            query.Bind("Type", static_cast<int>(ntFeed));
            query.Bind("Uri", address);
            // Step is true when a row came back, meaning the feed exists.
            subscribed[i] = query.Step();
            // Reset before the next address so that the same statement can be bound again.
            query.Reset();
        }
    } catch (const std::exception&) {
        // A database being repaired or of another version: nothing is known to be subscribed.
        std::fill(subscribed.begin(), subscribed.end(), false);
    }
    return subscribed;
}

} // namespace brontle
