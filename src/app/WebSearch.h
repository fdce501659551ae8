#pragma once
// The web search of the browser's search bar: five services, the one of the setting
// DefaultSearch behind "Search Web", the query box's list of earlier queries.
#include <QString>

#include <string>
#include <string_view>

class QComboBox;

namespace brontle {

struct TWebSearchService {
    const char* command; // the command that searches with this service
    const char* address; // the service's address, without a path
    const char* before;  // path and query in front of the encoded text
    const char* after;   // what follows the text
};

// In the order of DefaultSearch: Google, Yahoo!, Yahoo! Feed, Feedster, Technorati.
inline constexpr TWebSearchService kWebSearchServices[] = {
    {"blbSearchGoogle", "https://www.google.com", "/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=", ""},
    {"blbSearchYahoo", "https://search.yahoo.com", "/search?p=", ""},
    {"blbSearchYahooFeed", "https://search.yahoo.com", "/search?x=op&va=", "&vf=rss"},
    {"blbSearchFeedster", "https://www.feedster.com",
     "/search.php?hl=en&ie=UTF-8&q=", "&sort=date"},
    {"blbSearchTechnorati", "https://technorati.com", "/cosmos/search.html?rank=&type=&url=", ""},
};
inline constexpr int kWebSearchServiceCount = 5;
inline constexpr int kWebSearchYahooFeed = 2; // the feed search of the New Feed dialog

// The address that searches the service for the text, encoded as an HTML form sends it (the
// text's UTF-8 bytes); empty for a service number outside 0 to 4.
std::string WebSearchAddress(int service, std::string_view text);

// Puts the query at the top of the box's list unless an entry already equals it, ignoring case.
void RememberWebQuery(QComboBox* box, const QString& query);

} // namespace brontle
