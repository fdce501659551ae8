#include "common/BRFeedDiscovery.h"

#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "common/PCRE.h"

#include <optional>

namespace brontle {

namespace {

const TRegexOptions kHtmlScan{TRegexOption::Caseless, TRegexOption::DotAll};

IRegexPtr Html(std::string_view pattern) {
    return RegexCreate(pattern, kHtmlScan);
}

// The patterns both link passes share.
struct LinkAttributes {
    IRegexPtr hrefQuoted = Html(R"(\s+href\s*=\s*('|")(.*?)\1)");
    IRegexPtr hrefBare = Html(R"(\s+href\s*=(\s*)(\S*))");
    IRegexPtr title = Html(R"(title\s*=\s*('|")(.*?)\1)");
    IRegexPtr relAlternate = Html(R"(\s+rel\s*=\s*(['"]?)alternate\1)");
};

const LinkAttributes& Attributes() {
    static const LinkAttributes attributes;
    return attributes;
}

std::string ReplaceAmpEntities(std::string text) {
    for (std::size_t at = text.find("&amp;"); at != std::string::npos;
         at = text.find("&amp;", at + 1))
        text.replace(at, 5, "&");
    return text;
}

// The reference as an absolute address one could subscribe to, or nothing: a page offers its
// feeds to the browser and the reader, so "javascript:", "file:", "data:" and other addresses
// that are no feed's are left out; "feed:" addresses become the web addresses they stand for.
// A local page (one read from a file) may name files beside it: those stay, as they are what a
// look at that page is for; a web page never reaches a local file.
std::optional<std::string> Resolve(std::string_view pageAddress, const std::string& reference) {
    std::string address;
    try {
        address = TBRUri(pageAddress, reference).FullUri(UriAll);
    } catch (const EUriError&) {
        return std::nullopt;
    }
    if (IsWebAddress(address))
        return address;
    if (StartsWithTextIgnoreCase(pageAddress, "file:") &&
        StartsWithTextIgnoreCase(address, "file:"))
        return address;
    try {
        address = SubscribableFeedAddress(address);
    } catch (const EFeedAddressError&) {
        return std::nullopt;
    }
    return IsWebAddress(address) ? std::optional(address) : std::nullopt;
}

void DiscoverLinks(std::string_view pageAddress, std::string_view markup,
                   std::vector<std::string>& list, const IRegex& link,
                   const std::vector<const IRegex*>& rels, const IRegex& type) {
    const LinkAttributes& patterns = Attributes();
    link.Matches(markup, [&](const IMatchPtr& match) {
        std::string attributes = match->Groups()->Items(1)->Value();
        bool relFits = false;
        for (const IRegex* rel : rels)
            if (rel->IsMatch(attributes)) {
                relFits = true;
                break;
            }
        if (!relFits || !type.IsMatch(attributes))
            return;
        IMatchPtr href = patterns.hrefQuoted->Match(attributes);
        if (!href->Success())
            href = patterns.hrefBare->Match(attributes);
        if (!href->Success())
            return;
        // Markup writes "&" in an attribute as "&amp;"; the address has the plain character.
        auto address = Resolve(pageAddress, ReplaceAmpEntities(href->Groups()->Items(2)->Value()));
        if (!address)
            return;
        std::string title = patterns.title->Match(attributes)->Groups()->Items(2)->Value();
        list.push_back(std::move(*address));
        list.push_back(std::move(title));
    });
}

// Advances over one UTF-8 character.
std::size_t NextCharacter(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

} // namespace

void DiscoverRssLinks(std::string_view pageAddress, std::string_view markup,
                      std::vector<std::string>& list) {
    static const IRegexPtr link = Html(R"(<\s*link(\s+[^>]*?rss\+xml[^>]*?)/?>)");
    static const IRegexPtr type = Html(R"(\s+type\s*=\s*(['"]?)application/rss\+xml\1)");
    DiscoverLinks(pageAddress, markup, list, *link, {Attributes().relAlternate.get()}, *type);
}

void DiscoverAtomLinks(std::string_view pageAddress, std::string_view markup,
                       std::vector<std::string>& list) {
    static const IRegexPtr link = Html(R"(<\s*link(\s+[^>]*?atom\+xml[^>]*?)/?>)");
    static const IRegexPtr relServiceFeed = Html(R"(\s+rel\s*=\s*(['"]?)service\.feed\1)");
    static const IRegexPtr type = Html(R"(\s+type\s*=\s*(['"]?)application/atom\+xml\1)");
    DiscoverLinks(pageAddress, markup, list, *link,
                  {Attributes().relAlternate.get(), relServiceFeed.get()}, *type);
}

void DiscoverJsonFeedLinks(std::string_view pageAddress, std::string_view markup,
                           std::vector<std::string>& list) {
    static const IRegexPtr link = Html(R"(<\s*link(\s+[^>]*?json[^>]*?)/?>)");
    static const IRegexPtr feedType = Html(R"(\s+type\s*=\s*(['"]?)application/feed\+json\1)");
    static const IRegexPtr plainType = Html(R"(\s+type\s*=\s*(['"]?)application/json\1)");
    static const IRegexPtr feedAddress = Html(R"(feed|\.json(?:[?#]|$))");
    DiscoverLinks(pageAddress, markup, list, *link, {Attributes().relAlternate.get()}, *feedType);
    std::vector<std::string> plain;
    DiscoverLinks(pageAddress, markup, plain, *link, {Attributes().relAlternate.get()}, *plainType);
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2)
        if (feedAddress->IsMatch(plain[i])) {
            list.push_back(std::move(plain[i]));
            list.push_back(std::move(plain[i + 1]));
        }
}

void DiscoverAnchorLinks(std::string_view pageAddress, std::string_view markup,
                         std::vector<std::string>& list) {
    // The anchor pattern is
    //     <a[^>]*?href\s*=\s*(['"]?)([^>]*?)\1[^>]*>(.*?)</a\s*>
    // matched globally. It runs here in its two halves, the opening tag and the closing tag,
    // with the same results: no part of the opening tag can pass a ">", so the tag ends at the
    // first ">" after "<a", and the content runs to the first "</a>" after that. Matched whole,
    // the pattern backtracks through every later "<a" once a closing tag is missing or a tag
    // is left open, which takes minutes on a hostile page of a few hundred kilobytes.
    static const IRegexPtr tagStart = Html("<a");
    static const IRegexPtr openingTag = Html(R"(<a[^>]*?href\s*=\s*(['"]?)([^>]*?)\1[^>]*>)");
    static const IRegexPtr closingTag = Html(R"(</a\s*>)");
    // The words are patterns: "backend.php" takes any character for its ".".
    static const IRegexPtr rssText = Html("rss");
    static const IRegexPtr rssTarget = Html("rss|backend.php|xml|rdf");
    static const IRegexPtr atomText = Html("atom");
    static const IRegexPtr atomTarget = Html("atom|xml");
    static const IRegexPtr xmlText = Html("xml|syndicate");
    static const IRegexPtr anyTarget = Html("rss|atom|backend.php|xml|rdf");

    auto subject = std::make_shared<const std::string>(markup);
    TRegexOffset position = 0;
    for (;;) {
        IMatchPtr start = tagStart->Match(subject, position);
        if (!start->Success())
            return;
        auto tagEnd = subject->find('>', static_cast<std::size_t>(start->Index()));
        if (tagEnd == std::string::npos)
            return;
        // Only this one tag is matched; when it has no href, neither has any "<a" inside it.
        auto tag = std::make_shared<const std::string>(
            subject->substr(start->Index(), tagEnd + 1 - start->Index()));
        IMatchPtr opening = openingTag->Match(tag, 0, TRegexMatchOption::Anchored);
        if (!opening->Success()) {
            position = static_cast<TRegexOffset>(tagEnd + 1);
            continue;
        }
        TRegexOffset contentStart = static_cast<TRegexOffset>(tagEnd + 1);
        IMatchPtr closing = closingTag->Match(subject, contentStart);
        if (!closing->Success())
            return; // no later anchor can be closed either
        position = closing->Index() + closing->Length();

        std::string text = subject->substr(contentStart, closing->Index() - contentStart);
        std::string href = ReplaceAmpEntities(opening->Groups()->Items(2)->Value());
        if (text.empty() || href.empty())
            continue;
        auto address = Resolve(pageAddress, href);
        if (!address)
            continue;
        // Each test that passes lists the anchor again.
        const std::pair<const IRegex*, const IRegex*> tests[] = {
            {rssText.get(), rssTarget.get()},
            {atomText.get(), atomTarget.get()},
            {xmlText.get(), anyTarget.get()},
        };
        for (const auto& [textTest, targetTest] : tests)
            if (textTest->IsMatch(text) && targetTest->IsMatch(*address)) {
                list.push_back(*address);
                list.push_back("");
            }
    }
}

std::string FlattenXmlViewText(std::string_view innerText) {
    std::string text;
    text.reserve(innerText.size());
    for (char c : innerText)
        if (c != '\r')
            text += c;
    std::string flat;
    flat.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (i + 1 < text.size() && text[i + 1] == '-')
                ++i;
            continue;
        }
        flat += text[i];
    }
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0, end = flat.size();
    while (begin < end && blank(flat[begin]))
        ++begin;
    while (end > begin && blank(flat[end - 1]))
        --end;
    return flat.substr(begin, end - begin);
}

bool PageTextIsFeed(std::string_view innerText, const TFeedTextParser& parseAsFeed) {
    static const IRegexPtr declaredFeed = Html(R"(<\?xml.*?\?>.*<(feed|rss)\s+)");
    std::string text = FlattenXmlViewText(innerText);
    if (text.empty())
        return false;
    if (parseAsFeed && text.starts_with('{')) {
        // JSON has no line layout to take out, and a line feed inside it may matter.
        try {
            return parseAsFeed(std::string(innerText));
        } catch (const std::exception&) {
            return false;
        }
    }
    if (parseAsFeed && text.starts_with("<?xml version =")) {
        try {
            if (parseAsFeed(text))
                return true;
        } catch (const std::exception&) {
            // A text that does not parse is no feed; the pattern below may still say it is.
        }
    }
    try {
        return declaredFeed->IsMatch(text);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> DiscoverFeeds(std::string_view pageAddress, std::string_view markup,
                                       std::string_view innerText,
                                       const TFeedTextParser& parseAsFeed) {
    std::vector<std::string> list;
    // A pass that fails (a pattern giving up on hostile markup) keeps what it had found, and the
    // browser never sees the error.
    auto run = [&](auto pass) {
        try {
            pass(pageAddress, markup, list);
        } catch (const std::exception&) {
        }
    };
    run(DiscoverRssLinks);
    run(DiscoverAtomLinks);
    run(DiscoverJsonFeedLinks);
    if (list.empty())
        run(DiscoverAnchorLinks);
    if (list.empty() && !innerText.empty() && PageTextIsFeed(innerText, parseAsFeed)) {
        list.emplace_back(pageAddress);
        list.emplace_back();
    }
    return list;
}

void InsertPageAddress(std::vector<std::string>& list, std::string_view pageAddress) {
    if (!list.empty())
        list.insert(list.begin(), std::string(pageAddress));
}

std::string SubscribeMenuCaption(std::string_view address, std::string_view title, int k) {
    if (!title.empty())
        return std::string(title);
    auto slash = address.rfind('/');
    std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
    if (last.empty())
        return "Feed: " + std::to_string(k);
    std::size_t end = 0;
    for (int characters = 0; characters < 20 && end < last.size(); ++characters)
        end = NextCharacter(last, end);
    return "Feed: " + std::string(last.substr(0, end));
}

TSubscribeMenu BuildSubscribeMenu(const std::vector<std::string>& listWithPage) {
    TSubscribeMenu menu;
    const std::size_t count = listWithPage.size();
    if (count < 3)
        return menu;
    const std::string prefix = "Subscribe to feed: ";
    menu.enabled = true;
    menu.hint = prefix + listWithPage[1];
    const std::size_t n = count < 21 ? (count - 1) / 2 : 10;
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string& address = listWithPage[2 * k - 1];
        menu.entries.push_back(
            {"blbSubscribeDropdownItem" + std::to_string(k),
             SubscribeMenuCaption(address, listWithPage[2 * k], static_cast<int>(k)),
             prefix + address});
    }
    return menu;
}

std::string FeedAddressFromHint(std::string_view hint) {
    auto colon = hint.find(':');
    if (colon == std::string_view::npos || colon + 2 > hint.size())
        return {};
    return std::string(hint.substr(colon + 2));
}

} // namespace brontle
