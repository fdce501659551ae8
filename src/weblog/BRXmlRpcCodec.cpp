#include "weblog/BRXmlRpcCodec.h"

#include "common/BRBase64.h"
#include "common/BRHandle.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brontle {

namespace {

// --- Writing
// --------------------------------------------------------------------------------------

// Text content: markup characters escaped; a carriage return kept as a reference (a parser would
// turn it into a line feed); the other control characters, which XML 1.0 cannot carry at all,
// dropped; bytes that are not UTF-8 replaced by U+FFFD so that the document stays well-formed.
void AppendEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n')
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::size_t length = c >= 0xF0 && c <= 0xF4  ? 4
                             : c >= 0xE0             ? 3
                             : c >= 0xC2 && c < 0xE0 ? 2
                                                     : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length == 3) {
            auto c1 = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
            // U+FFFE and U+FFFF are not XML characters either.
            if (valid && c == 0xEF && c1 == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE)
                valid = false;
        }
        if (valid && length == 4) {
            auto c1 = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

void AppendValue(std::string& out, const TXmlRpcValue& value, int depth) {
    if (depth > kXmlRpcMaxDepth)
        throw EXmlRpcError("XML-RPC value nested too deeply");
    out += "<value>";
    switch (value.type()) {
    case TXmlRpcType::Nil:
        out += "<nil/>";
        break;
    case TXmlRpcType::Int: {
        std::int64_t n = value.AsInt();
        out += n >= INT32_MIN && n <= INT32_MAX ? "<int>" : "<i8>";
        out += std::to_string(n);
        out += n >= INT32_MIN && n <= INT32_MAX ? "</int>" : "</i8>";
        break;
    }
    case TXmlRpcType::Boolean:
        out += value.AsBoolean() ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
        break;
    case TXmlRpcType::Double:
        out += "<double>" + XmlRpcDoubleText(value.DoubleValue()) + "</double>";
        break;
    case TXmlRpcType::String:
        out += "<string>";
        AppendEscaped(out, value.Bytes());
        out += "</string>";
        break;
    case TXmlRpcType::DateTime:
        out += "<dateTime.iso8601>" + value.DateTimeValue().ToText() + "</dateTime.iso8601>";
        break;
    case TXmlRpcType::Base64:
        out += "<base64>" + Base64Encode(value.Bytes()) + "</base64>";
        break;
    case TXmlRpcType::Struct:
        out += "<struct>";
        for (const auto& [name, member] : value.Members()) {
            out += "<member><name>";
            AppendEscaped(out, name);
            out += "</name>";
            AppendValue(out, member, depth + 1);
            out += "</member>";
        }
        out += "</struct>";
        break;
    case TXmlRpcType::Array:
        out += "<array><data>";
        for (const auto& item : value.Items())
            AppendValue(out, item, depth + 1);
        out += "</data></array>";
        break;
    }
    out += "</value>";
}

// --- Reading
// --------------------------------------------------------------------------------------

[[noreturn]] void Malformed(const std::string& why) {
    throw EXmlRpcError("Malformed XML-RPC response: " + why);
}

bool IsElement(const xmlNode* node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE;
}

std::string_view Name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// The element children of a node; any non-blank text beside them is an error.
std::vector<const xmlNode*> ElementChildren(const xmlNode* node) {
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child)) {
            children.push_back(child);
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            for (const xmlChar* p = child->content; p && *p; ++p)
                if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                    Malformed("unexpected text in <" + std::string(Name(node)) + ">");
        } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
            Malformed("unexpected content in <" + std::string(Name(node)) + ">");
        }
    }
    return children;
}

const xmlNode* OnlyChild(const xmlNode* node, std::string_view name) {
    auto children = ElementChildren(node);
    if (children.size() != 1 || Name(children[0]) != name)
        Malformed("<" + std::string(Name(node)) + "> must hold one <" + std::string(name) + ">");
    return children[0];
}

// The text of a scalar element: its text and character-data children joined. Entity
// references cannot occur (documents with a DTD are refused and the parser resolves the five
// predefined ones into text).
std::string TextOf(const xmlNode* node) {
    std::string text;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content)
                text += reinterpret_cast<const char*>(child->content);
        } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
            Malformed("markup inside <" + std::string(Name(node)) + ">");
        }
    }
    return text;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::int64_t ReadInteger(std::string_view text, std::string_view type) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        Malformed("bad <" + std::string(type) + "> value");
    if (type != "i8" && (value < INT32_MIN || value > INT32_MAX))
        Malformed("<" + std::string(type) + "> out of range");
    return value;
}

TXmlRpcValue ReadValue(const xmlNode* valueNode, int depth);

TXmlRpcValue ReadTyped(const xmlNode* typed, int depth) {
    std::string_view type = Name(typed);
    if (type == "int" || type == "i4" || type == "i8")
        return TXmlRpcValue::Int(ReadInteger(TextOf(typed), type));
    if (type == "boolean") {
        std::string text(Trimmed(TextOf(typed)));
        if (text == "1" || text == "true")
            return TXmlRpcValue::Boolean(true);
        if (text == "0" || text == "false")
            return TXmlRpcValue::Boolean(false);
        Malformed("bad <boolean> value");
    }
    if (type == "string")
        return TXmlRpcValue::String(TextOf(typed));
    if (type == "double") {
        std::string text(Trimmed(TextOf(typed)));
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
            Malformed("bad <double> value");
        return TXmlRpcValue::Double(value);
    }
    if (type == "dateTime.iso8601") {
        auto parsed = TXmlRpcDateTime::Parse(TextOf(typed));
        if (!parsed)
            Malformed("bad <dateTime.iso8601> value");
        return TXmlRpcValue::DateTime(*parsed);
    }
    if (type == "base64") {
        auto bytes = TryBase64Decode(TextOf(typed));
        if (!bytes)
            Malformed("bad <base64> value");
        return TXmlRpcValue::Base64(std::move(*bytes));
    }
    if (type == "nil") {
        if (!ElementChildren(typed).empty() || !Trimmed(TextOf(typed)).empty())
            Malformed("<nil> must be empty");
        return TXmlRpcValue();
    }
    if (depth >= kXmlRpcMaxDepth)
        Malformed("values nested too deeply");
    if (type == "struct") {
        TXmlRpcValue result = TXmlRpcValue::Struct();
        for (const xmlNode* member : ElementChildren(typed)) {
            if (Name(member) != "member")
                Malformed("<struct> holds <" + std::string(Name(member)) + ">");
            auto parts = ElementChildren(member);
            if (parts.size() != 2 || Name(parts[0]) != "name" || Name(parts[1]) != "value")
                Malformed("<member> must hold <name> and <value>");
            result.Add(TextOf(parts[0]), ReadValue(parts[1], depth + 1));
        }
        return result;
    }
    if (type == "array") {
        const xmlNode* data = OnlyChild(typed, "data");
        TXmlRpcValue result = TXmlRpcValue::Array();
        for (const xmlNode* item : ElementChildren(data)) {
            if (Name(item) != "value")
                Malformed("<data> holds <" + std::string(Name(item)) + ">");
            result.Append(ReadValue(item, depth + 1));
        }
        return result;
    }
    Malformed("unknown type <" + std::string(type) + ">");
}

TXmlRpcValue ReadValue(const xmlNode* valueNode, int depth) {
    // A value without a type element is a string.
    const xmlNode* typed = nullptr;
    for (const xmlNode* child = valueNode->children; child != nullptr; child = child->next) {
        if (!IsElement(child))
            continue;
        if (typed != nullptr)
            Malformed("<value> holds more than one type");
        typed = child;
    }
    if (typed == nullptr)
        return TXmlRpcValue::String(TextOf(valueNode));
    // Blank text may surround the type element; anything else may not.
    ElementChildren(valueNode);
    return ReadTyped(typed, depth);
}

using XmlDocHandle = UniqueHandle<xmlDoc, xmlFreeDoc>;

XmlDocHandle ParseDocument(std::string_view xml) {
    if (xml.size() > static_cast<std::size_t>(INT_MAX))
        Malformed("document too large");
    // No network, no DTD loading, no entity substitution; libxml2's own limits on sizes and
    // depth stay on (no XML_PARSE_HUGE).
    XmlDocHandle doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        Malformed("not well-formed XML");
    // The format has no use for a DTD; one could only declare entities.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        Malformed("a document type declaration is not allowed");
    if (!IsElement(xmlDocGetRootElement(doc.get())))
        Malformed("no root element");
    return doc;
}

std::vector<TXmlRpcValue> ReadParams(const xmlNode* params) {
    std::vector<TXmlRpcValue> values;
    for (const xmlNode* param : ElementChildren(params)) {
        if (Name(param) != "param")
            Malformed("<params> holds <" + std::string(Name(param)) + ">");
        values.push_back(ReadValue(OnlyChild(param, "value"), 0));
    }
    return values;
}

} // namespace

std::string EncodeValue(const TXmlRpcValue& value) {
    std::string out;
    AppendValue(out, value, 0);
    return out;
}

std::string EncodeMethodCall(std::string_view methodName, const std::vector<TXmlRpcValue>& params) {
    std::string out = "<?xml version=\"1.0\"?>\n<methodCall><methodName>";
    AppendEscaped(out, methodName);
    out += "</methodName><params>";
    for (const auto& param : params) {
        out += "<param>";
        AppendValue(out, param, 0);
        out += "</param>";
    }
    out += "</params></methodCall>\n";
    return out;
}

std::string EncodeMethodResponse(const TXmlRpcValue& value) {
    std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><params><param>";
    AppendValue(out, value, 0);
    out += "</param></params></methodResponse>\n";
    return out;
}

std::string EncodeFaultResponse(int code, std::string_view text) {
    TXmlRpcValue fault = TXmlRpcValue::Struct();
    fault.Add("faultCode", TXmlRpcValue::Int(code));
    fault.Add("faultString", TXmlRpcValue::String(std::string(text)));
    std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><fault>";
    AppendValue(out, fault, 0);
    out += "</fault></methodResponse>\n";
    return out;
}

TXmlRpcResponse ParseMethodResponse(std::string_view xml) {
    XmlDocHandle doc = ParseDocument(xml);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (Name(root) != "methodResponse")
        Malformed("the root element is <" + std::string(Name(root)) + ">");
    auto children = ElementChildren(root);
    if (children.size() != 1)
        Malformed("<methodResponse> must hold <params> or <fault>");
    TXmlRpcResponse response;
    if (Name(children[0]) == "fault") {
        TXmlRpcValue fault = ReadValue(OnlyChild(children[0], "value"), 0);
        if (!fault.Is(TXmlRpcType::Struct))
            Malformed("the fault is no struct");
        response.isFault = true;
        // Some servers send the code as a string; a code that is no number reads as 0.
        if (const TXmlRpcValue* code = fault.Find("faultCode")) {
            try {
                std::int64_t n = code->AsInt();
                response.faultCode = n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : 0;
            } catch (const EXmlRpcError&) {
                response.faultCode = 0;
            }
        }
        if (const TXmlRpcValue* text = fault.Find("faultString")) {
            try {
                response.faultString = text->AsText();
            } catch (const EXmlRpcError&) {
            }
        }
        return response;
    }
    if (Name(children[0]) != "params")
        Malformed("<methodResponse> holds <" + std::string(Name(children[0])) + ">");
    auto params = ReadParams(children[0]);
    if (params.size() != 1)
        Malformed("a response must carry exactly one parameter");
    response.value = std::move(params[0]);
    return response;
}

TXmlRpcCall ParseMethodCall(std::string_view xml) {
    XmlDocHandle doc = ParseDocument(xml);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (Name(root) != "methodCall")
        Malformed("the root element is <" + std::string(Name(root)) + ">");
    TXmlRpcCall call;
    bool named = false;
    for (const xmlNode* child : ElementChildren(root)) {
        if (Name(child) == "methodName" && !named) {
            call.methodName = std::string(Trimmed(TextOf(child)));
            named = true;
        } else if (Name(child) == "params") {
            call.params = ReadParams(child);
        } else {
            Malformed("<methodCall> holds <" + std::string(Name(child)) + ">");
        }
    }
    if (!named || call.methodName.empty())
        Malformed("no method name");
    return call;
}

} // namespace brontle
