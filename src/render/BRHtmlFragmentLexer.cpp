/*
 * Rewrites an HTML fragment into a plain token stream in one left-to-right pass that reads markup
 * the way a browser's tokenizer does. Run copies the text between tags, escaping "<" and ">" but
 * leaving references, and hands each "<" to ReadMarkup, which picks a start tag, end tag, comment
 * or bogus markup. ReadTag parses a tag's name and attributes into a TTag; ReadStartTag and
 * ReadEndTag write it back in one fixed form or drop it. Raw-text and escapable-text elements take
 * their content through ReadTextUpToEndTag, so no tag inside them is written as markup. The only
 * state is the read position pos_, which only moves forward, and the output buffer out_.
 */
#include "render/BRHtmlFragmentLexer.h"

#include "common/BREscape.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace brontle {

namespace {

// The HTML parser cuts longer names into pieces, each of which would count as an attribute.
constexpr std::size_t kMaxNameLength = 100;

bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerName(std::string_view text) {
    std::string name(text);
    std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
    return name;
}

bool IsNameCharacter(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '.' ||
           c == '-';
}

// Names the HTML parser reads as they are written.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    // The first character must be a letter, "_" or ":", so an attribute such as "1x" or "=x" is
    // rejected.
    if (!IsAsciiLetter(name.front()) && name.front() != '_' && name.front() != ':')
        return false;
    return std::all_of(name.begin(), name.end(), IsNameCharacter);
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Text for the parser: references stay to be read by it unless the text is literal.
void AppendText(std::string& out, std::string_view text, bool literal) {
    // Outside literal text only "<" and ">" are escaped, so "&amp;" reaches the parser as a
    // reference and is read once there.
    AppendEscaped(out, text, literal ? kEscapeText : ecLessThan | ecGreaterThan);
}

// An attribute value for the parser, whose references it still reads.
void AppendAttributeValue(std::string& out, std::string_view value) {
    AppendEscaped(out, value, ecQuote | ecLessThan | ecGreaterThan);
}

struct TTag {
    bool end = false;
    bool selfClosing = false;
    std::string name;
    std::vector<std::pair<std::string, std::string_view>> attributes;
};

class TLexer {
public:
    TLexer(std::string_view text, std::size_t maxAttributes)
        : in_(text), maxAttributes_(maxAttributes) {}

    std::string Run() {
        out_.reserve(in_.size() + in_.size() / 8);
        while (pos_ < in_.size()) {
            const std::size_t open = in_.find('<', pos_);
            // With no "<" left, open is npos, the length wraps, and substr takes the rest of the
            // text; the break below then ends the loop.
            AppendText(out_, in_.substr(pos_, open - pos_), false);
            if (open == std::string_view::npos)
                break;
            pos_ = open;
            ReadMarkup();
        }
        return std::move(out_);
    }

private:
    // Lookahead past the end yields '\0', so checks like At(pos_ + 2) never index out of range; a
    // NUL byte in the text reads the same as the end.
    char At(std::size_t at) const { return at < in_.size() ? in_[at] : '\0'; }

    // pos_ is at a "<".
    void ReadMarkup() {
        const char next = At(pos_ + 1);
        if (IsAsciiLetter(next)) {
            ReadStartTag();
        } else if (next == '/') {
            const char after = At(pos_ + 2);
            if (IsAsciiLetter(after))
                ReadEndTag();
            else if (after == '>')
                pos_ += 3;
            else if (pos_ + 2 >= in_.size())
                TakeRestAsText();
            else
                SkipPast('>');
        } else if (next == '!') {
            if (in_.substr(pos_, 4) == "<!--")
                SkipComment();
            else
                SkipPast('>');
        } else if (next == '?') {
            SkipPast('>');
        } else {
            // A "<" not starting markup, as in "a < b", is plain text and becomes "a &lt; b".
            out_ += "&lt;";
            ++pos_;
        }
    }

    void TakeRestAsText() {
        AppendText(out_, in_.substr(pos_), false);
        pos_ = in_.size();
    }

    void SkipPast(char c) {
        const std::size_t at = in_.find(c, pos_);
        pos_ = at == std::string_view::npos ? in_.size() : at + 1;
    }

    // A comment ends at "-->" or "--!>"; "<!-->" and "<!--->" are whole comments.
    void SkipComment() {
        const std::size_t start = pos_ + 4;
        if (At(start) == '>') {
            pos_ = start + 1;
            return;
        }
        if (At(start) == '-' && At(start + 1) == '>') {
            pos_ = start + 2;
            return;
        }
        // The search restarts one past each "--", so dashes overlap: in "<!-- x --->" the first
        // "--" is followed by "-", and the next, one further on, by ">".
        for (std::size_t at = in_.find("--", start); at != std::string_view::npos;
             at = in_.find("--", at + 1)) {
            if (At(at + 2) == '>') {
                pos_ = at + 3;
                return;
            }
            if (At(at + 2) == '!' && At(at + 3) == '>') {
                pos_ = at + 4;
                return;
            }
        }
        // An unterminated comment takes the rest of the text, as it does in a browser.
        pos_ = in_.size();
    }

    // Reads the tag at pos_ (a "<" or "</" and a letter). False when the text ends inside it;
    // pos_ is then at the end.
    bool ReadTag(TTag& tag) {
        std::size_t p = pos_ + (tag.end ? 2 : 1);
        const std::size_t nameStart = p;
        while (p < in_.size() && !IsTagSpace(in_[p]) && in_[p] != '/' && in_[p] != '>')
            ++p;
        tag.name = LowerName(in_.substr(nameStart, p - nameStart));
        // The parser would take what comes before a colon for a namespace prefix and drop it,
        // making <o:p> a paragraph; a browser keeps the whole name.
        std::replace(tag.name.begin(), tag.name.end(), ':', '-');
        for (;;) {
            while (p < in_.size() && IsTagSpace(in_[p]))
                ++p;
            if (p >= in_.size())
                break;
            if (in_[p] == '>') {
                pos_ = p + 1;
                return true;
            }
            // A "/" not followed by ">" is passed over like a blank, so "<a / href=x>" still reads
            // href.
            if (in_[p] == '/') {
                if (At(p + 1) == '>') {
                    tag.selfClosing = true;
                    pos_ = p + 2;
                    return true;
                }
                ++p;
                continue;
            }
            // A name may start with "="; after that, "=" ends it.
            const std::size_t attributeStart = p++;
            while (p < in_.size() && !IsTagSpace(in_[p]) && in_[p] != '/' && in_[p] != '>' &&
                   in_[p] != '=')
                ++p;
            const std::string_view attributeName = in_.substr(attributeStart, p - attributeStart);
            while (p < in_.size() && IsTagSpace(in_[p]))
                ++p;
            std::string_view value;
            if (At(p) == '=') {
                ++p;
                while (p < in_.size() && IsTagSpace(in_[p]))
                    ++p;
                const char quote = At(p);
                if (quote == '"' || quote == '\'') {
                    const std::size_t close = in_.find(quote, p + 1);
                    // An unclosed quote makes the tag run to the end of the text: the tag is
                    // dropped and nothing after it is read.
                    if (close == std::string_view::npos)
                        break;
                    value = in_.substr(p + 1, close - p - 1);
                    p = close + 1;
                } else {
                    const std::size_t valueStart = p;
                    // An unquoted value stops only at a blank or ">", so "<a href=/x/>" has the
                    // value "/x/" and is not self-closing.
                    while (p < in_.size() && !IsTagSpace(in_[p]) && in_[p] != '>')
                        ++p;
                    value = in_.substr(valueStart, p - valueStart);
                }
            }
            // End tags have their attributes read only to find where they end.
            if (!tag.end)
                AddAttribute(tag, attributeName, value);
        }
        pos_ = in_.size();
        return false;
    }

    void AddAttribute(TTag& tag, std::string_view writtenName, std::string_view value) {
        // Only kept attributes count toward the limit; rejected and repeated names take no slot.
        if (tag.attributes.size() >= maxAttributes_)
            return;
        std::string name = LowerName(writtenName);
        if (!IsPlainName(name))
            return;
        // The first of a repeated name wins after lowering, so in "<a HREF=x href=y>" the value is
        // "x".
        for (const auto& attribute : tag.attributes)
            if (attribute.first == name)
                return;
        // The value stays a view into in_, so a TTag must not outlive the text.
        tag.attributes.emplace_back(std::move(name), value);
    }

    void WriteStartTag(const TTag& tag, bool selfClosing) {
        out_ += '<';
        out_ += tag.name;
        for (const auto& [name, value] : tag.attributes) {
            out_ += ' ';
            out_ += name;
            out_ += "=\"";
            AppendAttributeValue(out_, value);
            out_ += '"';
        }
        out_ += selfClosing ? "/>" : ">";
    }

    void ReadStartTag() {
        TTag tag;
        if (!ReadTag(tag))
            return;
        const std::string& name = tag.name;
        // html, head and body tags go with their attributes; the content around them is still
        // read.
        if (IsOneOf(name, {"html", "head", "body"}))
            return;
        if (name == "style") {
            // The style text is read only to consume it and its end tag; nothing of it is written.
            ReadTextUpToEndTag(name);
            return;
        }
        // A name with other characters, such as "a$", loses its tag, but the text after it is
        // still read as markup.
        if (!IsPlainName(name))
            return;
        if (IsOneOf(name, {"textarea", "title"})) {
            WriteStartTag(tag, false);
            SkipLeadingNewline(name);
            AppendText(out_, ReadTextUpToEndTag(name), false);
            out_ += "</" + name + ">";
        } else if (IsOneOf(name, {"script", "xmp", "iframe", "noembed", "noframes", "noscript"})) {
            WriteStartTag(tag, false);
            // Literal text has its references escaped too, so the parser gives back the characters
            // as written.
            AppendText(out_, ReadTextUpToEndTag(name), true);
            out_ += "</" + name + ">";
        } else if (name == "plaintext") {
            WriteStartTag(tag, false);
            // plaintext has no end tag: everything after it becomes its text, and no end tag is
            // written here.
            AppendText(out_, in_.substr(pos_), true);
            pos_ = in_.size();
        } else {
            WriteStartTag(tag, tag.selfClosing);
            if (!tag.selfClosing)
                SkipLeadingNewline(name);
        }
    }

    // A browser drops a line break right after these start tags; the parser may not.
    void SkipLeadingNewline(std::string_view name) {
        if (!IsOneOf(name, {"pre", "listing", "textarea"}))
            return;
        // Drops "\r\n", "\r" or "\n" once, matching the browser.
        if (At(pos_) == '\r')
            ++pos_;
        if (At(pos_) == '\n')
            ++pos_;
    }

    void ReadEndTag() {
        TTag tag;
        tag.end = true;
        if (!ReadTag(tag))
            return;
        if (IsOneOf(tag.name, {"html", "head", "body"}) || !IsPlainName(tag.name))
            return;
        // Browsers read </br> as <br>.
        out_ += tag.name == "br" ? "<br/>" : "</" + tag.name + ">";
    }

    // The text of a raw-text or escapable-text element up to its end tag, which is consumed.
    std::string_view ReadTextUpToEndTag(std::string_view name) {
        const std::size_t start = pos_;
        for (std::size_t at = in_.find("</", start); at != std::string_view::npos;
             at = in_.find("</", at + 1)) {
            const std::string_view candidate = in_.substr(at + 2, name.size());
            // Names match case-insensitively: for "script", "</SCRIPT>" ends the text, "</scr" at
            // the end does not.
            if (candidate.size() < name.size() || LowerName(candidate) != name)
                continue;
            const char after = At(at + 2 + name.size());
            // The name must end at a blank, "/", ">" or the end, so "</scripts>" does not close a
            // script.
            if (!IsTagSpace(after) && after != '/' && after != '>' && after != '\0')
                continue;
            pos_ = at;
            TTag end;
            end.end = true;
            // ReadTag consumes the end tag with any attributes; if it runs to the end of the text,
            // pos_ is left there.
            ReadTag(end);
            return in_.substr(start, at - start);
        }
        // Without an end tag the rest of the text is the element's content.
        pos_ = in_.size();
        return in_.substr(start);
    }

    // A view only: the caller's text must outlive the lexer.
    std::string_view in_;
    std::size_t maxAttributes_;
    std::size_t pos_ = 0;
    std::string out_;
};

} // namespace

std::string PlainHtmlTokens(std::string_view html, std::size_t maxAttributes) {
    return TLexer(html, maxAttributes).Run();
}

} // namespace brontle
