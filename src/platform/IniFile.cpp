/*
 * Parses INI text into a list of lines, each kept word for word together with its kind (header,
 * key-value pair or anything else), and writes it back by joining those texts with the line end
 * found while parsing. Every lookup and edit goes through SectionRanges, which finds each run of
 * lines under a header of the given name, so repeated sections act as one. IniFile loads the whole
 * file, edits the document and hands the new text to WriteFileAtomically. That function writes a
 * temporary file, flushes it to disk and renames it over the target.
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace brontle {

namespace {

// Includes CR and LF, so Trim also strips them, although Parse has already cut a trailing CR from
// each line.
constexpr std::string_view kBlanks = " \t\f\v\r\n";
// The UTF-8 byte order mark: Parse strips it and records it, and ToText writes it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Text that is empty or all blanks gives an empty view. The result points into `s`, so it must not
// outlive that text.
std::string_view Trim(std::string_view s) {
    size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Folds only ASCII A–Z, so any other bytes, such as UTF-8 letters, must match exactly. The sizes
// are compared first, so std::equal never reads past the end of `b`.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Each CR or LF becomes a blank rather than being removed, so "a\r\nb" becomes "a  b" with two
// blanks.
std::string OneLine(std::string_view value) {
    std::string v(value);
    std::replace(v.begin(), v.end(), '\r', ' ');
    std::replace(v.begin(), v.end(), '\n', ' ');
    return v;
}

// The caller passes the errno it saved before any close or unlink could overwrite it.
std::string SystemError(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

} // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    if (text.substr(0, kBom.size()) == kBom) {
        doc.bom_ = true;
        text.remove_prefix(kBom.size());
    }
    // Empty text counts as ending in a newline. Text ending in "\n" gives no empty last line,
    // because the loop stops once pos reaches the end: "a\n" parses to the one line "a".
    doc.finalNewline_ = text.empty() || text.back() == '\n';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // A single line ending in CR switches the whole document to CRLF on output; mixed line
        // ends are not kept line by line.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            doc.crlf_ = true;
        }
        Line line;
        line.text = std::string(raw);
        std::string_view t = Trim(raw);
        // A "[" with no "]" leaves the line as Other, and any text after the "]" is ignored.
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            if (close != std::string_view::npos) {
                line.kind = Line::Header;
                // `close` is at least 1 here, so the length cannot wrap; "[]" gives an empty
                // section name.
                line.section = std::string(Trim(t.substr(1, close - 1)));
            }
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            size_t eq = t.find('=');
            // A line with no "=", or with nothing before it, stays Other. Only the first "="
            // splits the line, so " k = a=b " gives the key "k" and the value "a=b".
            if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
                line.kind = Line::Value;
                line.key = std::string(Trim(t.substr(0, eq)));
                line.value = std::string(Trim(t.substr(eq + 1)));
            }
        }
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

std::string IniDocument::ToText() const {
    std::string out;
    if (bom_)
        out += kBom;
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        // The last line gets a line end only when the parsed text ended with one.
        if (i + 1 < lines_.size() || finalNewline_)
            out += eol;
    }
    return out;
}

// Each range runs from a header to just before the next header of any name. Lines above the first
// header belong to no section and are never found.
std::vector<std::pair<size_t, size_t>> IniDocument::SectionRanges(std::string_view section) const {
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Line::Header || !SameName(lines_[i].section, section))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Line::Header)
            ++end;
        ranges.emplace_back(i, end);
        // Skips to the line before the next header, so the loop's ++i lands on that header.
        i = end - 1;
    }
    return ranges;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    for (auto [first, last] : SectionRanges(section))
        for (size_t i = first + 1; i < last; ++i)
            if (lines_[i].kind == Line::Value && SameName(lines_[i].key, key))
                return lines_[i].value;
    return std::nullopt;
}

// The stored text keeps the value's own blanks while the parsed value is trimmed, which matches
// what Parse would read back.
void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    Line line;
    line.kind = Line::Value;
    line.key = std::string(Trim(key));
    line.value = std::string(Trim(OneLine(value)));
    line.text = line.key + "=" + OneLine(value);

    auto ranges = SectionRanges(section);
    for (auto [first, last] : ranges)
        for (size_t i = first + 1; i < last; ++i)
            if (lines_[i].kind == Line::Value && SameName(lines_[i].key, key)) {
                // Only the first matching line is replaced; later duplicates stay, and Get never
                // reaches them.
                lines_[i] = std::move(line);
                return;
            }
    // Only the first section of that name grows.
    if (!ranges.empty()) {
        // After the section's last non-blank line, so blank separator lines stay between sections.
        auto [first, last] = ranges.front();
        size_t at = last;
        // Example: header at 3, "a=1" at 4, a blank line at 5, the next header at 6. `at` goes
        // from 6 down to 5, so the new line follows "a=1" and the blank line stays before the next
        // header. The loop stops at first + 1, so the line never goes above the header.
        while (at > first + 1 && Trim(lines_[at - 1].text).empty())
            --at;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        return;
    }
    // A blank line separates the new section, unless the text is empty or already ends with a
    // blank line.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
        lines_.push_back(Line{});
    }
    Line header;
    header.kind = Line::Header;
    header.section = std::string(Trim(section));
    header.text = "[" + header.section + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
    // The new last line must end with a line end even when the loaded text had none.
    finalNewline_ = true;
}

// Removes only the first match. Duplicates stay, so a Get afterwards can still find a value.
bool IniDocument::Remove(std::string_view section, std::string_view key) {
    for (auto [first, last] : SectionRanges(section))
        for (size_t i = first + 1; i < last; ++i)
            if (lines_[i].kind == Line::Value && SameName(lines_[i].key, key)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
    return false;
}

bool IniDocument::RemoveSection(std::string_view section) {
    auto ranges = SectionRanges(section);
    // Erases from the last range back, so the indices of earlier ranges stay valid. Comments and
    // blank lines inside each range go too.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(it->first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(it->second));
    return !ranges.empty();
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto [first, last] : SectionRanges(section))
        for (size_t i = first + 1; i < last; ++i) {
            if (lines_[i].kind != Line::Value)
                continue;
            // Repeats that differ only in letter case keep the spelling seen first.
            bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
                return SameName(k, lines_[i].key);
            });
            if (!seen)
                keys.push_back(lines_[i].key);
        }
    return keys;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> sections;
    for (const Line& line : lines_) {
        if (line.kind != Line::Header)
            continue;
        bool seen = std::any_of(sections.begin(), sections.end(),
                                [&](const std::string& s) { return SameName(s, line.section); });
        if (!seen)
            sections.push_back(line.section);
    }
    return sections;
}

IniDocument IniFile::Load() const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a path part that is not a folder, reads as an empty document; any
        // other open error throws.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw EIniFileError(SystemError("Cannot read", path_, errno));
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved before close, which may change errno.
            int error = errno;
            ::close(fd);
            throw EIniFileError(SystemError("Cannot read", path_, error));
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return IniDocument::Parse(text);
}

void IniFile::Save(const IniDocument& document) const {
    WriteFileAtomically(path_, document.ToText());
}

// Loads the current file first, so keys written by others since an earlier Load are kept; nothing
// locks the span between Load and Save.
void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) const {
    IniDocument doc = Load();
    doc.Set(section, key, value);
    Save(doc);
}

void WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
    // Shared by every call in the process and combined with the pid, so temporary names differ
    // between threads and processes.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ignored;
        // A failure here is ignored; it shows up as an open error just below.
        std::filesystem::create_directories(target.parent_path(), ignored);
    }
    struct stat existing {};
    bool exists = ::stat(path.c_str(), &existing) == 0;

    std::string temp;
    int fd = -1;
    // O_EXCL never reuses an existing file. Up to 100 names are tried on EEXIST; any other error
    // stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EIniFileError(SystemError("Cannot write", path, errno));

    // Saves errno, closes and deletes the temporary file, then throws, so it never returns.
    auto fail = [&](const char* what) {
        int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw EIniFileError(SystemError(what, path, error));
    };
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write");
        }
        // A short write only advances, and the rest is written on the next pass.
        data += n;
        left -= static_cast<size_t>(n);
    }
    // Copies the existing file's permission bits, which the creation mode and umask would
    // otherwise decide. Ownership is not copied.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        fail("Cannot write");
    // Flushed before the rename, or a crash could leave an empty file under the old name.
    if (::fsync(fd) != 0)
        fail("Cannot write");
    // close can report a write error that was delayed until then, so a failure here also discards
    // the temporary file.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throw EIniFileError(SystemError("Cannot write", path, error));
    }
    // The temporary file sits in the target's folder, so the rename stays within one file system
    // and replaces the target in one step.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throw EIniFileError(SystemError("Cannot replace", path, error));
    }
}

} // namespace brontle
