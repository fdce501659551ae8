#pragma once
// What an address answers before it is subscribed to: a feed, a web page that names feeds, or a
// failure in plain words. The New Feed dialog asks this so that a dead address or a page that is
// no feed is not stored silently as a feed that fails at every refresh.
#include "retrieval/BRProxySettings.h"

#include <functional>
#include <string>
#include <vector>

namespace brontle {

struct TFeedCandidate {
    std::string address;
    std::string title; // empty when the page gives none
    bool operator==(const TFeedCandidate&) const = default;
};

struct TFeedAddressCheck {
    enum class Outcome {
        Feed,   // the address is a feed
        Page,   // a web page; `feeds` are the feeds it names (at least one)
        Failed, // `message` says what happened
    };
    Outcome outcome = Outcome::Failed;
    std::vector<TFeedCandidate> feeds;
    std::string message;
};

// The text when a page names no feed.
inline constexpr const char* kPageNamesNoFeed =
    "This is a web page, not a feed, and it names no feed.";
// The text when the answer is empty.
inline constexpr const char* kNothingAnswered = "The server answered with nothing.";

// Fetches the address (as the refresh would, with the credentials when a user name is given) and
// judges the answer. A failure of the transfer or an HTTP error status is an outcome, not an
// exception; only a stop asked by shouldAbort raises (EHttpAborted).
TFeedAddressCheck CheckFeedAddress(const std::string& address, const std::string& userName,
                                   const std::string& password, const THttpOptions& options,
                                   const std::function<bool()>& shouldAbort = {});

} // namespace brontle
