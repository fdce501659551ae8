// Parses the input as an address and resolves it as a link against a few page addresses.
// Whatever comes out must rebuild to a text that parses back to the same address, and a link
// against an absolute page address must always resolve. An input with a line break is also
// taken as "base\nreference".
#include "common/BRUri.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace brontle;

namespace {

void CheckStable(const TBRUri& uri) {
    if (uri.Protocol().empty())
        return;
    std::string text = uri.FullUri(UriAll);
    if (TBRUri(text).FullUri(UriAll) != text)
        std::abort();
    (void)uri.UriWithoutQuery(UriAll);
    (void)uri.LocalFileName();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    TBRUri parsed(input);
    CheckStable(parsed);
    std::string value;
    parsed.GetParam(parsed.Document(), value);
    (void)FileUrlToPath(input);
    (void)UrlDecode(input);

    static const char* const bases[] = {
        "http://a/b/c/d;p?q",
        "https://user:pw@example.com:8443/blog/2004/index.php?id=3#top",
        "file:///home/user/page.html",
        "http://example.com",
        "mailto:joe@example.com",
    };
    for (const char* base : bases) {
        TBRUri resolved(base, input); // an absolute base never fails
        if (resolved.Protocol().empty())
            std::abort();
        CheckStable(resolved);
    }

    if (auto newline = input.find('\n'); newline != std::string_view::npos) {
        try {
            CheckStable(TBRUri(input.substr(0, newline), input.substr(newline + 1)));
        } catch (const EUriError&) {
            // a base without protocol and a relative reference
        }
    }
    return 0;
}
