/*
 * Writes compact JSON straight onto a stream. JsonString quotes and escapes one string.
 * TJsonObject writes its opening brace when constructed and its closing brace when destroyed, and
 * puts a comma before every key except the first. A nested value follows a call to Key, either as
 * raw text or as an inner object whose scope ends before the next key, so the order of
 * construction and destruction matches the nesting.
 */
#pragma once
// The JSON the commands print with --json: compact, UTF-8 text passed through, control characters
// escaped.
#include <cstdio>
#include <ostream>
#include <string_view>

namespace brontle::cli {

inline void JsonString(std::ostream& out, std::string_view text) {
    out << '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out << escape;
            } else {
                out << c;
            }
        }
    }
    out << '"';
}

// One object: the braces come with its life, the commas between fields by themselves.
class TJsonObject {
public:
    explicit TJsonObject(std::ostream& out) : out_(out) { out_ << '{'; }
    ~TJsonObject() { out_ << '}'; }
    TJsonObject(const TJsonObject&) = delete;
    TJsonObject& operator=(const TJsonObject&) = delete;

    std::ostream& Key(std::string_view key) {
        if (!first_)
            out_ << ',';
        first_ = false;
        JsonString(out_, key);
        out_ << ':';
        return out_;
    }
    void Field(std::string_view key, std::string_view value) { JsonString(Key(key), value); }
    void Field(std::string_view key, long long value) { Key(key) << value; }
    void Boolean(std::string_view key, bool value) { Key(key) << (value ? "true" : "false"); }

private:
    std::ostream& out_;
    bool first_ = true;
};

} // namespace brontle::cli
