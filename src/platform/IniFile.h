#pragma once
// INI text files that keep what they do not understand.
//
// IniDocument is the parsed text: sections "[Name]" and "Key=Value" lines, matched without regard
// to letter case, blanks around names and values ignored. Every other line (comments, garbage,
// blank lines) stays where it is, so a change to one key rewrites exactly one line.
//
// IniFile reads the file before every access and writes it through a temporary file in the same
// folder that is then renamed over the original: a crash leaves the old or the new file, never a
// half-written one. IniFile itself has no lock; its users serialise access within the process.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brontle {

struct EIniFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class IniDocument {
public:
    IniDocument() = default;
    // Accepts any text; lines it cannot read are kept but ignored.
    static IniDocument Parse(std::string_view text);
    // The text, with the original line ends (CRLF when the parsed text used them).
    std::string ToText() const;

    // The first value of `key` in the first section named `section` that holds it.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Replaces the key's line, or adds one at the end of the section (the section is added at
    // the end of the text when missing). CR and LF in `value` become blanks: they would split
    // the line.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // True when a line was removed.
    bool Remove(std::string_view section, std::string_view key);
    // Removes the section header and every line up to the next section.
    bool RemoveSection(std::string_view section);
    // Key names of the section, in file order, without repeats.
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::string> Sections() const;

private:
    struct Line {
        std::string text;    // the line as read (without its line end)
        std::string section; // for a header: the section name
        std::string key;     // for a value line: the key name (trimmed)
        std::string value;   // for a value line: the value (trimmed)
        enum Kind { Other, Header, Value } kind = Other;
    };
    // [first, last) line range of each section with that name, header included.
    std::vector<std::pair<size_t, size_t>> SectionRanges(std::string_view section) const;

    std::vector<Line> lines_;
    bool crlf_ = false;
    bool bom_ = false;
    bool finalNewline_ = true;
};

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // The file as it is now; a missing file reads as empty. A file that exists but cannot be read
    // throws EIniFileError, so that a later Save cannot replace content it never saw.
    IniDocument Load() const;
    // Replaces the file atomically; throws EIniFileError when it cannot.
    void Save(const IniDocument& document) const;

    std::optional<std::string> Read(std::string_view section, std::string_view key) const {
        return Load().Get(section, key);
    }
    // Read, change one key, save.
    void Write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::string path_;
};

// Writes `content` to `path` through a temporary file in the same folder, flushed to disk and
// renamed over the target. `mode` applies to a new file; an existing file keeps its mode.
// Throws EIniFileError with the path and the system's reason.
void WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode = 0644);

} // namespace brontle
