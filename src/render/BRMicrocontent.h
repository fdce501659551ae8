#pragma once
// TMicrocontent: turns a page template of the current style and a data document describing the
// items to show into the HTML page the reading pane opens.
//
// A template is an XHTML page read as XML. Attributes in the template namespace (any prefix)
// are directives; their values name parts of the data document by XPath:
//
//   condition    EXPR                  keep the element only when the value (as markup) is not
//                                      empty
//   repeat       VAR PATH              render the element's children once per selected node,
//                                      with VAR bound to that node ("VAR::node/child" paths)
//   replace      [structure ]EXPR      the value instead of the whole element
//   content      [structure ]EXPR      the value instead of the element's children (when not
//                                      empty)
//   attributes   NAME EXPR;NAME EXPR   set existing attributes (";;" is a literal ";"); an empty
//                                      value sets the expression's own text
//   omit-tag     EXPR | string:TEXT    drop the element's own tags when the value is not empty
//
// EXPR is a path ("[VAR::]xpath", evaluated with the document node of VAR's data as context;
// VAR defaults to defaultMicrocontent, the page's data), a text with "${path}" placeholders, or
// "not:" followed by an expression ("1" when that is empty, else empty). The paths "1" and "0"
// are empty. Values are taken as text (the node's text content) or, with "structure", as markup
// (NodeToHtml of the node's content).
//
// The engine escapes what it writes, so that no template or style can forget it and no value of
// the data can end the place it is written into:
//   - every attribute value of a start tag (set by "attributes" or the template's own) is
//     escaped for attributes ("&", "<", ">", both quotes); a value of a markup field goes in as
//     its plain text;
//   - "replace" and "content" values are escaped as text, except the text of a markup field: a
//     data element with the attribute markup="html" (kMarkupAttribute), whose text the page
//     builder has made a self-contained HTML fragment, goes in as markup. "structure" writes an
//     element's children as tags and their text escaped, again except markup fields. The
//     template's own text around placeholders is the template's markup.
// With the RemoveUnsafeHtml setting, "replace" and "content" values then pass through
// StripUnsafeHtml.
//
// Every page starts its head with a Content-Security-Policy under which only the template's own
// script elements run: they get a nonce drawn for this render. A script element whose content or
// attributes come from the data ("content", "attributes", or element children) gets none, and
// neither does anything a value inserts.
#include "render/BRColorScheme.h"
#include "retrieval/BRXmlDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace brontle {

// The namespace of template directives. Styles must use exactly this value.
inline constexpr std::string_view kTemplateNamespace = "http://brontle-reader.org/ns/microcontent";

// The attribute, and its value, of a data element whose text is markup to insert as it is.
inline constexpr std::string_view kMarkupAttribute = "markup";
inline constexpr std::string_view kMarkupAttributeValue = "html";

// Page kinds. Any value other than Feed and Item renders the multi-feed template.
enum TBRPageKind : int {
    PageKindMultiFeed = 0,
    PageKindFeed = 1,
    PageKindItem = 2,
};

// "feed.html", "item.html" or, for any other kind, "multifeed.html".
std::string TemplateFileName(int kind);

struct TMicrocontentOptions {
    // The RemoveUnsafeHtml setting.
    bool removeUnsafeHtml = true;
    // Where the current style is unpacked; empty means the program's temporary folder.
    std::string templateFolder;
    // The scripts' nonce; empty means a fresh one is drawn for the render.
    std::string scriptNonce;
    // The BlockRemotePictures setting: the page's policy lets nothing load from the web.
    bool blockRemoteContent = false;
    // A marked page's root element carries the scheme, and the page links the scheme layer
    // right after its policy (BRColorScheme.h). The program's scheme unless set otherwise.
    TBRColorScheme colorScheme = PageColorScheme();
};

class TMicrocontent {
public:
    explicit TMicrocontent(TBRXmlDocument dataDocument, TMicrocontentOptions options = {});
    ~TMicrocontent();
    TMicrocontent(const TMicrocontent&) = delete;
    TMicrocontent& operator=(const TMicrocontent&) = delete;

    // Renders the template of the kind into outputFile, written as UTF-16LE with a byte-order
    // mark. A template that cannot be loaded, parsed or rendered gives a page holding only the
    // error text. An empty page (the root's condition is false) writes no file. Only the first
    // call on an instance does anything; later calls return at once. Raises EIOError when the
    // file cannot be written.
    void Render(const std::string& outputFile, int kind);

    const TBRXmlDocument& DataDocument() const { return data_; }
    // The nonce the page's own scripts carry; set by Render.
    const std::string& ScriptNonce() const { return options_.scriptNonce; }

private:
    friend class TTemplateRenderer;

    std::unique_ptr<TBRXmlDocument> template_;
    TBRXmlDocument data_;
    TMicrocontentOptions options_;
};

} // namespace brontle
