/*
 * Turns one extension message into a reader command or a subscription question, refusing anything
 * outside the few accepted shapes. ParseSubscriptionQuestion is tried first and returns nothing
 * for other commands; ParseHostRequest then demands a string "command" and only the members that
 * command allows. Subscribe addresses go through CheckedFeedAddress, and weblog requests through
 * WeblogThisText and Base64, so every argument fits the reader's 999-byte limit.
 */
#include "browserhost/BRHostRequest.h"

#include "common/BRBase64.h"
#include "common/BREscape.h"
#include "common/BRStringUtils.h"
#include "common/BRUri.h"

#include <nlohmann/json.hpp>

namespace brontle {
namespace {

using nlohmann::json;

// Base64 turns every 3 bytes into 4 characters.
constexpr std::size_t kMaxWeblogText = kMaxReaderArgument / 4 * 3;

// The page title as the link's text; its double quotes are written as references too, as the
// weblog editor has always received them.
std::string LinkText(std::string_view title) {
    return Escaped(title, kEscapeText | ecQuote);
}

// Length of the UTF-8 sequence starting with this byte (1 for a stray continuation byte; the
// JSON parser has already refused text that is not UTF-8).
std::size_t SequenceLength(unsigned char lead) {
    // For example a lead byte of 0xE2 gives 3, so a three-byte character is always escaped and
    // measured as one piece.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

const std::string& StringMember(const json& request, const char* name) {
    const auto it = request.find(name);
    if (it == request.end())
        throw EHostRequestError(std::string("The request has no \"") + name + "\"");
    if (!it->is_string())
        throw EHostRequestError(std::string("\"") + name + "\" must be text");
    // The reference points into request, so it stays valid only while the caller's parsed object
    // lives.
    return it->get_ref<const std::string&>();
}

void RequireOnlyMembers(const json& request, std::initializer_list<std::string_view> names) {
    // Every key must be one of names; for example a subscribe request with an extra "x" member is
    // refused as a whole.
    for (const auto& [key, value] : request.items()) {
        bool known = false;
        for (std::string_view name : names)
            known = known || key == name;
        if (!known)
            throw EHostRequestError("The request has an unknown member \"" + key + "\"");
    }
}

} // namespace

std::string CheckedFeedAddress(std::string_view address) {
    // Only addresses that name a web feed: "file:", "javascript:", "data:" and the rest would
    // let a page make the reader open something of the user's machine.
    if (!StartsWithTextIgnoreCase(address, "http://") &&
        !StartsWithTextIgnoreCase(address, "https://") &&
        !StartsWithTextIgnoreCase(address, "feed:"))
        throw EHostRequestError("Only http, https and feed addresses can be subscribed to");
    // The prefix test above refuses other schemes before conversion; the IsWebAddress test below
    // checks what a feed: form turned into.
    std::string web;
    try {
        web = SubscribableFeedAddress(address);
    } catch (const EFeedAddressError& error) {
        throw EHostRequestError(error.what());
    }
    if (!IsWebAddress(web))
        throw EHostRequestError("Only http, https and feed addresses can be subscribed to");
    // The length is measured after conversion, since that is the text the reader receives.
    if (web.size() > kMaxReaderArgument)
        throw EHostRequestError("The feed address is too long");
    return web;
}

std::string WeblogThisText(std::string_view pageAddress, std::string_view title) {
    if (!IsWebAddress(pageAddress))
        throw EHostRequestError("Only http and https pages can be weblogged");
    // With kMaxWeblogText at 999 / 4 * 3 = 747 bytes, whose Base64 is 996 characters, and a tail
    // of 5 bytes, head plus title may take at most 742 bytes.
    const std::string head = "\"<a href=\"" + EscapeAttribute(pageAddress) + "\">";
    const std::string tail = "</a>\"";
    if (head.size() + tail.size() > kMaxWeblogText)
        throw EHostRequestError("The page address is too long");
    std::string text = head;
    const std::size_t room = kMaxWeblogText - tail.size();
    for (std::size_t i = 0; i < title.size();) {
        // The min keeps a sequence cut off at the end of the title from reading past it.
        const std::size_t length = std::min(SequenceLength(title[i]), title.size() - i);
        // Each character is escaped on its own, so an escape reference is added whole or not at
        // all.
        const std::string piece = LinkText(title.substr(i, length));
        if (text.size() + piece.size() > room)
            break;
        text += piece;
        i += length;
    }
    return text + tail;
}

std::optional<std::vector<std::string>> ParseSubscriptionQuestion(std::string_view text) {
    // Bad JSON parses to a discarded value here, and a non-object gives nothing, so
    // ParseHostRequest then reports the error.
    const json request = json::parse(text, nullptr, false);
    if (!request.is_object() || request.value("command", json()) != "subscribed")
        return std::nullopt;
    // Members are checked only once the command is known to be "subscribed".
    RequireOnlyMembers(request, {"command", "addresses"});
    const auto list = request.find("addresses");
    if (list == request.end() || !list->is_array())
        throw EHostRequestError("\"addresses\" must be a list of addresses");
    if (list->size() > 10)
        throw EHostRequestError("At most 10 addresses can be asked about at once");
    std::vector<std::string> addresses;
    for (const json& address : *list) {
        if (!address.is_string() ||
            address.get_ref<const std::string&>().size() > kMaxReaderArgument)
            throw EHostRequestError("\"addresses\" must be a list of addresses");
        addresses.push_back(address.get<std::string>());
    }
    return addresses;
}

TReaderCommand ParseHostRequest(std::string_view text) {
    json request;
    try {
        request = json::parse(text);
    } catch (const json::parse_error&) {
        throw EHostRequestError("The request is not JSON");
    }
    if (!request.is_object())
        throw EHostRequestError("The request must be a JSON object");
    const std::string& command = StringMember(request, "command");
    // Each command names its own allowed members, checked before any of their values are read.
    if (command == "subscribe") {
        RequireOnlyMembers(request, {"command", "address"});
        return {"/s", CheckedFeedAddress(StringMember(request, "address"))};
    }
    if (command == "weblogThis") {
        RequireOnlyMembers(request, {"command", "page", "title"});
        const std::string& title = StringMember(request, "title");
        // A title over the limit is refused outright, while a shorter one may still be shortened
        // by WeblogThisText.
        if (title.size() > kMaxPageTitle)
            throw EHostRequestError("The page title is too long");
        return {"/w", Base64Encode(WeblogThisText(StringMember(request, "page"), title))};
    }
    throw EHostRequestError("Unknown command \"" + command + "\"");
}

} // namespace brontle
