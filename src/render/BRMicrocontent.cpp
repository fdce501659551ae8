#include "render/BRMicrocontent.h"

#include "common/BRIOUtils.h"
#include "common/BRStringUtils.h"
#include "common/PCRE.h"
#include "platform/BRPaths.h"
#include "render/BRContentSecurity.h"
#include "render/BRHtmlCleanup.h"
#include "render/BRNodeToHtml.h"
#include "render/BRXPathCache.h"
#include "render/BRXmlNodeExtras.h"
#include "retrieval/BRXmlUtils.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brontle {

namespace {

constexpr std::string_view kDefaultVariable = "defaultMicrocontent";

const IRegexPtr& PlaceholderPattern() {
    static const IRegexPtr pattern = RegexCreate(R"(\${(.*?)})", TRegexOption::Utf8);
    return pattern;
}

const IRegexPtr& AttributePairPattern() {
    static const IRegexPtr pattern = RegexCreate(R"(([^\s]+)\s*(.+))", TRegexOption::DotAll);
    return pattern;
}

const IRegexPtr& AttributeSeparatorPattern() {
    static const IRegexPtr pattern = RegexCreate(";");
    return pattern;
}

// A directive attribute of an element: its name as written (for removal) and its value.
struct TDirective {
    std::string name;
    std::string value;
};

std::optional<TDirective> FindDirective(const TBRXmlNode& element, std::string_view localName) {
    for (const TBRXmlNode& attr : element.Attributes()) {
        if (attr.LocalName() == localName && attr.NamespaceUri() == kTemplateNamespace)
            return TDirective{attr.Name(), attr.Value()};
    }
    return std::nullopt;
}

// Takes the directive off the element (rendering consumes what it has processed).
std::optional<TDirective> TakeDirective(TBRXmlNode& element, std::string_view localName) {
    std::optional<TDirective> directive = FindDirective(element, localName);
    if (directive)
        element.RemoveAttribute(directive->name);
    return directive;
}

struct TPathParts {
    std::string variable;
    std::string path;
};

TPathParts SplitPath(std::string_view text) {
    const size_t at = text.find("::");
    if (at == std::string_view::npos)
        return {std::string(kDefaultVariable), std::string(text)};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 2))};
}

TRemoteContent RemoteContentOf(const TMicrocontentOptions& options) {
    return options.blockRemoteContent ? TRemoteContent::Blocked : TRemoteContent::Allowed;
}

std::string ErrorPage(const std::string& message, const TMicrocontentOptions& options) {
    // The message may quote the template; as text it cannot become markup.
    return ContentSecurityMetaElement(options.scriptNonce, RemoteContentOf(options)) +
           XmlEncode(message);
}

} // namespace

// The state of one Render: the variables in scope and where the security policy goes.
class TTemplateRenderer {
public:
    using TScopeMap = std::unordered_map<std::string, const TMicrocontent*>;

    explicit TTemplateRenderer(TMicrocontent& page) : page_(page) {
        scope_[std::string(kDefaultVariable)] = &page;
    }

    std::string RenderPage(TBRXmlDocument& templateDocument) {
        std::string doctype;
        for (TBRXmlNode node = templateDocument.Document().FirstChild(); node;
             node = node.NextSibling()) {
            if (node.Type() == TBRXmlNodeType::DocumentType) {
                doctype = node.Xml() + "\r\n";
                break;
            }
        }
        TBRXmlNode root = templateDocument.DocumentElement();
        if (!root)
            return "";
        headForPolicy_ = HeadThatCanHoldPolicy(root);
        std::string body = RenderNode(root, page_);
        if (body.empty())
            return "";
        if (!policyWritten_)
            body = ContentSecurityMetaElement(page_.options_.scriptNonce,
                                              RemoteContentOf(page_.options_)) +
                   body;
        return doctype + body;
    }

private:
    // The template's head element when nothing the data influences can come before its start
    // tag in the output: the root is "html", and neither it nor its first child element, "head",
    // takes attribute values from the data. Otherwise the policy goes in front of everything.
    static TBRXmlNode HeadThatCanHoldPolicy(const TBRXmlNode& root) {
        if (!SameTextIgnoreCase(root.LocalName(), "html") || FindDirective(root, "attributes"))
            return {};
        TBRXmlNode head = root.FirstChildElement();
        if (!head || !SameTextIgnoreCase(head.LocalName(), "head") ||
            FindDirective(head, "attributes"))
            return {};
        return head;
    }

    // ---- Values ---------------------------------------------------------------------------

    // The value of one path, as text or as markup. Any failure is an empty value.
    std::string PathValue(std::string_view text, bool markup, const TScopeMap& scope) const {
        try {
            const TPathParts parts = SplitPath(text);
            const auto found = scope.find(parts.variable);
            if (found == scope.end())
                return "";
            if (parts.path == "1" || parts.path == "0")
                return "";
            const TBRXmlNode node = xpath_.SelectSingleNode(found->second->data_, parts.path);
            if (!node)
                return "";
            return markup ? NodeToHtml(node, true) : node.Text();
        } catch (const std::exception&) {
            return "";
        }
    }

    std::string Evaluate(std::string_view expression, bool markup, const TScopeMap& scope) const {
        if (expression.starts_with("not:"))
            return Evaluate(expression.substr(4), markup, scope).empty() ? "1" : "";
        const IRegexPtr& placeholder = PlaceholderPattern();
        if (placeholder->IsMatch(expression)) {
            return placeholder->Substitute(expression, [&](const IMatchPtr& m) {
                return PathValue(m->Groups()->Items(1)->Value(), markup, scope);
            });
        }
        return PathValue(expression, markup, scope);
    }

    std::string ReplaceOrContentValue(std::string_view value) const {
        std::string result;
        if (value.starts_with("structure"))
            result = Evaluate(value.substr(std::min<size_t>(10, value.size())), true, scope_);
        else
            result = Evaluate(value, false, scope_);
        if (page_.options_.removeUnsafeHtml)
            result = StripUnsafeHtml(result);
        return result;
    }

    // The renderers of the nodes a "repeat" walks over, or nothing when the selection fails or
    // is empty.
    std::optional<std::vector<std::unique_ptr<TMicrocontent>>> NodeList(std::string_view text) {
        try {
            const TPathParts parts = SplitPath(text);
            const auto found = scope_.find(parts.variable);
            if (found == scope_.end())
                return std::nullopt;
            const TBRXmlNodeList nodes = xpath_.SelectNodes(found->second->data_, parts.path);
            if (nodes.empty())
                return std::nullopt;
            std::vector<std::unique_ptr<TMicrocontent>> list;
            list.reserve(nodes.size());
            for (const TBRXmlNode& node : nodes) {
                TBRXmlDocument document = TBRXmlDocument::FromNode(node);
                document.StripRootPrefix();
                list.push_back(
                    std::make_unique<TMicrocontent>(std::move(document), page_.options_));
            }
            return list;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void ApplyAttributes(TBRXmlNode& element, std::string value) const {
        static constexpr std::string_view kMarker = "@@$$@@";
        ReplaceAll(value, ";;", kMarker);
        const IRegexStringListPtr parts = AttributeSeparatorPattern()->Split(value);
        for (int i = 0; i < parts->Count(); ++i) {
            std::string part = parts->Items(i);
            ReplaceAll(part, kMarker, ";");
            const IMatchPtr m = AttributePairPattern()->Match(part);
            if (!m->Success())
                continue;
            const std::string name = m->Groups()->Items(1)->Value();
            const std::string expression = m->Groups()->Items(2)->Value();
            std::string result = Evaluate(expression, false, scope_);
            if (result.empty())
                result = expression;
            if (element.HasAttribute(name))
                SetAttribute(element, name, result);
        }
    }

    bool OmitTag(std::string_view value, const TMicrocontent& current) const {
        std::string result;
        if (value.starts_with("string:")) {
            result = value.substr(7);
            if (result == "0")
                result.clear();
        } else {
            // Inside a repeat the expression sees the repeated node as its default and nothing
            // of the enclosing repeats.
            const TScopeMap fresh{{std::string(kDefaultVariable), &current}};
            if (value.starts_with("structure"))
                result = Evaluate(value.substr(std::min<size_t>(10, value.size())), true, fresh);
            else
                result = Evaluate(value, false, fresh);
            if (result.empty() && value == "1")
                result = "1";
        }
        return !result.empty();
    }

    // ---- Nodes ----------------------------------------------------------------------------

    std::string RenderChildren(const TBRXmlNode& element, const TMicrocontent& current) {
        std::string out;
        for (TBRXmlNode child = element.FirstChild(); child; child = child.NextSibling())
            out += RenderNode(child, current);
        return out;
    }

    std::string RenderNode(TBRXmlNode node, const TMicrocontent& current) {
        if (node.Type() == TBRXmlNodeType::Document) {
            node = TBRXmlDocument::FromDocument(node).DocumentElement();
            if (!node)
                return "";
        }
        if (node.Type() != TBRXmlNodeType::Element)
            return node.Xml();
        return RenderElement(node, current);
    }

    std::string RenderElement(TBRXmlNode element, const TMicrocontent& current) {
        std::string accumulator;
        // Whether the element's own content or attributes may come from the data; a script
        // element for which this holds must not run.
        bool takesData = false;

        if (const auto condition = TakeDirective(element, "condition")) {
            if (Evaluate(condition->value, true, scope_).empty())
                return "";
        }

        if (const auto repeat = TakeDirective(element, "repeat");
            repeat && !repeat->value.empty()) {
            std::string variable;
            std::string path = repeat->value;
            if (const size_t blank = repeat->value.find(' '); blank != std::string::npos) {
                variable = repeat->value.substr(0, blank);
                path = repeat->value.substr(blank + 1);
            }
            auto renderers = NodeList(path);
            if (!renderers)
                return "";
            const auto previous = scope_.find(variable);
            const std::optional<const TMicrocontent*> shadowed =
                previous == scope_.end() ? std::nullopt
                                         : std::optional<const TMicrocontent*>(previous->second);
            for (const auto& renderer : *renderers) {
                scope_[variable] = renderer.get();
                for (TBRXmlNode child = element.FirstChild(); child; child = child.NextSibling())
                    accumulator += RenderNode(CopyForRendering(child), *renderer);
                // A repeat nested in this one may have taken the name over.
                scope_.erase(variable);
            }
            if (shadowed)
                scope_[variable] = *shadowed;
        }

        if (const auto replace = FindDirective(element, "replace"))
            return ReplaceOrContentValue(replace->value);

        if (const auto content = TakeDirective(element, "content")) {
            takesData = true;
            accumulator += ReplaceOrContentValue(content->value);
        }

        if (const auto attributes = TakeDirective(element, "attributes")) {
            takesData = true;
            ApplyAttributes(element, attributes->value);
        }

        if (const auto omit = TakeDirective(element, "omit-tag")) {
            if (OmitTag(omit->value, current))
                return accumulator.empty() ? RenderChildren(element, current) : accumulator;
        }

        std::string out = StartTag(element, takesData);
        out += accumulator.empty() ? RenderChildren(element, current) : accumulator;
        out += "</";
        out += element.Name();
        out += '>';
        return out;
    }

    std::string StartTag(const TBRXmlNode& element, bool takesData) {
        const bool isScript = SameTextIgnoreCase(element.LocalName(), "script");
        std::string out = "<" + element.Name();
        const auto added = addedDeclarations_.find(element.Raw());
        for (const auto& [name, value] : NamespaceDeclarations(element)) {
            if (added != addedDeclarations_.end() &&
                std::find(added->second.begin(), added->second.end(), name) != added->second.end())
                continue;
            out += ' ' + name + "=\"" + value + '"';
        }
        for (const TBRXmlNode& attr : element.Attributes()) {
            // Only the renderer hands out nonces.
            if (isScript && SameTextIgnoreCase(attr.Name(), "nonce"))
                continue;
            out += ' ' + attr.Name() + "=\"" + attr.Value() + '"';
        }
        if (isScript && !takesData && !HasElementChild(element))
            out += " nonce=\"" + page_.options_.scriptNonce + '"';
        out += '>';
        if (!policyWritten_ && headForPolicy_ && element == headForPolicy_) {
            out += ContentSecurityMetaElement(page_.options_.scriptNonce,
                                              RemoteContentOf(page_.options_));
            policyWritten_ = true;
        }
        return out;
    }

    // A deep copy of a template node. A detached copy declares the namespaces it uses that
    // were declared further up in the template; those declarations are not the template's
    // markup and are left out when the copy is written.
    TBRXmlNode CopyForRendering(const TBRXmlNode& original) {
        TBRXmlNode copy = original.CloneNode(true);
        if (copy.IsElement()) {
            const auto own = NamespaceDeclarations(original);
            std::vector<std::string> added;
            for (const auto& declaration : NamespaceDeclarations(copy))
                if (std::find(own.begin(), own.end(), declaration) == own.end())
                    added.push_back(declaration.first);
            if (!added.empty())
                addedDeclarations_[copy.Raw()] = std::move(added);
        }
        return copy;
    }

    static bool HasElementChild(const TBRXmlNode& element) {
        return static_cast<bool>(element.FirstChildElement());
    }

    TMicrocontent& page_;
    TScopeMap scope_;
    // Every item and comment a repeat walks over asks the same paths.
    mutable TBRXPathCache xpath_;
    std::unordered_map<const _xmlNode*, std::vector<std::string>> addedDeclarations_;
    TBRXmlNode headForPolicy_;
    bool policyWritten_ = false;
};

std::string TemplateFileName(int kind) {
    switch (kind) {
    case PageKindFeed:
        return "feed.html";
    case PageKindItem:
        return "item.html";
    default:
        return "multifeed.html";
    }
}

TMicrocontent::TMicrocontent(TBRXmlDocument dataDocument, TMicrocontentOptions options)
    : data_(std::move(dataDocument)), options_(std::move(options)) {}

TMicrocontent::~TMicrocontent() = default;

void TMicrocontent::Render(const std::string& outputFile, int kind) {
    if (template_)
        return;
    template_ = std::make_unique<TBRXmlDocument>();
    if (options_.scriptNonce.empty())
        options_.scriptNonce = NewScriptNonce();
    std::string folder =
        options_.templateFolder.empty() ? GetTempFolder() : options_.templateFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';

    std::string page;
    try {
        *template_ = TBRXmlDocument::FromUri("file://" + folder + TemplateFileName(kind));
        if (!template_->ParseErrorText().empty())
            page = ErrorPage(template_->ParseErrorText(), options_);
        else
            page = TTemplateRenderer(*this).RenderPage(*template_);
    } catch (const std::exception& e) {
        page = ErrorPage(e.what(), options_);
    }
    if (!page.empty())
        WriteWideTextFile(outputFile, page);
}

} // namespace brontle
