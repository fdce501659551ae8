/*
 * Turns a comment into a small XML item document, posts it over HTTP, and reads and stores the
 * commenter's details per feed in the Feed table. BuildCommentDocument produces the body that
 * PostComment sends. LoadCommentAuthor finds the feed through the item, and RememberCommentAuthor
 * writes to the feed id it carries, so a save relies on an earlier load to supply that id.
 */
#include "retrieval/BRCommentPost.h"

#include "common/BRUri.h"
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlUtils.h"
#include "retrieval/PRInternetAccess.h"

#include <libxml/tree.h>

namespace brontle {

namespace {

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Adds an element bound to a namespace, declared on the element itself.
void AddNamespacedElement(const TBRXmlNode& parent, const char* prefix, const char* namespaceUri,
                          const char* localName, const std::string& text) {
    // The element is added first, then given a namespace declaration of its own and bound to it,
    // so it is written as a prefixed element that declares its own prefix.
    TBRXmlNode element = AddChildElement(parent, localName, text);
    xmlNsPtr ns = xmlNewNs(element.Raw(), X(namespaceUri), X(prefix));
    if (ns == nullptr)
        throw ECommentPostError("The comment could not be written");
    xmlSetNs(element.Raw(), ns);
}

} // namespace

std::string BuildCommentDocument(const TCommentFields& comment) {
    // Parsing this fixed text yields a document with an XML declaration and an empty "item" root
    // to add children to.
    TBRXmlDocument document = TBRXmlDocument::FromText("<?xml version=\"1.0\"?><item/>");
    TBRXmlNode root = document.DocumentElement();
    AddNamespacedElement(root, "dc", kDublinCoreNamespace, "creator", comment.name);
    AddChildElement(root, "author", comment.email);
    AddChildElement(root, "title", comment.title);
    AddChildElement(root, "link", comment.url);
    AddChildElement(root, "description", comment.text);
    return document.Xml();
}

void PostComment(const std::string& commentAddress, const TCommentFields& comment,
                 const THttpOptions& options) {
    // The address comes from a feed: only a web address is ever posted to.
    if (!IsWebAddress(commentAddress))
        throw ECommentPostError("The comment address is not a web address: " + commentAddress);
    // A new client is built for each post, using the feed user agent and the feed transfer
    // timeout.
    THttpClientSettings settings;
    settings.userAgent = FeedUserAgent();
    settings.connectTimeoutMs = options.connectTimeoutMs;
    settings.totalTimeoutSeconds = options.feedTransferTimeoutSeconds;
    THttpClient client(settings);
    ApplyProxySettings(client, options);
    THttpRequest request;
    request.method = "POST";
    request.url = commentAddress;
    // The document's character set belongs to its type; Content-Encoding names compressions.
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    request.body = BuildCommentDocument(comment);
    THttpResponse response;
    try {
        response = client.Perform(request, [](long) { return false; });
    } catch (const EHttpError& error) {
        // Transfer failures become the comment error, so callers only need to catch one type.
        throw ECommentPostError(error.what());
    }
    // Any status that has an error text, for example 404, fails the post; an empty text means
    // success.
    if (std::string message = HttpStatusErrorMessage(response.status); !message.empty())
        throw ECommentPostError(message);
}

TCommentAuthor LoadCommentAuthor(int itemId, Connection& connection) {
    TCommentAuthor author;
    Statement q = connection.Cached(
        "SELECT Feed.CommentAuthor, Feed.CommentEmail, Feed.Id, Feed.CommentAuthorUrl FROM Feed, "
        "FeedItem WHERE Feed.Id = FeedItem.FeedId AND FeedItem.Id = :ItemId");
    q.Bind("ItemId", itemId);
    // When the join finds no row, for example for an unknown item, feedId stays -1 and
    // RememberCommentAuthor later stores nothing.
    if (!q.Step())
        return author;
    // Column 2 is Feed.Id, the join key, and it is read without a null check; the other three
    // columns may be null and are then left empty.
    author.feedId = static_cast<int>(q.Int(2));
    if (!q.IsNull(0))
        author.name = q.Text(0);
    if (!q.IsNull(1))
        author.email = q.Text(1);
    if (!q.IsNull(3))
        author.url = q.Text(3);
    q.Reset();
    return author;
}

void RememberCommentAuthor(const TCommentAuthor& author, Connection& connection) {
    if (author.feedId < 0)
        return;
    connection
        .Cached("UPDATE Feed SET CommentAuthor = :CommentAuthor, CommentEmail = :CommentEmail, "
                "CommentAuthorUrl = :CommentAuthorUrl WHERE Id = :Id")
        .Bind("CommentAuthor", author.name)
        .Bind("CommentEmail", author.email)
        .Bind("CommentAuthorUrl", author.url)
        .Bind("Id", author.feedId)
        .Execute();
}

} // namespace brontle
