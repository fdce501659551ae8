// Fuzzes a fetched body the way a refresh reads it: the document load (strict, then forgiving),
// the choice of parser, every format's element mapping, the content markup and the dates.
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRXmlDocument.h"
#include "retrieval/PRInternetAccess.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace brontle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TBRParseOptions options;
    options.pacingMilliseconds = 0;
    try {
        std::unique_ptr<TBRFeed> feed = ParseFeedBody(bytes, SniffUtf8Text(bytes), options);
        if (feed)
            for (const auto& item : feed->items)
                (void)item->description.size();
    } catch (const ECreateXmlDocumentError&) {
    } catch (const EFeedParseError&) {
    }
    return 0;
}
