#pragma once
// The requests the browser extension sends and the reader command line each one becomes.
//
//   {"command": "subscribe",  "address": "https://example.org/feed.xml"}
//       -> brontle-reader /s https://example.org/feed.xml
//   {"command": "weblogThis", "page": "https://example.org/post", "title": "A post"}
//       -> brontle-reader /w <Base64 of "<a href="https://example.org/post">A post</a>">
//   {"command": "subscribed", "addresses": ["https://example.org/feed.xml", ...]}
//       -> no reader; answered with which of them the user subscribes to already
//
// Everything in a request comes from a web page, so every field is checked before anything
// starts: the JSON shape, the kind of address and the lengths the reader can take.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// A request that is not one of the shapes above; the message says what is wrong.
struct EHostRequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reader cuts a handed-over argument after this many bytes; a longer one would arrive as a
// different address or as broken Base64, so the host refuses or shortens it first.
constexpr std::size_t kMaxReaderArgument = 999;
// A page title longer than this is not a title.
constexpr std::size_t kMaxPageTitle = 4096;

struct TReaderCommand {
    std::string readerSwitch; // "/s" or "/w"
    std::string argument;
    bool operator==(const TReaderCommand&) const = default;
};

// Parses and checks one request; raises EHostRequestError.
TReaderCommand ParseHostRequest(std::string_view json);

// The addresses of a "subscribed" question (at most ten, each as long as a feed address may be);
// nothing when the text is another request. Raises EHostRequestError for a malformed question.
std::optional<std::vector<std::string>> ParseSubscriptionQuestion(std::string_view json);

// The feed address to hand over: "http" and "https" addresses, and "feed:" forms of them (which
// become the web address they stand for). Raises EHostRequestError for anything else.
std::string CheckedFeedAddress(std::string_view address);

// The text the weblog editor opens with: a double-quoted link to the page with its title as the
// link text. Address and title are HTML-escaped, so a title cannot add markup of its own; the
// title is shortened (at a character boundary) so that the Base64 of the text fits the reader's
// argument. Raises EHostRequestError for a page address that is not a web address or is too long.
std::string WeblogThisText(std::string_view pageAddress, std::string_view title);

} // namespace brontle
