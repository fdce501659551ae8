/*
 * Decides what an address is by fetching it once and testing the answer in a fixed order: transfer
 * error, HTTP error status, empty body, a body that parses as a feed, then the feed links found on
 * the page. Every outcome except a stop requested through shouldAbort is returned as a
 * TFeedAddressCheck.
 */
#include "retrieval/BRFeedAddressCheck.h"

#include "common/BRFeedDiscovery.h"
#include "retrieval/BRFeedSniff.h"
#include "retrieval/PRInternetAccess.h"

#include <set>

namespace brontle {

TFeedAddressCheck CheckFeedAddress(const std::string& address, const std::string& userName,
                                   const std::string& password, const THttpOptions& options,
                                   const std::function<bool()>& shouldAbort) {
    TFeedAddressCheck check;
    THttpFeedResult result;
    long status = 0;
    try {
        status = HttpGetFeed(address, "", "", userName, password, !userName.empty(), result,
                             options, shouldAbort);
    } catch (const EHttpAborted&) {
        // Only a stop is passed on as an exception; any other transfer error becomes the message.
        throw;
    } catch (const EHttpError& e) {
        check.message = e.what();
        return check;
    }
    if (std::string failure = HttpStatusErrorMessage(status); !failure.empty()) {
        check.message = failure;
        return check;
    }
    // A body made only of spaces, tabs and line breaks counts as empty.
    if (result.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        check.message = kNothingAnswered;
        return check;
    }
    if (TextParsesAsFeed(result.body)) {
        check.outcome = TFeedAddressCheck::Outcome::Feed;
        return check;
    }
    // Links on the page are relative to where it was found, after redirects.
    const std::string page = result.finalAddress.empty() ? address : result.finalAddress;
    const std::vector<std::string> found = DiscoverFeeds(page, result.body);
    std::set<std::string> seen;
    // DiscoverFeeds gives address and title alternately, so entries are taken in pairs and an odd
    // last entry is dropped. For a repeated address, only its first title is kept.
    for (std::size_t i = 0; i + 1 < found.size(); i += 2)
        if (seen.insert(found[i]).second)
            check.feeds.push_back({found[i], found[i + 1]});
    if (check.feeds.empty()) {
        check.message = kPageNamesNoFeed;
        return check;
    }
    check.outcome = TFeedAddressCheck::Outcome::Page;
    return check;
}

} // namespace brontle
