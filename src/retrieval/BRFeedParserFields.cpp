/*
 * Takes an element's name apart once and matches it against rule lists, then runs the action of
 * the first rule that matches on the feed or the item. The other functions are the actions the
 * rule tables point to. TBRElementName keeps views into the node's libxml name and prefix strings,
 * so it must not outlive the node. MapChannelElement and MapItemElement share FirstRuleNaming. It
 * walks the lists in the order given and stops at the first match, so an earlier rule hides any
 * later rule for the same name.
 */
#include "retrieval/BRFeedParserFields.h"

#include <libxml/tree.h>

namespace brontle {

namespace {

// A null libxml name becomes an empty view rather than a view built from a null pointer.
std::string_view NameView(const xmlChar* name) {
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
}

} // namespace

TBRElementName::TBRElementName(const TBRXmlNode& node) {
    const xmlNode* raw = node.Raw();
    if (raw == nullptr || raw->type != XML_ELEMENT_NODE)
        return;
    element_ = true;
    // Both views start as the full name libxml stores; local_ is trimmed below only when no
    // namespace was resolved.
    name_ = local_ = NameView(raw->name);
    if (raw->ns != nullptr && raw->ns->prefix != nullptr) {
        prefixed_ = true;
        prefix_ = NameView(raw->ns->prefix);
    }
    // An undeclared prefix stays part of the name the parser reports.
    if (raw->ns == nullptr) {
        // Example: an element written "dc:creator" with no dc declaration keeps name_
        // "dc:creator", but local_ becomes "creator", so IsLocal("creator") still matches.
        if (const std::size_t colon = local_.find(':'); colon != std::string_view::npos)
            local_.remove_prefix(colon + 1);
    }
}

bool TBRElementName::IsQualified(std::string_view name) const {
    if (!element_)
        return false;
    if (!prefixed_)
        return name_ == name;
    // Compares prefix, colon and name piece by piece without building a joined string: for prefix
    // "slash" and name "comments" only the 14-character "slash:comments" passes.
    return name.size() == prefix_.size() + 1 + name_.size() &&
           name.substr(0, prefix_.size()) == prefix_ && name[prefix_.size()] == ':' &&
           name.substr(prefix_.size() + 1) == name_;
}

namespace feedfields {

namespace {

// Lists are searched in the order given and rules within each list in order; a node that is not an
// element matches nothing, since both comparisons return false for it.
template <class Rule> const Rule* FirstRuleNaming(TRuleLists<Rule> lists, const TBRXmlNode& node) {
    const TBRElementName name(node);
    for (std::span<const Rule> list : lists)
        for (const Rule& rule : list)
            if (rule.match == TNameMatch::Qualified ? name.IsQualified(rule.name)
                                                    : name.IsLocal(rule.name))
                return &rule;
    return nullptr;
}

} // namespace

bool MapChannelElement(TRuleLists<TChannelRule> lists, TBRFeed& feed, const TBRXmlNode& node) {
    const TChannelRule* rule = FirstRuleNaming(lists, node);
    if (rule == nullptr)
        return false;
    rule->action(feed, node);
    return true;
}

bool MapItemElement(TRuleLists<TItemRule> lists, TBRFeed& feed, const TBRXmlNode& node,
                    TBRFeedItem& item) {
    const TItemRule* rule = FirstRuleNaming(lists, node);
    if (rule == nullptr)
        return false;
    rule->action(feed, node, item);
    return true;
}

// The feed's author is set only while it is empty, so the first item author seen becomes the
// feed's and later ones never replace it.
void AssignItemAuthor(TBRFeed& feed, TBRFeedItem& item, std::string author) {
    item.author = std::move(author);
    if (feed.author.empty())
        feed.author = item.author;
}

void SetFeedImage(TBRFeed& feed, const TBRXmlNode& node) {
    TBRFeedParser::ParseImage(node, feed);
}

void SetFeedAuthorUnlessSet(TBRFeed& feed, const TBRXmlNode& node) {
    if (feed.author.empty())
        feed.author = node.Text();
}

void SetHomePageUnlessAtom(TBRFeed& feed, const TBRXmlNode& node) {
    if (!TBRFeedParser::IsAtomElement(node))
        feed.homePage = node.Text();
}

void SetItemAuthor(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    AssignItemAuthor(feed, item, node.Text());
}

void SetContent(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    TBRFeedParser::ParseContent(node, item);
}

// Skips whenever item.description is already non-empty, whatever filled it, so an earlier
// content:encoded is not overwritten.
void SetContentUnlessSet(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    if (item.description.empty())
        TBRFeedParser::ParseContent(node, item);
}

void SetPermalinkUnlessAtom(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    if (!TBRFeedParser::IsAtomElement(node))
        item.permalink = node.Text();
}

// Text that TextToInteger cannot read leaves commentCount unchanged; a readable value is narrowed
// to int by static_cast.
void SetCommentCount(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    long long count = 0;
    if (TBRFeedParser::TextToInteger(node.Text(), count))
        item.commentCount = static_cast<int>(count);
}

void AddItemEnclosure(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    TBRFeedParser::ParseEnclosure(node, item);
}

} // namespace feedfields

} // namespace brontle
