/*
 * Writes XML-RPC values, calls, responses and faults as text, and reads responses and calls back
 * into TXmlRpcValue trees. Writing is a recursive walk with AppendValue. Reading stacks three
 * layers: libxml2's streaming reader; TXmlRpcReader, which flattens its nodes into start, end and
 * text events; and TXmlRpcDecoder, which descends element by element, each reading function
 * consuming exactly its own element. Both directions refuse values nested past kXmlRpcMaxDepth,
 * the decoder also counts every value in a document against kXmlRpcMaxValues, and any malformation
 * throws EXmlRpcError.
 */
#include "weblog/BRXmlRpcCodec.h"

#include "common/BRBase64.h"
#include "common/BREscape.h"
#include "common/BRHandle.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace brontle {

namespace {

// --- Writing
// --------------------------------------------------------------------------------------

void AppendValue(std::string& out, const TXmlRpcValue& value, int depth) {
    // The top value is at depth 0 and each struct member or array item is one level deeper, so a
    // value more than kXmlRpcMaxDepth levels down is refused.
    if (depth > kXmlRpcMaxDepth)
        throw EXmlRpcError("XML-RPC value nested too deeply");
    out += "<value>";
    switch (value.type()) {
    case TXmlRpcType::Nil:
        out += "<nil/>";
        break;
    case TXmlRpcType::Int: {
        std::int64_t n = value.AsInt();
        // Numbers inside the 32-bit range use <int>, others <i8>: 42 is written <int>42</int>, and
        // 3000000000 as <i8>3000000000</i8>.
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
        // The bytes go out as they are, with XML's special characters escaped; member names get
        // the same treatment below.
        AppendEscapedXmlText(out, value.Bytes());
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
            AppendEscapedXmlText(out, name);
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
// The text is read as a stream (libxml2's reader frees each node once passed) straight into
// values: no document tree is built, so a call takes little more memory than the answer's text.

[[noreturn]] void Malformed(const std::string& why) {
    throw EXmlRpcError("Malformed XML-RPC response: " + why);
}

bool IsBlank(std::string_view text) {
    // Only these four whitespace characters count as blank; any other character makes text
    // significant.
    return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// The document as a sequence of element starts, element ends and texts (adjacent text and
// character-data sections joined), comments and processing instructions left out. An empty
// element gives a start and an end.
class TXmlRpcReader {
public:
    enum class TKind { Start, End, Text, Finished };

    explicit TXmlRpcReader(std::string_view xml) {
        // xmlReaderForMemory takes an int length, so larger input is refused before the cast.
        if (xml.size() > static_cast<std::size_t>(INT_MAX))
            Malformed("document too large");
        // No network, no DTD loading, no entity substitution; libxml2's own limits on sizes and
        // depth stay on (no XML_PARSE_HUGE).
        reader_.reset(
            xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!reader_)
            Malformed("not well-formed XML");
        // Errors are reported by the read that meets them; libxml2's own report is not wanted. (The
        // handler's error parameter is const only in newer libxml2 versions.)
        xmlTextReaderSetStructuredErrorHandler(
            reader_.get(), [](void*, auto) {}, nullptr);
    }

    TKind kind() const { return kind_; }
    // The local name of the element of a start or an end.
    const std::string& name() const { return name_; }
    std::string& text() { return text_; }

    // Reports one event per call. Text is gathered across text, CDATA and whitespace nodes, and
    // across skipped comments, until an element node or the end is reached; that element node is
    // then held for the next call.
    void Next() {
        // The end of a self-closing element such as <nil/> comes from this flag, with no libxml2
        // read.
        if (pendingEnd_) {
            pendingEnd_ = false;
            kind_ = TKind::End;
            return;
        }
        text_.clear();
        bool anyText = false;
        for (;;) {
            // A held node was already read by the previous call, so it is handled now instead of
            // being stepped past.
            if (!held_ && !Advance()) {
                // Text that runs to the end of input is reported as Text rather than dropped.
                kind_ = anyText ? TKind::Text : TKind::Finished;
                return;
            }
            held_ = false;
            switch (xmlTextReaderNodeType(reader_.get())) {
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                if (const xmlChar* value = xmlTextReaderConstValue(reader_.get()))
                    text_ += reinterpret_cast<const char*>(value);
                anyText = true;
                continue;
            case XML_READER_TYPE_COMMENT:
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
            case XML_READER_TYPE_XML_DECLARATION:
                continue;
            case XML_READER_TYPE_DOCUMENT_TYPE:
                // The format has no use for a DTD; one could only declare entities.
                Malformed("a document type declaration is not allowed");
            case XML_READER_TYPE_ELEMENT:
            case XML_READER_TYPE_END_ELEMENT:
                if (anyText) {
                    held_ = true; // reported by the next call
                    kind_ = TKind::Text;
                    return;
                }
                Element();
                return;
            default:
                // Any node type not listed above is refused.
                Malformed("unexpected content in the document");
            }
        }
    }

private:
    bool Advance() {
        const int result = xmlTextReaderRead(reader_.get());
        // A negative result is a parse error in the input, so malformed XML is reported when the
        // reader reaches it rather than after the whole read.
        if (result < 0)
            Malformed("not well-formed XML");
        return result > 0;
    }

    void Element() {
        const xmlChar* name = xmlTextReaderConstLocalName(reader_.get());
        // Local name only, so a namespace prefix on an element does not change how it is matched.
        name_ = name ? reinterpret_cast<const char*>(name) : "";
        if (xmlTextReaderNodeType(reader_.get()) == XML_READER_TYPE_END_ELEMENT) {
            kind_ = TKind::End;
        } else {
            kind_ = TKind::Start;
            // libxml2 gives a self-closing element no end node of its own, hence the pending end
            // reported by the next call.
            pendingEnd_ = xmlTextReaderIsEmptyElement(reader_.get()) == 1;
        }
    }

    UniqueHandle<xmlTextReader, xmlFreeTextReader> reader_;
    TKind kind_ = TKind::Finished;
    std::string name_;
    std::string text_;
    bool held_ = false;       // the reader stands on a node not reported yet
    bool pendingEnd_ = false; // an empty element's end is next
};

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
    // from_chars does not accept a leading '+', so it is dropped first: " +17 " reads as 17.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        Malformed("bad <" + std::string(type) + "> value");
    // <int> and <i4> must fit in 32 bits; only <i8> takes the full 64-bit range, so
    // <int>3000000000</int> is refused.
    if (type != "i8" && (value < INT32_MIN || value > INT32_MAX))
        Malformed("<" + std::string(type) + "> out of range");
    return value;
}

// Builds values from the reader. Each reading function starts on the start of its element and
// returns after its end.
class TXmlRpcDecoder {
public:
    // items_ and members_ hold one reusable list for each depth from 0 to kXmlRpcMaxDepth - 1, the
    // depths at which ReadTyped lets a container be read.
    TXmlRpcDecoder(TXmlRpcReader& in, const char* document)
        : in_(in), document_(document), items_(kXmlRpcMaxDepth), members_(kXmlRpcMaxDepth) {}

    // The root element's start.
    void Root(std::string_view expected) {
        in_.Next();
        if (in_.kind() != TXmlRpcReader::TKind::Start)
            Malformed("no root element");
        if (in_.name() != expected)
            Malformed("the root element is <" + in_.name() + ">");
    }

    // After the root's end: the rest must be well-formed and hold nothing more.
    void Finish() {
        in_.Next();
        if (in_.kind() != TXmlRpcReader::TKind::Finished)
            Malformed("content after the root element");
    }

    // The next child element of `parent`, blank text skipped: true on its start, false on the
    // parent's end.
    bool NextChild(std::string_view parent) {
        // Blank text between elements is allowed anywhere; non-blank text where an element is
        // expected is malformed.
        for (;;) {
            in_.Next();
            switch (in_.kind()) {
            case TXmlRpcReader::TKind::Text:
                if (!IsBlank(in_.text()))
                    Malformed("unexpected text in <" + std::string(parent) + ">");
                continue;
            case TXmlRpcReader::TKind::Start:
                return true;
            case TXmlRpcReader::TKind::End:
                return false;
            case TXmlRpcReader::TKind::Finished:
                Malformed("the document ends inside <" + std::string(parent) + ">");
            }
        }
    }

    // The one child element of `parent`, which must be named `name`; the reader stays on its
    // start.
    void OnlyChildStart(std::string_view parent, std::string_view name) {
        if (!NextChild(parent) || in_.name() != name)
            Malformed("<" + std::string(parent) + "> must hold one <" + std::string(name) + ">");
    }
    // After the only child: the parent's end.
    void OnlyChildEnd(std::string_view parent, std::string_view name) {
        if (NextChild(parent))
            Malformed("<" + std::string(parent) + "> must hold one <" + std::string(name) + ">");
    }

    // The text of a scalar element.
    std::string ReadText(std::string_view element) {
        std::string text;
        for (;;) {
            in_.Next();
            if (in_.kind() == TXmlRpcReader::TKind::Text) {
                // The first text is taken over from the reader by a swap instead of a copy, which
                // matters for long strings and base64 bodies.
                if (text.empty())
                    text.swap(in_.text());
                else
                    text += in_.text();
                continue;
            }
            if (in_.kind() == TXmlRpcReader::TKind::End) {
                // The reader's buffer may have grown for longer texts before: keep no slack.
                if (text.capacity() > text.size() + text.size() / 4 + 16)
                    text.shrink_to_fit();
                return text;
            }
            // A scalar may hold only text; any element inside it makes the answer malformed.
            Malformed("markup inside <" + std::string(element) + ">");
        }
    }

    TXmlRpcValue ReadValue(int depth) {
        // The count runs over the whole document, not one level, so a flat array of many small
        // values reaches the cap as surely as deep nesting.
        if (++values_ > kXmlRpcMaxValues)
            throw EXmlRpcError(std::string("The XML-RPC ") + document_ + " holds more than " +
                               std::to_string(kXmlRpcMaxValues) +
                               " values, more than any weblog needs to send; it was not read.");
        // A value without a type element is a string; blank text may surround a type element.
        std::string text;
        for (;;) {
            in_.Next();
            switch (in_.kind()) {
            case TXmlRpcReader::TKind::Text:
                text += in_.text();
                continue;
            case TXmlRpcReader::TKind::End:
                // <value>abc</value> with no type element yields the string "abc" with its
                // surrounding whitespace kept; <value/> yields an empty string.
                return TXmlRpcValue::String(std::move(text));
            case TXmlRpcReader::TKind::Start: {
                if (!IsBlank(text))
                    Malformed("unexpected text in <value>");
                TXmlRpcValue value = ReadTyped(depth);
                // After the typed element only blank text may come before the value's end.
                if (NextChild("value"))
                    Malformed("<value> holds more than one type");
                return value;
            }
            case TXmlRpcReader::TKind::Finished:
                Malformed("the document ends inside <value>");
            }
        }
    }

    std::vector<TXmlRpcValue> ReadParams() {
        std::vector<TXmlRpcValue> values;
        // Each <param> must hold exactly one <value>; an empty <params> gives an empty list.
        while (NextChild("params")) {
            if (in_.name() != "param")
                Malformed("<params> holds <" + in_.name() + ">");
            OnlyChildStart("param", "value");
            values.push_back(ReadValue(0));
            OnlyChildEnd("param", "value");
        }
        return values;
    }

private:
    TXmlRpcValue ReadTyped(int depth) {
        const std::string type = in_.name();
        // i4, int and i8 all become the same integer value; the element name only chooses the
        // range check.
        if (type == "int" || type == "i4" || type == "i8")
            return TXmlRpcValue::Int(ReadInteger(ReadText(type), type));
        if (type == "boolean") {
            const std::string text = ReadText(type);
            const std::string_view trimmed = Trimmed(text);
            // Surrounding whitespace is ignored, and only 1, 0, true and false are accepted, all
            // in lower case.
            if (trimmed == "1" || trimmed == "true")
                return TXmlRpcValue::Boolean(true);
            if (trimmed == "0" || trimmed == "false")
                return TXmlRpcValue::Boolean(false);
            Malformed("bad <boolean> value");
        }
        if (type == "string")
            return TXmlRpcValue::String(ReadText(type));
        if (type == "double") {
            const std::string text(Trimmed(ReadText(type)));
            char* end = nullptr;
            // strtod must consume the whole trimmed text, and infinities and NaN are refused even
            // when they are written out.
            double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
                Malformed("bad <double> value");
            return TXmlRpcValue::Double(value);
        }
        if (type == "dateTime.iso8601") {
            auto parsed = TXmlRpcDateTime::Parse(ReadText(type));
            if (!parsed)
                Malformed("bad <dateTime.iso8601> value");
            return TXmlRpcValue::DateTime(*parsed);
        }
        if (type == "base64") {
            auto bytes = TryBase64Decode(ReadText(type));
            if (!bytes)
                Malformed("bad <base64> value");
            return TXmlRpcValue::Base64(std::move(*bytes));
        }
        if (type == "nil") {
            // Only whitespace may appear inside <nil>; the result is a default-constructed
            // TXmlRpcValue.
            if (!Trimmed(ReadText(type)).empty())
                Malformed("<nil> must be empty");
            return TXmlRpcValue();
        }
        // Scalars cannot nest, so depth is checked only before a struct or array; this also keeps
        // the index into items_ and members_ below kXmlRpcMaxDepth.
        if (depth >= kXmlRpcMaxDepth)
            Malformed("values nested too deeply");
        if (type == "struct")
            return ReadStruct(depth);
        if (type == "array")
            return ReadArray(depth);
        Malformed("unknown type <" + type + ">");
    }

    // The members and items are gathered in a list kept per depth for reuse, then moved into one
    // of their exact size.
    TXmlRpcValue ReadStruct(int depth) {
        auto& members = members_[static_cast<std::size_t>(depth)];
        members.clear();
        while (NextChild("struct")) {
            if (in_.name() != "member")
                Malformed("<struct> holds <" + in_.name() + ">");
            // Each member must hold <name> and then <value>, in that order and nothing else; a
            // repeated name is kept as a further member.
            if (!NextChild("member") || in_.name() != "name")
                Malformed("<member> must hold <name> and <value>");
            std::string name = ReadText("name");
            if (!NextChild("member") || in_.name() != "value")
                Malformed("<member> must hold <name> and <value>");
            TXmlRpcValue value = ReadValue(depth + 1);
            if (NextChild("member"))
                Malformed("<member> must hold <name> and <value>");
            members.emplace_back(std::move(name), std::move(value));
        }
        // Moving into a fresh vector leaves the per-depth list's buffer free for the next
        // container at this depth.
        TXmlRpcValue result = TXmlRpcValue::Struct(std::vector<TXmlRpcMember>(
            std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())));
        members.clear();
        return result;
    }

    TXmlRpcValue ReadArray(int depth) {
        // An array must hold exactly one <data>, which holds only <value> children.
        OnlyChildStart("array", "data");
        auto& items = items_[static_cast<std::size_t>(depth)];
        items.clear();
        while (NextChild("data")) {
            if (in_.name() != "value")
                Malformed("<data> holds <" + in_.name() + ">");
            items.push_back(ReadValue(depth + 1));
        }
        OnlyChildEnd("array", "data");
        TXmlRpcValue result = TXmlRpcValue::Array(std::vector<TXmlRpcValue>(
            std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
        items.clear();
        return result;
    }

    TXmlRpcReader& in_;
    const char* document_; // "answer" or "call", for messages
    std::size_t values_ = 0;
    // Sized for every depth up front: a reference to one stays valid while deeper ones fill.
    std::vector<std::vector<TXmlRpcValue>> items_;
    std::vector<std::vector<TXmlRpcMember>> members_;
};

} // namespace

// A bare <value> fragment, with no XML declaration.
std::string EncodeValue(const TXmlRpcValue& value) {
    std::string out;
    AppendValue(out, value, 0);
    return out;
}

// The method name is escaped like text, and every param is wrapped in <param>; a call with no
// params still gets an empty <params></params>.
std::string EncodeMethodCall(std::string_view methodName, const std::vector<TXmlRpcValue>& params) {
    std::string out = "<?xml version=\"1.0\"?>\n<methodCall><methodName>";
    AppendEscapedXmlText(out, methodName);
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

// The fault is written as a struct with faultCode and faultString members.
std::string EncodeFaultResponse(int code, std::string_view text) {
    TXmlRpcValue fault = TXmlRpcValue::Struct();
    fault.Add("faultCode", TXmlRpcValue::Int(code));
    fault.Add("faultString", TXmlRpcValue::String(std::string(text)));
    std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><fault>";
    AppendValue(out, fault, 0);
    out += "</fault></methodResponse>\n";
    return out;
}

// Reads the root, then exactly one child, <fault> or <params>, and then requires the root's end
// with nothing after it.
TXmlRpcResponse ParseMethodResponse(std::string_view xml) {
    TXmlRpcReader in(xml);
    TXmlRpcDecoder decoder(in, "answer");
    decoder.Root("methodResponse");
    if (!decoder.NextChild("methodResponse"))
        Malformed("<methodResponse> must hold <params> or <fault>");
    TXmlRpcResponse response;
    if (in.name() == "fault") {
        decoder.OnlyChildStart("fault", "value");
        TXmlRpcValue fault = decoder.ReadValue(0);
        decoder.OnlyChildEnd("fault", "value");
        // A fault whose value is not a struct is malformed; a struct without faultCode or
        // faultString leaves that field as TXmlRpcResponse sets it.
        if (!fault.Is(TXmlRpcType::Struct))
            Malformed("the fault is no struct");
        response.isFault = true;
        // Some servers send the code as a string; a code that is no number reads as 0.
        if (const TXmlRpcValue* code = fault.Find("faultCode")) {
            try {
                std::int64_t n = code->AsInt();
                // A code outside the 32-bit range reads as 0; 5000000000, for example, becomes 0.
                response.faultCode = n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : 0;
            } catch (const EXmlRpcError&) {
                response.faultCode = 0;
            }
        }
        if (const TXmlRpcValue* text = fault.Find("faultString")) {
            try {
                // A faultString that AsText refuses leaves the field as it was.
                response.faultString = text->AsText();
            } catch (const EXmlRpcError&) {
            }
        }
    } else if (in.name() == "params") {
        auto params = decoder.ReadParams();
        // A response with zero params, or with two, is malformed.
        if (params.size() != 1)
            Malformed("a response must carry exactly one parameter");
        response.value = std::move(params[0]);
    } else {
        Malformed("<methodResponse> holds <" + in.name() + ">");
    }
    // A second child after the fault or params is refused.
    if (decoder.NextChild("methodResponse"))
        Malformed("<methodResponse> must hold <params> or <fault>");
    decoder.Finish();
    return response;
}

TXmlRpcCall ParseMethodCall(std::string_view xml) {
    TXmlRpcReader in(xml);
    TXmlRpcDecoder decoder(in, "call");
    decoder.Root("methodCall");
    TXmlRpcCall call;
    bool named = false;
    while (decoder.NextChild("methodCall")) {
        // Only the first <methodName> is accepted; a second one falls to the error branch. The
        // name is trimmed of surrounding whitespace.
        if (in.name() == "methodName" && !named) {
            call.methodName = std::string(Trimmed(decoder.ReadText("methodName")));
            named = true;
        } else if (in.name() == "params") {
            // <params> may come before or after <methodName>.
            call.params = decoder.ReadParams();
        } else {
            Malformed("<methodCall> holds <" + in.name() + ">");
        }
    }
    decoder.Finish();
    // A call without a name, or with one that is blank, is malformed.
    if (!named || call.methodName.empty())
        Malformed("no method name");
    return call;
}

} // namespace brontle
