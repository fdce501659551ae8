#include "retrieval/BRFeedSniff.h"

#include "retrieval/BRFeedParser.h"
#include "retrieval/PRInternetAccess.h"

namespace brontle {

bool TextParsesAsFeed(const std::string& text) {
    try {
        return ParseFetchedBody(text, SniffUtf8Text(text)).IsFeed();
    } catch (...) {
        // Discovery asks this of arbitrary pages: a text that cannot be loaded is simply no feed.
        return false;
    }
}

} // namespace brontle
