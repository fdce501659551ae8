#pragma once
// Whether a text is a feed the program can read: the test feed discovery applies to a page
// that may itself be a feed.
#include <string>

namespace brontle {

// True when the text loads as an XML document (the forgiving parser included) whose root one of
// the registered feed parsers takes: RSS, RDF, Atom 0.3 or Atom 1.0. The text is read as UTF-8
// when it is valid UTF-8 starting with a byte-order mark or "<?xm", else in the encoding it
// declares, as a fetched feed body is; or a JSON object that is a JSON Feed. Never throws; any
// failure means "not a feed". Fits TFeedTextParser (common/BRFeedDiscovery.h).
bool TextParsesAsFeed(const std::string& text);

} // namespace brontle
