#pragma once
// JSON Feed 1.0 and 1.1 (https://jsonfeed.org/version/1 and /1.1): a JSON object with a
// "version" naming the format, the feed's fields and an "items" array.
//
// The text is read with a size cap and a nesting limit, so a hostile body costs no more than a
// hostile XML document does. What the parse fills is the same TBRFeed the XML parsers fill, and
// the same address rules apply (KeepOnlyOpenableAddresses), so nothing downstream knows which
// format a feed came in.
#include "retrieval/BRFeedParser.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brontle {

// A loaded JSON Feed document; opaque outside the parser.
class TBRJsonFeedDocument;

// A JSON Feed body larger than this is refused before it is read: the size cap of a fetched
// feed body.
inline constexpr std::size_t kMaxJsonFeedBytes = std::size_t{50} * 1024 * 1024;
// Objects and arrays nested deeper than this are refused; a real feed needs five levels.
inline constexpr int kMaxJsonFeedDepth = 256;

// True when the text, after blanks and a UTF-8 byte-order mark, begins with "{": a JSON object,
// which no XML document can be.
bool LooksLikeJsonObject(std::string_view text);

// Loads a JSON text. None when it is valid JSON but no JSON Feed (no object, or its "version"
// is not a jsonfeed.org version address). Raises EFeedParseError with a message for the user
// when the text is too large, nested too deeply or not valid JSON (UTF-8 only).
std::shared_ptr<const TBRJsonFeedDocument> LoadJsonFeed(std::string_view text);

// Fills feed from the document and appends one item per object of "items", in order. Fields of
// the wrong type are left out; an "items" that is no array raises EFeedParseError. Addresses are
// resolved against feed.uri and kept only when they may be opened; every field is cut to its
// limit; a fault inside one item keeps the other items and is reported.
void ParseJsonFeed(const TBRJsonFeedDocument& document, TBRFeed& feed,
                   const TBRParseOptions& options = {});

// The feed's own address as the document names it ("feed_url"), as written; empty when none.
std::string JsonFeedSelfAddress(const TBRJsonFeedDocument& document);

} // namespace brontle
