/*
 * Finds and sets the desktop's default handler for the feed URL scheme's type following the
 * freedesktop lookup. The lookup tries mimeapps.list files, then defaults.list and mimeinfo.cache,
 * then a scan of desktop entries for a claim. A desktop id is resolved to its Exec line through
 * the application folders, and a program counts as the handler when that line starts with its
 * path, either bare or quoted by the Exec rules. Registering writes a user desktop entry unless a
 * system-wide entry of the same id already runs the program, then sets the default in the user's
 * mimeapps.list.
 */
#include "platform/BRFeedHandler.h"

#include "platform/BRPaths.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace brontle {

namespace {

constexpr const char* kDefaultApplications = "Default Applications";
constexpr const char* kDesktopEntry = "Desktop Entry";

// An unset variable gives the same empty string as a set but empty one, and SplitDirs then uses
// its fallback for both.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Empty parts are dropped and each folder ends in '/': "/opt/share::/usr/share" gives
// "/opt/share/" and "/usr/share/".
std::vector<std::string> SplitDirs(const std::string& list, const char* fallback) {
    std::string text = list.empty() ? std::string(fallback) : list;
    std::vector<std::string> dirs;
    std::stringstream in(text);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty())
            dirs.push_back(dir.back() == '/' ? dir : dir + "/");
    return dirs;
}

// The user's data folder is always first; InstalledEntryRuns relies on this to skip it by starting
// at begin() + 1.
std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders{GetXdgDataHome() + "applications/"};
    for (const auto& dir : SplitDirs(Env("XDG_DATA_DIRS"), "/usr/local/share/:/usr/share/"))
        folders.push_back(dir + "applications/");
    return folders;
}

// Only ASCII letters are changed; other bytes pass through.
std::string Lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// mimeapps.list files in the order the desktop consults them: in each folder the lists of the
// current desktops ("xfce-mimeapps.list") come before the common one.
std::vector<std::string> MimeAppsLists() {
    // The folders are the config home, then the config dirs, then the application folders. With
    // XDG_CURRENT_DESKTOP "XFCE:GNOME", each folder yields xfce-mimeapps.list,
    // gnome-mimeapps.list, then mimeapps.list.
    std::vector<std::string> folders{GetXdgConfigHome()};
    for (const auto& dir : SplitDirs(Env("XDG_CONFIG_DIRS"), "/etc/xdg/"))
        folders.push_back(dir);
    for (const auto& dir : ApplicationFolders())
        folders.push_back(dir);
    std::vector<std::string> desktops;
    std::stringstream in(Env("XDG_CURRENT_DESKTOP"));
    for (std::string desktop; std::getline(in, desktop, ':');)
        if (!desktop.empty())
            desktops.push_back(Lowercase(desktop) + "-");
    std::vector<std::string> files;
    for (const auto& folder : folders) {
        for (const auto& prefix : desktops)
            files.push_back(folder + prefix + "mimeapps.list");
        files.push_back(folder + "mimeapps.list");
    }
    return files;
}

// Undoes the escapes of a desktop-entry string value.
std::string UnescapeString(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // An escape this switch does not list keeps the character after the backslash, so a
        // doubled backslash gives one and "\;" gives ";". A lone backslash at the end is kept as
        // it is.
        char c = value[++i];
        switch (c) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Spaces and other characters are written unchanged.
std::string EscapeString(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The program path as one Exec argument: "%" doubled (field codes), and quoted when it holds a
// character the Exec rules reserve.
std::string ExecArgument(const std::string& path) {
    std::string arg;
    bool quote = false;
    for (char c : path) {
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            quote = true;
        arg += c;
        if (c == '%')
            arg += '%';
    }
    if (!quote)
        return arg;
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A missing or unreadable file gives an empty string, which callers treat as holding no match.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ExecOfDesktopId(const std::string& id) {
    // An id holding '/' is refused. Only the first dash splits: "a-b-c.desktop" is also tried as
    // a/b-c.desktop.
    if (id.empty() || id.find('/') != std::string::npos)
        return {};
    // "vendor-app.desktop" may also stand for applications/vendor/app.desktop.
    const auto dash = id.find('-');
    for (const auto& folder : ApplicationFolders()) {
        std::string path = folder + id;
        if (!std::filesystem::is_regular_file(path) && dash != std::string::npos)
            path = folder + id.substr(0, dash) + "/" + id.substr(dash + 1);
        // The first folder holding the entry decides; an entry there without Exec gives an empty
        // string rather than falling through to later folders.
        if (!std::filesystem::is_regular_file(path))
            continue;
        auto exec = IniDocument::Parse(ReadText(path)).Get(kDesktopEntry, "Exec");
        return exec ? UnescapeString(*exec) : std::string();
    }
    return {};
}

// The prefix must be followed by the end, a space or a tab, so "/usr/bin/br" does not match
// "/usr/bin/brx". An empty prefix never matches.
bool StartsWithWord(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0 &&
           (text.size() == prefix.size() || text[prefix.size()] == ' ' ||
            text[prefix.size()] == '\t');
}

bool RunsProgram(const std::string& exec, const std::string& programPath) {
    // Both spellings are tried because an Exec line may hold the path bare or quoted.
    return StartsWithWord(exec, programPath) || StartsWithWord(exec, ExecArgument(programPath));
}

// Whether a system-wide entry of our id (the package's) starts this very program.
bool InstalledEntryRuns(const std::string& programPath) {
    const auto folders = ApplicationFolders();
    // Only the first system folder holding the id is consulted; the user's folder is skipped.
    for (auto folder = folders.begin() + 1; folder != folders.end(); ++folder) {
        const std::string path = *folder + kFeedHandlerDesktopId;
        if (!std::filesystem::is_regular_file(path))
            continue;
        auto exec = IniDocument::Parse(ReadText(path)).Get(kDesktopEntry, "Exec");
        return exec && RunsProgram(UnescapeString(*exec), programPath);
    }
    return false;
}

void WriteUserEntry(const std::string& programPath) {
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Brontle Reader\n"
                        "GenericName=News Feed Reader\n"
                        "Comment=Read news feeds and write to your weblog\n"
                        "Icon=brontle-reader\n"
                        "Exec=" +
                        EscapeString(FeedHandlerExecLine(programPath)) +
                        "\n"
                        "Terminal=false\n"
                        "StartupNotify=true\n"
                        "Categories=Network;News;Feed;\n"
                        "Keywords=RSS;Atom;OPML;feed;news;weblog;blog;\n"
                        "MimeType=" +
                        kReaderMimeTypes + "\n";
    // The Exec value is escaped for the key file after it was quoted for Exec.
    WriteFileAtomically(GetXdgDataHome() + "applications/" + kFeedHandlerDesktopId, entry);
}

} // namespace

std::string DefaultFeedHandlerId() {
    // 1. The defaults the user, the administrator or the desktop chose, skipping entries that
    //    no longer exist.
    for (const auto& list : MimeAppsLists()) {
        // The first stage that finds an id returns it; an empty string means no stage found any.
        if (!std::filesystem::is_regular_file(list))
            continue;
        auto ids =
            IniDocument::Parse(ReadText(list)).Get(kDefaultApplications, kFeedSchemeMimeType);
        if (!ids)
            continue;
        std::stringstream in(*ids);
        std::string id;
        // Ids are tried in listed order, and an id counts only when its entry resolves to a
        // non-empty Exec.
        while (std::getline(in, id, ';'))
            if (!ExecOfDesktopId(id).empty())
                return id;
    }
    // 2. The system's defaults.list and the cache update-desktop-database keeps, which is where
    //    a package's entry becomes the default when it is the only program claiming the type.
    const std::string key = std::string(kFeedSchemeMimeType) + "=";
    std::vector<std::string> prefixes;
    // In each folder the file with XDG_MENU_PREFIX is read before the plain one; files that are
    // missing read as empty.
    if (const std::string menu = Env("XDG_MENU_PREFIX"); !menu.empty())
        prefixes.push_back(menu);
    prefixes.push_back("");
    for (const auto& folder : ApplicationFolders()) {
        for (const auto& prefix : prefixes) {
            for (const char* name : {"defaults.list", "mimeinfo.cache"}) {
                std::istringstream in(ReadText(folder + prefix + name));
                for (std::string line; std::getline(in, line);) {
                    if (line.compare(0, key.size(), key) != 0)
                        continue;
                    const std::string ids = line.substr(key.size());
                    // From "type=a.desktop;b.desktop;" only "a.desktop" is taken, and whether its
                    // entry exists is not checked.
                    const std::string id = ids.substr(0, ids.find(';'));
                    if (!id.empty())
                        return id;
                }
            }
        }
    }
    // 3. Any entry that claims the type, the highest InitialPreference first.
    std::string best;
    long bestPreference = -1;
    const std::string claim = std::string(kFeedSchemeMimeType) + ";";
    for (const auto& folder : ApplicationFolders()) {
        std::error_code error;
        std::vector<std::filesystem::path> entries;
        // A folder that is missing sets error, and the loop body then never runs.
        for (std::filesystem::recursive_directory_iterator it(folder, error), end;
             !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop" && it->is_regular_file(error))
                entries.push_back(it->path());
        // Sorting fixes the order of a tie: the comparison below is strict, so the first entry, in
        // folder order and then path order, keeps the best place.
        std::sort(entries.begin(), entries.end());
        for (const auto& path : entries) {
            const std::string text = ReadText(path.string());
            // The claim is found by plain text search for "type;" anywhere in the file.
            if (text.find(claim) == std::string::npos)
                continue;
            auto preference =
                IniDocument::Parse(text).Get(kDesktopEntry, "InitialPreference").value_or("0");
            // A missing InitialPreference counts as 0, and so does a value that does not parse as
            // a number.
            const long value = std::strtol(preference.c_str(), nullptr, 10);
            if (value > bestPreference) {
                bestPreference = value;
                // Only the file name is kept as the id.
                best = path.filename().string();
            }
        }
    }
    return best;
}

std::string GetFeedHandlerCommand() {
    // An empty id resolves to an empty command, which IsDefaultFeedHandler then never matches.
    return ExecOfDesktopId(DefaultFeedHandlerId());
}

bool IsDefaultFeedHandler(const std::string& programPath) {
    return RunsProgram(GetFeedHandlerCommand(), programPath);
}

std::string FeedHandlerExecLine(const std::string& programPath) {
    // %u is the field code for the URL; "/s" is passed as it stands.
    return ExecArgument(programPath) + " /s %u";
}

void RegisterFeedHandler(const std::string& programPath) {
    // A package's own entry already runs this program and offers it for feed and OPML files
    // too: a user copy of the same id would hide it, so only the default changes.
    if (!InstalledEntryRuns(programPath))
        WriteUserEntry(programPath);

    // The user's common mimeapps.list is read in the first stage after only the desktop-specific
    // lists of the same folder.
    IniFile mimeApps(GetXdgConfigHome() + "mimeapps.list");
    IniDocument doc = mimeApps.Load();
    doc.Set(kDefaultApplications, kFeedSchemeMimeType, kFeedHandlerDesktopId);
    mimeApps.Save(doc);
}

} // namespace brontle
