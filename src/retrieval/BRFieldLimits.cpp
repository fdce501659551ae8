/*
 * Cuts parsed feed and item strings to size limits, by bytes or by characters, without splitting a
 * UTF-8 sequence. CutUtf8 does the measuring. Long, Short and Body each pick one limit, and the
 * two Cap functions apply them field by field after parsing.
 */
#include "retrieval/BRFieldLimits.h"

#include "store/BRFeedItems.h"
#include "store/BRFeeds.h"

#include <cstdint>

namespace brontle {

namespace {

// Bytes of the form 10xxxxxx continue a multibyte sequence and never start a character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void Long(std::string& text) {
    CutUtf8(text, kMaxLongFieldBytes);
}

void Short(std::string& text) {
    // SIZE_MAX as the byte limit leaves only the character limit in force.
    CutUtf8(text, SIZE_MAX, kMaxShortFieldCharacters);
}

void Body(std::string& text) {
    CutUtf8(text, kMaxBodyFieldBytes);
}

} // namespace

void CutUtf8(std::string& text, std::size_t maxBytes, std::size_t maxCharacters) {
    std::size_t end = text.size();
    // Skipped when the text has no more bytes than the character limit, since it cannot then have
    // more characters than that.
    if (maxCharacters < text.size()) {
        // Find where character number maxCharacters + 1 starts.
        std::size_t characters = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (IsContinuationByte(text[i]))
                continue;
            // Example: a limit of 2 on "aéb" (4 bytes) sees character starts at bytes 0, 1 and 3.
            // The third start sets end to 3, keeping "aé".
            if (characters++ == maxCharacters) {
                end = i;
                break;
            }
        }
    }
    // Example: maxBytes 2 on "aéb" sets end to 2, a continuation byte, so end steps back to 1 and
    // only "a" is kept.
    if (end > maxBytes) {
        end = maxBytes;
        // A character of up to four bytes never starts more than three bytes back.
        for (std::size_t back = 0; back < 3 && end > 0 && IsContinuationByte(text[end]); ++back)
            --end;
    }
    if (end < text.size())
        text.resize(end);
}

void CapParsedFeedFields(TBRFeed& feed) {
    Long(feed.title);
    Body(feed.description);
    Short(feed.author);
    Long(feed.homePage);
    Long(feed.imageUrl);
    Long(feed.imageLink);
    Short(feed.imageTitle);
    Short(feed.imageWidth);
    Short(feed.imageHeight);
    Short(feed.imageDescription);
}

void CapParsedItemFields(TBRFeedItem& item) {
    Long(item.title);
    Body(item.description);
    Long(item.itemGuid);
    Long(item.permalink);
    Short(item.rawPublishedDate);
    Short(item.author);
    Short(item.subject);
    Long(item.commentsUrl);
    Long(item.commentsRssUrl);
    Long(item.commentsPostUrl);
    for (TBREnclosure& enclosure : item.enclosures) {
        Long(enclosure.url);
        Short(enclosure.type);
    }
}

} // namespace brontle
