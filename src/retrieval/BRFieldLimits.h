#pragma once
// How much text one field of a parsed feed may carry into the store. A document within the size
// and entity limits can still put tens of megabytes into a single title; no reader needs that,
// and every list, search and page would pay for it. Every parse cuts its fields here, before
// anything is hashed or stored, so the same document always yields the same stored values.
//
// Fields kept as short text (author, subject, the raw date, the image's title and sizes) hold
// at most 255 characters; addresses, identifiers and titles at most 64 KiB; descriptions at most
// 1 MiB. Cuts fall on a character boundary.
#include <cstddef>
#include <cstdint>
#include <string>

namespace brontle {

class TBRFeed;
class TBRFeedItem;

inline constexpr std::size_t kMaxBodyFieldBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxLongFieldBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxShortFieldCharacters = 255;

// Cuts UTF-8 text to at most maxBytes bytes and maxCharacters characters, never inside a
// character. Bytes that are not UTF-8 count as one character each.
void CutUtf8(std::string& text, std::size_t maxBytes, std::size_t maxCharacters = SIZE_MAX);

// The channel's fields as the parser fills them (title, description, author, home page, image).
void CapParsedFeedFields(TBRFeed& feed);
// An item's fields and its enclosures' address and type.
void CapParsedItemFields(TBRFeedItem& item);

} // namespace brontle
