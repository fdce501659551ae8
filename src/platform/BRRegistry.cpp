/*
 * Keeps small named values in an INI file in the data folder, one section per key path, with the
 * empty key path mapped to the root section. Each read loads the file under one process-wide lock.
 * Each write goes through Update, which under the same lock loads the whole document, applies one
 * change and saves it, so writers in this process do not lose each other's values. Names and key
 * paths that the INI syntax could not hold are refused before the file is touched, and any
 * exception turns into the caller's fallback or false.
 */
#include "platform/BRRegistry.h"

#include "common/BRStringUtils.h"
#include "platform/BRPaths.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>

namespace brontle {

namespace {

// One lock for the process: a write is read-modify-write of the whole file.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string SectionOf(const std::string& keyPath) {
    return keyPath.empty() ? std::string(kRegistryRootSection) : keyPath;
}

// Rejects anything that would break the line format. An "=" would split the name from its value,
// brackets or line breaks would start a section or a new line, and a leading ";" or "#" would read
// as a comment. The key path only ever becomes a section header, so "=" and comment signs are
// allowed there.
bool Representable(const std::string& keyPath, const std::string& name) {
    auto bad = [](const std::string& s, const char* chars) {
        return s.find_first_of(chars) != std::string::npos;
    };
    if (name.empty() || bad(name, "=[]\r\n") || name.front() == ';' || name.front() == '#')
        return false;
    return !bad(keyPath, "[]\r\n");
}

// A strict decimal parse: one leading "+" is skipped, but spaces, trailing text and values outside
// int give nullopt. For example "+42" gives 42, while "42 " and "4x" give nullopt.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

template <typename Change> bool Update(Change&& change) {
    try {
        std::lock_guard lock(RegistryMutex());
        IniFile file(RegistryFilePath());
        IniDocument doc = file.Load();
        // A change that returns false, such as removing a value that is not there, leaves the file
        // unsaved, and the caller sees false.
        if (!change(doc))
            return false;
        file.Save(doc);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string RegistryFilePath() {
    return GetDataFolder() + kRegistryFileName;
}

std::optional<std::string> RegistryReadString(const std::string& keyPath, const std::string& name) {
    if (!Representable(keyPath, name))
        return std::nullopt;
    try {
        std::lock_guard lock(RegistryMutex());
        // Taking the lock here serialises the read with writers in this process.
        return IniFile(RegistryFilePath()).Read(SectionOf(keyPath), name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string RegistryGetString(const std::string& keyPath, const std::string& name,
                              const std::string& fallback) {
    return RegistryReadString(keyPath, name).value_or(fallback);
}

int RegistryGetInt(const std::string& keyPath, const std::string& name, int fallback) {
    auto text = RegistryReadString(keyPath, name);
    if (!text)
        return fallback;
    return ParseInt(*text).value_or(fallback);
}

bool RegistryGetBool(const std::string& keyPath, const std::string& name, bool fallback) {
    auto text = RegistryReadString(keyPath, name);
    if (!text)
        return fallback;
    // The words are matched without regard to case, so "Yes" and "TRUE" both count. Any other text
    // is tried as an integer: "2" gives true, "0" gives false, and "maybe" gives the fallback.
    const std::string lower = AsciiLowerCase(*text);
    if (lower == "true" || lower == "yes")
        return true;
    if (lower == "false" || lower == "no")
        return false;
    auto number = ParseInt(lower);
    return number ? *number != 0 : fallback;
}

bool RegistrySetString(const std::string& keyPath, const std::string& name,
                       const std::string& value) {
    if (!Representable(keyPath, name))
        return false;
    return Update([&](IniDocument& doc) {
        doc.Set(SectionOf(keyPath), name, value);
        return true;
    });
}

bool RegistrySetInt(const std::string& keyPath, const std::string& name, int value) {
    return RegistrySetString(keyPath, name, std::to_string(value));
}

bool RegistrySetBool(const std::string& keyPath, const std::string& name, bool value) {
    // Written as "1" or "0", which RegistryGetBool reads back through its integer branch.
    return RegistrySetString(keyPath, name, value ? "1" : "0");
}

bool RegistryDeleteValue(const std::string& keyPath, const std::string& name) {
    if (!Representable(keyPath, name))
        return false;
    return Update([&](IniDocument& doc) { return doc.Remove(SectionOf(keyPath), name); });
}

bool RegistryDeleteKey(const std::string& keyPath) {
    // Only the key path needs checking here; "x" is just a name that passes the name test.
    if (!Representable(keyPath, "x"))
        return false;
    return Update([&](IniDocument& doc) { return doc.RemoveSection(SectionOf(keyPath)); });
}

// A bad key path or an unreadable file gives an empty list, the same as a key path with no values.
std::vector<std::string> RegistryValueNames(const std::string& keyPath) {
    if (!Representable(keyPath, "x"))
        return {};
    try {
        std::lock_guard lock(RegistryMutex());
        return IniFile(RegistryFilePath()).Load().Keys(SectionOf(keyPath));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace brontle
