#include "platform/BRFeedHandler.h"

#include "platform/BRPaths.h"
#include "platform/IniFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace brontle {

namespace {

constexpr const char* kDefaultApplications = "Default Applications";
constexpr const char* kDesktopEntry = "Desktop Entry";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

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

std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders{GetXdgDataHome() + "applications/"};
    for (const auto& dir : SplitDirs(Env("XDG_DATA_DIRS"), "/usr/local/share/:/usr/share/"))
        folders.push_back(dir + "applications/");
    return folders;
}

// mimeapps.list files in the order the XDG rules consult them.
std::vector<std::string> MimeAppsLists() {
    std::vector<std::string> files{GetXdgConfigHome() + "mimeapps.list"};
    for (const auto& dir : SplitDirs(Env("XDG_CONFIG_DIRS"), "/etc/xdg/"))
        files.push_back(dir + "mimeapps.list");
    for (const auto& dir : ApplicationFolders())
        files.push_back(dir + "mimeapps.list");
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

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ExecOfDesktopId(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos)
        return {};
    for (const auto& folder : ApplicationFolders()) {
        std::string path = folder + id;
        if (!std::filesystem::is_regular_file(path))
            continue;
        auto exec = IniDocument::Parse(ReadText(path)).Get(kDesktopEntry, "Exec");
        return exec ? UnescapeString(*exec) : std::string();
    }
    return {};
}

bool StartsWithWord(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0 &&
           (text.size() == prefix.size() || text[prefix.size()] == ' ' ||
            text[prefix.size()] == '\t');
}

bool RunsProgram(const std::string& exec, const std::string& programPath) {
    return StartsWithWord(exec, programPath) || StartsWithWord(exec, ExecArgument(programPath));
}

// Whether a system-wide entry of our id (the package's) starts this very program.
bool InstalledEntryRuns(const std::string& programPath) {
    const auto folders = ApplicationFolders();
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
    WriteFileAtomically(GetXdgDataHome() + "applications/" + kFeedHandlerDesktopId, entry);
}

} // namespace

std::string GetFeedHandlerCommand() {
    for (const auto& list : MimeAppsLists()) {
        if (!std::filesystem::is_regular_file(list))
            continue;
        auto ids =
            IniDocument::Parse(ReadText(list)).Get(kDefaultApplications, kFeedSchemeMimeType);
        if (!ids)
            continue;
        std::stringstream in(*ids);
        std::string id;
        while (std::getline(in, id, ';')) {
            std::string exec = ExecOfDesktopId(id);
            if (!exec.empty())
                return exec;
        }
    }
    return {};
}

bool IsDefaultFeedHandler(const std::string& programPath) {
    return RunsProgram(GetFeedHandlerCommand(), programPath);
}

std::string FeedHandlerExecLine(const std::string& programPath) {
    return ExecArgument(programPath) + " /s %u";
}

void RegisterFeedHandler(const std::string& programPath) {
    // A package's own entry already runs this program and offers it for feed and OPML files
    // too: a user copy of the same id would hide it, so only the default changes.
    if (!InstalledEntryRuns(programPath))
        WriteUserEntry(programPath);

    IniFile mimeApps(GetXdgConfigHome() + "mimeapps.list");
    IniDocument doc = mimeApps.Load();
    doc.Set(kDefaultApplications, kFeedSchemeMimeType, kFeedHandlerDesktopId);
    mimeApps.Save(doc);
}

} // namespace brontle
