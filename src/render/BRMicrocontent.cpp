#include "render/BRMicrocontent.h"

#include "common/BREscape.h"
#include "common/BRIOUtils.h"
#include "common/BRStringUtils.h"
#include "common/PCRE.h"
#include "platform/BRPaths.h"
#include "render/BRContentSecurity.h"
#include "render/BRHtmlCleanup.h"
#include "render/BRNodeToHtml.h"
#include "render/BRXPathCache.h"
#include "render/BRXmlNodeExtras.h"
#include "retrieval/BRHtmlText.h"
#include "retrieval/BRXmlUtils.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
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

struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

struct TPathParts {
    std::string_view variable;
    std::string_view path;
};

TPathParts SplitPath(std::string_view text) {
    const size_t at = text.find("::");
    if (at == std::string_view::npos)
        return {kDefaultVariable, text};
    return {text.substr(0, at), text.substr(at + 2)};
}

TRemoteContent RemoteContentOf(const TMicrocontentOptions& options) {
    return options.blockRemoteContent ? TRemoteContent::Blocked : TRemoteContent::Allowed;
}

std::string ErrorPage(const std::string& message, const TMicrocontentOptions& options) {
    // The message may quote the template; as text it cannot become markup.
    return ContentSecurityMetaElement(options.scriptNonce, RemoteContentOf(options)) +
           XmlEncode(message);
}

// Text the XML writer would give back unchanged: printable ASCII without markup characters,
// tabs and line feeds. Template text between tags is almost always just that.
bool SerialisesAsItself(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&') || c == '\n' ||
               c == '\t';
    });
}

// The text content of a data node: a field element holds one text node, read in place.
std::string TextContent(const TBRXmlNode& node) {
    const xmlNode* raw = node.Raw();
    if (raw != nullptr && raw->type == XML_ELEMENT_NODE) {
        const xmlNode* child = raw->children;
        if (child == nullptr)
            return {};
        if (child->next == nullptr &&
            (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
            return child->content == nullptr ? std::string()
                                             : reinterpret_cast<const char*>(child->content);
    }
    return node.Text();
}

// Whether the data element says its text is markup (see kMarkupAttribute).
bool IsMarkupField(const xmlNode* node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (attribute->ns != nullptr ||
            reinterpret_cast<const char*>(attribute->name) != kMarkupAttribute)
            continue;
        const xmlNode* value = attribute->children;
        return value != nullptr && value->type == XML_TEXT_NODE && value->next == nullptr &&
               value->content != nullptr &&
               reinterpret_cast<const char*>(value->content) == kMarkupAttributeValue;
    }
    return false;
}

// A markup field, or a text node of one: its text goes into the page as markup.
bool IsMarkupText(const xmlNode* node) {
    if (node == nullptr)
        return false;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return IsMarkupField(node->parent);
    return IsMarkupField(node);
}

bool IsTextNode(const xmlNode* node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Whether the children of the element hold text outside markup fields that escaping changes.
bool HoldsTextToEscape(const xmlNode* element) {
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            if (!IsMarkupField(child) && HoldsTextToEscape(child))
                return true;
        } else if (IsTextNode(child)) {
            if (child->content != nullptr &&
                std::strpbrk(reinterpret_cast<const char*>(child->content), "&<>") != nullptr)
                return true;
        } else if (child->type == XML_ENTITY_REF_NODE) {
            return true;
        }
    }
    return false;
}

// Escapes the text of the element's children, in place, except inside markup fields.
void EscapeTextNodes(xmlNode* element) {
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            if (!IsMarkupField(child))
                EscapeTextNodes(child);
        } else if (IsTextNode(child) && child->content != nullptr) {
            const std::string escaped = EscapeText(reinterpret_cast<const char*>(child->content));
            xmlNodeSetContent(child, reinterpret_cast<const xmlChar*>(escaped.c_str()));
        }
    }
}

// A value taken with "structure": the node's children as tags, with the text of every field that
// is not markup escaped.
std::string StructureMarkup(const TBRXmlNode& node) {
    xmlNode* raw = node.Raw();
    if (raw->type != XML_ELEMENT_NODE)
        return IsMarkupText(raw) ? NodeToHtml(node, true) : EscapeText(NodeToHtml(node, true));
    if (IsMarkupField(raw) || !HoldsTextToEscape(raw))
        return NodeToHtml(node, true);
    const TBRXmlDocument copy = TBRXmlDocument::FromNode(node);
    const TBRXmlNode root = copy.DocumentElement();
    EscapeTextNodes(root.Raw());
    return NodeToHtml(root, true);
}

// What a value is evaluated for: only whether it is empty (conditions, omit-tag), the page's
// markup (replace, content), or an attribute's text, escaped when the start tag is written.
enum class TValueUse { Test, Page, Attribute };

// What rendering needs of one template element. The template is never changed while it is
// rendered, and an element inside a repeat is rendered once per node, so this is read once per
// render: the directives (the first attribute of each kind counts), the namespace declarations
// and the attributes its start tag shows, which are all but the directives rendering uses up.
struct TElementPlan {
    struct TShownAttribute {
        const xmlAttr* raw;
        std::string name;
        std::string value;
    };

    std::string name;
    bool isScript = false;
    bool hasElementChild = false;
    std::optional<std::string> condition;
    std::optional<std::string> repeat;
    std::optional<std::string> replace;
    std::optional<std::string> content;
    std::optional<std::string> attributes;
    // The attributes directive read into (name, expression) settings.
    std::vector<std::pair<std::string, std::string>> settings;
    std::optional<std::string> omitTag;
    // The omit-tag attribute itself: an "attributes" directive may still set it.
    const xmlAttr* omitTagAttribute = nullptr;
    std::string omitTagName;
    std::string declarations; // ` name="value"` for each
    std::vector<TShownAttribute> shown;
};

// "name expression; name expression", with ";;" for a ";" of an expression.
std::vector<std::pair<std::string, std::string>> AttributeSettings(std::string value) {
    static constexpr std::string_view kMarker = "@@$$@@";
    std::vector<std::pair<std::string, std::string>> settings;
    ReplaceAll(value, ";;", kMarker);
    const IRegexStringListPtr parts = AttributeSeparatorPattern()->Split(value);
    for (int i = 0; i < parts->Count(); ++i) {
        std::string part = parts->Items(i);
        ReplaceAll(part, kMarker, ";");
        const IMatchPtr m = AttributePairPattern()->Match(part);
        if (m->Success())
            settings.emplace_back(m->Groups()->Items(1)->Value(), m->Groups()->Items(2)->Value());
    }
    return settings;
}

TElementPlan PlanElement(const TBRXmlNode& element) {
    TElementPlan plan;
    plan.name = element.Name();
    plan.isScript = SameTextIgnoreCase(element.LocalName(), "script");
    plan.hasElementChild = static_cast<bool>(element.FirstChildElement());
    for (const auto& [name, value] : NamespaceDeclarations(element))
        plan.declarations += ' ' + name + "=\"" + EscapeAttribute(value) + '"';
    for (const TBRXmlNode& attr : element.Attributes()) {
        const auto* raw = reinterpret_cast<const xmlAttr*>(attr.Raw());
        bool usedUp = false;
        if (attr.NamespaceUri() == kTemplateNamespace) {
            const std::string local = attr.LocalName();
            const auto take = [&](std::optional<std::string>& slot, bool usesUp) {
                if (slot)
                    return false;
                slot = attr.Value();
                usedUp = usesUp;
                return true;
            };
            if (local == "condition")
                take(plan.condition, true);
            else if (local == "repeat")
                take(plan.repeat, true);
            else if (local == "replace")
                take(plan.replace, false);
            else if (local == "content")
                take(plan.content, true);
            else if (local == "attributes")
                take(plan.attributes, true);
            else if (local == "omit-tag" && take(plan.omitTag, true)) {
                plan.omitTagAttribute = raw;
                plan.omitTagName = attr.Name();
            }
        }
        if (!usedUp)
            plan.shown.push_back({raw, attr.Name(), attr.Value()});
    }
    if (plan.attributes)
        plan.settings = AttributeSettings(*plan.attributes);
    return plan;
}

// Attribute values an "attributes" directive set for one rendering of an element.
using TAttributeValues = std::vector<std::pair<const xmlAttr*, std::string>>;

const std::string* SetValue(const TAttributeValues& values, const xmlAttr* attribute) {
    for (const auto& [raw, value] : values)
        if (raw == attribute)
            return &value;
    return nullptr;
}

// The data a variable names: the page's document, or one node a repeat walks over. A repeated
// node stands for a document of its own whose root element it is; paths of plain child steps
// are followed in the page's tree itself, and the node is copied into a document only when
// another path asks for it. Only an element that would come out of the copy the same is left
// uncopied: no namespace or prefix, in a document without a DTD (an entity reference in a copy
// would no longer find its declaration).
class TDataScope {
public:
    explicit TDataScope(const TBRXmlDocument& document) : document_(&document) {}
    // Raises what copying the node raises when it is copied at once.
    explicit TDataScope(TBRXmlNode node) : node_(std::move(node)) {
        if (!CanFollowInPlace())
            Document();
    }

    // Raises EXmlError as TBRXPathCache::SelectNodes does.
    TBRXmlNodeList SelectNodes(TBRXPathCache& xpath, std::string_view path) const {
        if (document_ == nullptr && CanFollowInPlace())
            if (std::optional<TBRXmlNodeList> nodes = xpath.SelectChildSteps(node_, path))
                return std::move(*nodes);
        return xpath.SelectNodes(Document(), path);
    }

    TBRXmlNode SelectSingleNode(TBRXPathCache& xpath, std::string_view path) const {
        if (document_ != nullptr)
            return xpath.SelectSingleNode(*document_, path);
        try {
            if (CanFollowInPlace())
                if (std::optional<TBRXmlNode> node = xpath.SelectFirstChildStep(node_, path))
                    return *node;
            TBRXmlNodeList nodes = SelectNodes(xpath, path);
            return nodes.empty() ? TBRXmlNode() : nodes.front();
        } catch (const std::exception&) {
            return {};
        }
    }

private:
    bool CanFollowInPlace() const {
        const xmlNode* raw = node_.Raw();
        return raw != nullptr && raw->type == XML_ELEMENT_NODE && raw->ns == nullptr &&
               xmlStrchr(raw->name, ':') == nullptr && raw->doc != nullptr &&
               raw->doc->intSubset == nullptr && raw->doc->extSubset == nullptr;
    }

    const TBRXmlDocument& Document() const {
        if (document_ != nullptr)
            return *document_;
        if (!copy_) {
            auto copy = std::make_unique<TBRXmlDocument>(TBRXmlDocument::FromNode(node_));
            copy->StripRootPrefix();
            copy_ = std::move(copy);
        }
        return *copy_;
    }

    const TBRXmlDocument* document_ = nullptr;
    TBRXmlNode node_;
    mutable std::unique_ptr<TBRXmlDocument> copy_;
};

} // namespace

// The state of one Render: the variables in scope and where the security policy goes.
class TTemplateRenderer {
public:
    using TScopeMap =
        std::unordered_map<std::string, const TDataScope*, TNameHash, std::equal_to<>>;

    explicit TTemplateRenderer(TMicrocontent& page) : page_(page), pageData_(page.data_) {
        scope_[std::string(kDefaultVariable)] = &pageData_;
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
        templateState_ = root.State();
        rootElement_ = root.Raw();
        headForPolicy_ = HeadThatCanHoldPolicy(root).Raw();
        std::string body;
        RenderNode(root.Raw(), pageData_, body);
        if (body.empty())
            return "";
        if (!policyWritten_)
            body = PolicyAndSchemeLayer() + body;
        return doctype + body;
    }

private:
    // The policy, then the link to the scheme layer of a marked page. The layer is the style
    // folder's own file, which the policy lets load like the style's sheet.
    std::string PolicyAndSchemeLayer() const {
        std::string elements =
            ContentSecurityMetaElement(page_.options_.scriptNonce, RemoteContentOf(page_.options_));
        if (!ColorSchemeName(page_.options_.colorScheme).empty())
            elements += "<link rel=\"stylesheet\" href=\"" + std::string(kSchemeSheet) + "\">";
        return elements;
    }

    // The root element of a marked page says its scheme; the program's mark stands in for any
    // the template gave.
    bool MarksScheme(const xmlNode* element) const {
        return element == rootElement_ && repeatDepth_ == 0 &&
               !ColorSchemeName(page_.options_.colorScheme).empty();
    }

    // The template's head element when nothing the data influences can come before its start
    // tag in the output: the root is "html", and neither it nor its first child element, "head",
    // takes attribute values from the data. Otherwise the policy goes in front of everything.
    static TBRXmlNode HeadThatCanHoldPolicy(const TBRXmlNode& root) {
        if (!SameTextIgnoreCase(root.LocalName(), "html") || PlanElement(root).attributes)
            return {};
        TBRXmlNode head = root.FirstChildElement();
        if (!head || !SameTextIgnoreCase(head.LocalName(), "head") || PlanElement(head).attributes)
            return {};
        return head;
    }

    const TElementPlan& Plan(xmlNode* element) {
        auto found = plans_.find(element);
        if (found == plans_.end())
            found = plans_.emplace(element, PlanElement(TBRXmlNode(element, templateState_))).first;
        return found->second;
    }

    // ---- Values ---------------------------------------------------------------------------

    // The node a path selects, or none.
    TBRXmlNode PathNode(std::string_view text, const TScopeMap& scope) const {
        const TPathParts parts = SplitPath(text);
        const auto found = scope.find(parts.variable);
        if (found == scope.end())
            return {};
        if (parts.path == "1" || parts.path == "0")
            return {};
        return found->second->SelectSingleNode(xpath_, parts.path);
    }

    // The value of one path, as text or as markup, made ready for its use. Any failure is an
    // empty value.
    std::string PathValue(std::string_view text, bool markup, TValueUse use,
                          const TScopeMap& scope) const {
        try {
            const TBRXmlNode node = PathNode(text, scope);
            if (!node)
                return "";
            switch (use) {
            case TValueUse::Test:
                return markup ? NodeToHtml(node, true) : TextContent(node);
            case TValueUse::Page:
                if (markup)
                    return StructureMarkup(node);
                return IsMarkupText(node.Raw()) ? TextContent(node) : EscapeText(TextContent(node));
            case TValueUse::Attribute:
                return IsMarkupText(node.Raw()) ? HtmlToPlainText(TextContent(node))
                                                : TextContent(node);
            }
            return "";
        } catch (const std::exception&) {
            return "";
        }
    }

    static bool HasPlaceholder(std::string_view expression) {
        return expression.find("${") != std::string_view::npos &&
               PlaceholderPattern()->IsMatch(expression);
    }

    std::string Evaluate(std::string_view expression, bool markup, TValueUse use,
                         const TScopeMap& scope) const {
        if (expression.starts_with("not:"))
            return Evaluate(expression.substr(4), markup, TValueUse::Test, scope).empty() ? "1"
                                                                                          : "";
        if (HasPlaceholder(expression)) {
            return PlaceholderPattern()->Substitute(expression, [&](const IMatchPtr& m) {
                return PathValue(m->Groups()->Items(1)->Value(), markup, use, scope);
            });
        }
        return PathValue(expression, markup, use, scope);
    }

    // Whether a condition's value (as markup) is empty. An element with a child element or
    // some text has markup without writing it out.
    bool IsEmptyMarkupValue(std::string_view expression) const {
        if (expression.starts_with("not:"))
            return !IsEmptyMarkupValue(expression.substr(4));
        if (HasPlaceholder(expression))
            return Evaluate(expression, true, TValueUse::Test, scope_).empty();
        try {
            const TBRXmlNode node = PathNode(expression, scope_);
            if (!node)
                return true;
            if (const xmlNode* raw = node.Raw(); raw->type == XML_ELEMENT_NODE) {
                for (const xmlNode* child = raw->children; child; child = child->next)
                    if (child->type == XML_ELEMENT_NODE ||
                        (child->type == XML_TEXT_NODE && child->content && *child->content))
                        return false;
            }
            return NodeToHtml(node, true).empty();
        } catch (const std::exception&) {
            return true;
        }
    }

    std::string ReplaceOrContentValue(std::string_view value) const {
        std::string result;
        if (value.starts_with("structure"))
            result = Evaluate(value.substr(std::min<size_t>(10, value.size())), true,
                              TValueUse::Page, scope_);
        else
            result = Evaluate(value, false, TValueUse::Page, scope_);
        if (page_.options_.removeUnsafeHtml)
            StripUnsafeHtmlFrom(result);
        return result;
    }

    // The data of the nodes a "repeat" walks over, or nothing when the selection fails or is
    // empty.
    std::optional<std::vector<TDataScope>> NodeList(std::string_view text) {
        try {
            const TPathParts parts = SplitPath(text);
            const auto found = scope_.find(parts.variable);
            if (found == scope_.end())
                return std::nullopt;
            const TBRXmlNodeList nodes = found->second->SelectNodes(xpath_, parts.path);
            if (nodes.empty())
                return std::nullopt;
            std::vector<TDataScope> list;
            list.reserve(nodes.size());
            for (const TBRXmlNode& node : nodes)
                list.emplace_back(node);
            return list;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The values an "attributes" directive gives the element's attributes: only attributes
    // the element has (the directives used up before this one no longer count), the last
    // value for a name winning.
    TAttributeValues AttributeValues(const TElementPlan& plan) const {
        TAttributeValues values;
        for (const auto& [name, expression] : plan.settings) {
            std::string result = Evaluate(expression, false, TValueUse::Attribute, scope_);
            if (result.empty())
                result = expression;
            const xmlAttr* target = nullptr;
            for (const auto& shown : plan.shown)
                if (shown.name == name) {
                    target = shown.raw;
                    break;
                }
            if (target == nullptr && plan.omitTagAttribute && plan.omitTagName == name)
                target = plan.omitTagAttribute;
            if (target == nullptr)
                continue;
            const auto set = std::find_if(values.begin(), values.end(),
                                          [&](const auto& entry) { return entry.first == target; });
            if (set != values.end())
                set->second = std::move(result);
            else
                values.emplace_back(target, std::move(result));
        }
        return values;
    }

    bool OmitTag(std::string_view value, const TDataScope& current) const {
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
                result = Evaluate(value.substr(std::min<size_t>(10, value.size())), true,
                                  TValueUse::Test, fresh);
            else
                result = Evaluate(value, false, TValueUse::Test, fresh);
            if (result.empty() && value == "1")
                result = "1";
        }
        return !result.empty();
    }

    // ---- Nodes ----------------------------------------------------------------------------

    void RenderChildren(xmlNode* element, const TDataScope& current, std::string& out) {
        for (xmlNode* child = element->children; child; child = child->next)
            RenderNode(child, current, out);
    }

    void RenderNode(xmlNode* node, const TDataScope& current, std::string& out) {
        if (node->type == XML_ELEMENT_NODE) {
            RenderElement(node, current, out);
            return;
        }
        if (node->type == XML_TEXT_NODE && node->content != nullptr &&
            SerialisesAsItself(reinterpret_cast<const char*>(node->content))) {
            out += reinterpret_cast<const char*>(node->content);
            return;
        }
        const TBRXmlNode wrapped(node, templateState_);
        if (wrapped.Type() == TBRXmlNodeType::Document) {
            TBRXmlNode root = TBRXmlDocument::FromDocument(wrapped).DocumentElement();
            if (root)
                RenderNode(root.Raw(), current, out);
            return;
        }
        out += wrapped.Xml();
    }

    void RenderElement(xmlNode* element, const TDataScope& current, std::string& out) {
        const TElementPlan& plan = Plan(element);
        std::string accumulator;
        // Whether the element's own content or attributes may come from the data; a script
        // element for which this holds must not run.
        bool takesData = false;

        if (plan.condition && IsEmptyMarkupValue(*plan.condition))
            return;

        if (plan.repeat && !plan.repeat->empty()) {
            std::string variable;
            std::string_view path = *plan.repeat;
            if (const size_t blank = plan.repeat->find(' '); blank != std::string::npos) {
                variable = plan.repeat->substr(0, blank);
                path = path.substr(blank + 1);
            }
            auto repeated = NodeList(path);
            if (!repeated)
                return;
            const auto previous = scope_.find(variable);
            const std::optional<const TDataScope*> shadowed =
                previous == scope_.end() ? std::nullopt
                                         : std::optional<const TDataScope*>(previous->second);
            ++repeatDepth_;
            for (const TDataScope& data : *repeated) {
                // A repeat nested in this one may have taken the name over and dropped it.
                scope_[variable] = &data;
                for (xmlNode* child = element->children; child; child = child->next)
                    RenderNode(child, data, accumulator);
            }
            scope_.erase(variable);
            --repeatDepth_;
            if (shadowed)
                scope_[variable] = *shadowed;
        }

        if (plan.replace) {
            out += ReplaceOrContentValue(*plan.replace);
            return;
        }

        if (plan.content) {
            takesData = true;
            accumulator += ReplaceOrContentValue(*plan.content);
        }

        TAttributeValues values;
        if (plan.attributes) {
            takesData = true;
            values = AttributeValues(plan);
        }

        if (plan.omitTag) {
            const std::string* set = SetValue(values, plan.omitTagAttribute);
            if (OmitTag(set ? *set : *plan.omitTag, current)) {
                AppendContent(element, current, accumulator, out);
                return;
            }
        }

        StartTag(element, plan, values, takesData, out);
        AppendContent(element, current, accumulator, out);
        out += "</";
        out += plan.name;
        out += '>';
    }

    // What the repeat and the content directive made, or else the children.
    void AppendContent(xmlNode* element, const TDataScope& current, std::string& accumulator,
                       std::string& out) {
        if (!accumulator.empty())
            out += accumulator;
        else
            RenderChildren(element, current, out);
    }

    void StartTag(const xmlNode* element, const TElementPlan& plan, const TAttributeValues& values,
                  bool takesData, std::string& out) {
        out += '<';
        out += plan.name;
        out += plan.declarations;
        const bool marksScheme = MarksScheme(element);
        if (marksScheme) {
            out += ' ';
            out += kColorSchemeAttribute;
            out += "=\"";
            out += ColorSchemeName(page_.options_.colorScheme);
            out += '"';
        }
        for (const auto& attribute : plan.shown) {
            // Only the renderer hands out nonces.
            if (plan.isScript && SameTextIgnoreCase(attribute.name, "nonce"))
                continue;
            if (marksScheme && SameTextIgnoreCase(attribute.name, kColorSchemeAttribute))
                continue;
            const std::string* set = SetValue(values, attribute.raw);
            out += ' ';
            out += attribute.name;
            out += "=\"";
            // Whatever the value holds, it ends at this quote and nowhere before.
            AppendEscapedAttribute(out, set ? *set : attribute.value);
            out += '"';
        }
        if (plan.isScript && !takesData && !plan.hasElementChild)
            out += " nonce=\"" + page_.options_.scriptNonce + '"';
        out += '>';
        // Inside a repeat the head is rendered once per node; the policy would then follow
        // data, so it goes in front of the page instead.
        if (!policyWritten_ && repeatDepth_ == 0 && headForPolicy_ != nullptr &&
            element == headForPolicy_) {
            out += PolicyAndSchemeLayer();
            policyWritten_ = true;
        }
    }

    TMicrocontent& page_;
    TDataScope pageData_;
    TScopeMap scope_;
    // Every item and comment a repeat walks over asks the same paths.
    mutable TBRXPathCache xpath_;
    std::shared_ptr<detail::XmlDocState> templateState_;
    std::unordered_map<const xmlNode*, TElementPlan> plans_;
    const xmlNode* rootElement_ = nullptr;
    const xmlNode* headForPolicy_ = nullptr;
    int repeatDepth_ = 0;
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
