#pragma once
// Reading what a Tiny Tiny RSS server answers: the answer's JSON, taken as hostile (bounded in
// size, nesting and number of values, so no answer can exhaust the stack or the memory), and the
// records of each call read from its content without copying any part of it.
#include "sync/BRTtrssClient.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// The largest answer read. A page of 200 headlines with their content stays well below it.
inline constexpr std::size_t kTtrssMaxAnswerBytes = 16u * 1024u * 1024u;
// The deepest nesting of objects and arrays in an answer: the API's own go four levels deep.
inline constexpr int kTtrssMaxAnswerDepth = 32;
// The most values (objects, arrays, texts, numbers...) in one answer: a page of headlines holds
// a few thousand.
inline constexpr std::size_t kTtrssMaxAnswerValues = 500000;

struct TTtrssAnswer {
    std::int64_t status = -1; // 0: the call succeeded
    nlohmann::json content;
    std::string errorCode; // content.error of a failed call ("NOT_LOGGED_IN", ...)
};

// The sentence for an error code the API answers with "status":1.
std::string TtrssErrorMessage(const std::string& code);

// The sentence for an answer longer than `limitBytes`.
std::string TtrssTooLargeMessage(std::size_t limitBytes);

// Reads an answer's body. Throws ESyncError with a sentence for the user for anything that is not
// an answer of the API: a web page, an empty or cut-off text, text over the limits above.
// `apiUrl` names the server in the sentences.
TTtrssAnswer ReadTtrssAnswer(std::string_view body, const std::string& apiUrl);

// Parses an answer within the limits above (depth, number of values); throws ESyncError naming
// the server for one past them or one that is not complete JSON.
nlohmann::json ParseSyncJson(std::string_view body, const std::string& serverName);

// The records in the content of each call. Entries that are no records are left out; a content
// of the wrong shape throws ESyncError.
std::string TtrssSessionOf(const nlohmann::json& content);
std::vector<TTtrssCategory> TtrssCategoriesOf(const nlohmann::json& content);
std::vector<TTtrssFeed> TtrssFeedsOf(const nlohmann::json& content);
std::vector<TTtrssHeadline> TtrssHeadlinesOf(const nlohmann::json& content);
// How many articles updateArticle changed.
int TtrssUpdatedCountOf(const nlohmann::json& content);
// The feed id subscribeToFeed answered for `url`, or ESyncError saying why there is none.
std::int64_t TtrssSubscribedFeedOf(const nlohmann::json& content, const std::string& url);

} // namespace brontle
