#pragma once
// Posting a comment on an item: the comment travels as a small XML item document (the
// commenter's name in dc:creator, e-mail, title, web address and text) sent by HTTP POST to the
// item's comment address; the commenter's name, e-mail and web address are remembered per feed
// for the next comment.
#include "retrieval/BRProxySettings.h"
#include "store/BRDatabase.h"

#include <stdexcept>
#include <string>

namespace brontle {

// The Dublin Core elements namespace the commenter's name is written in.
inline constexpr const char* kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

// A comment that did not reach the server; the message is for the user.
struct ECommentPostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TCommentFields {
    std::string name;
    std::string email;
    std::string url; // the commenter's web address
    std::string title;
    std::string text;
};

// What is remembered of the commenter for the feed of an item. feedId is -1 when the item has no
// feed row: nothing is remembered then.
struct TCommentAuthor {
    int feedId = -1;
    std::string name;
    std::string email;
    std::string url;
};

// The comment document as UTF-8 text: root "item" holding dc:creator, author, title, link and
// description in that order, every one present even when empty. Text is escaped by the XML
// writer, never pasted into markup.
std::string BuildCommentDocument(const TCommentFields& comment);

// Sends the comment document to the comment address (Content-Type "text/xml; charset=utf-8")
// through an HTTP client with the program's proxy settings. Raises ECommentPostError
// for an address that is not an http or https address (nothing is sent), a transfer failure or
// an error status (the fixed HTTP texts).
void PostComment(const std::string& commentAddress, const TCommentFields& comment,
                 const THttpOptions& options);

// The remembered values of the item's feed; empty values and feed id -1 when the item has none.
TCommentAuthor LoadCommentAuthor(int itemId, Connection& connection = SharedConnection());
// Stores the values for the feed; nothing for feed id -1.
void RememberCommentAuthor(const TCommentAuthor& author,
                           Connection& connection = SharedConnection());

} // namespace brontle
