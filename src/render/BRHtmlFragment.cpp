#include "render/BRHtmlFragment.h"

#include "render/BRHtmlFragmentLexer.h"
#include "render/BRHtmlFragmentWriter.h"
#include "retrieval/BRXmlForgiving.h"
#include "retrieval/BRXmlUtils.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <memory>

namespace brontle {

namespace {

struct TFreeDocument {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Printable ASCII with tabs and line breaks needs no repair; most item text is just that.
bool IsPlainXmlText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x80) || c == '\t' || c == '\n' || c == '\r';
    });
}

// Told an encoding, the parser copies the text through a converter; ASCII reads the same in
// any of the encodings it would assume.
bool IsAscii(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

std::string ValidXmlText(std::string_view text) {
    return IsPlainXmlText(text) ? std::string(text) : SanitizeXmlUtf8(text);
}

// A charset a meta element of the text names is ignored: the text is UTF-8 by now.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                              HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD | HTML_PARSE_NOIMPLIED |
                              HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;

} // namespace

void TBRHtmlFragmentCleaner::TFreeParser::operator()(_xmlParserCtxt* parser) const noexcept {
    htmlFreeParserCtxt(parser);
}

TBRHtmlFragmentCleaner::TBRHtmlFragmentCleaner() {
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
}

TBRHtmlFragmentCleaner::~TBRHtmlFragmentCleaner() = default;

std::string TBRHtmlFragmentCleaner::WellFormed(std::string_view html) {
    const std::string text = ValidXmlText(html.substr(0, kMaxHtmlFragmentBytes));
    // Most titles and authors hold no markup at all.
    if (text.find_first_of("<&") == std::string::npos)
        return XmlEscaped(text, kXmlEscapeText | xeQuote);

    // A body element around the fragment gives the parser the context an item's element gives
    // it in a page; the lexer has taken out any html, head and body tags of the text itself.
    std::string document = "<html><body>";
    document += PlainHtmlTokens(text, kMaxHtmlFragmentAttributes);
    if (!parser_)
        parser_.reset(htmlNewParserCtxt());
    if (!parser_)
        return {};
    const std::unique_ptr<xmlDoc, TFreeDocument> parsed(
        htmlCtxtReadMemory(parser_.get(), document.data(), static_cast<int>(document.size()),
                           nullptr, IsAscii(document) ? nullptr : "UTF-8", kParseOptions));
    if (!parsed)
        return {};
    // The parser turns numeric references into any character, control characters included.
    std::string markup =
        SelfContainedMarkup(parsed->children, {kMaxHtmlFragmentAttributes, kMaxHtmlFragmentDepth});
    return IsPlainXmlText(markup) ? markup : SanitizeXmlUtf8(markup);
}

std::string WellFormedHtmlFragment(std::string_view html) {
    return TBRHtmlFragmentCleaner().WellFormed(html);
}

} // namespace brontle
