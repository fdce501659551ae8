#pragma once
// Which of a page's feeds the user already subscribes to, so the browser button can say so. The
// reader's database is opened read-only: the host never changes it, and a reader that is running
// meanwhile is not disturbed.
#include <string>
#include <vector>

namespace brontle {

// At most this many addresses are asked about at once (the panel offers no more).
constexpr std::size_t kMaxSubscriptionQuestions = 10;

// For each address: true when a feed of the database at databasePath has it (compared as the
// reader stores addresses: a feed: form stands for its web address). A missing or unreadable
// database answers false throughout; an address that is not a feed address is false.
std::vector<bool> SubscribedFeeds(const std::string& databasePath,
                                  const std::vector<std::string>& addresses);

} // namespace brontle
