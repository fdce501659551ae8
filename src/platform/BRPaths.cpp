/*
 * Works out the program's folders from environment variables and the location of the running
 * program, and every folder it returns ends in a slash. The program path is read from
 * /proc/self/exe. The program folder and then the application folder are derived from it, unless
 * BRONTLE_APP_DIR overrides them. Each call to the data or temp folder creates it through
 * EnsureFolder, which throws when that fails; the database and runtime paths build on the data
 * folder.
 */
#include "platform/BRPaths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace brontle {

namespace {

// A variable that is unset and one that is set but empty both come back as empty text, so callers
// treat them the same way.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Appends a slash only when one is missing, so "/a" and "/a/" both give "/a/", and empty text
// gives "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Falls back to /tmp when HOME is unset or empty, so the XDG defaults never start from an empty
// root.
std::string HomeFolder() {
    std::string home = Env("HOME");
    return home.empty() ? std::string("/tmp") : home;
}

} // namespace

void EnsureFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An error is ignored when the folder exists anyway, for example when another process made it
    // in the meantime; a file sitting at the path still throws.
    if (ec && !fs::is_directory(folder))
        throw std::runtime_error("Cannot create folder " + folder + ": " + ec.message());
}

std::string GetProgramPath() {
    std::error_code ec;
    // Where the link cannot be read the path is empty, and GetProgramFolder then falls back to
    // "./".
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string GetProgramFolder() {
    std::string path = GetProgramPath();
    return path.empty() ? std::string("./") : WithSlash(fs::path(path).parent_path().string());
}

std::string GetApplicationFolder() {
    std::string fromEnv = Env("BRONTLE_APP_DIR");
    if (!fromEnv.empty())
        return WithSlash(fromEnv);
    // The program folder ends in a slash, so the first parent_path only strips that slash:
    // /usr/bin/ becomes /usr/bin and then /usr, giving /usr/share/brontle-reader.
    fs::path program = GetProgramFolder();
    // Installed: <prefix>/bin/brontle-reader beside <prefix>/share/brontle-reader.
    fs::path installed = program.parent_path().parent_path() / "share" / "brontle-reader";
    if (fs::is_directory(installed))
        return WithSlash(installed.string());
    // Build tree: the programs and share/ sit side by side; tests and benchmarks one level down.
    for (fs::path dir = program; !dir.empty() && dir != dir.parent_path();
         dir = dir.parent_path()) {
        // Walks from the program folder up to the root, where parent_path returns itself, and
        // takes the first share/brontle-reader it finds; a test in build/tests/ finds
        // build/share/brontle-reader this way.
        fs::path candidate = dir / "share" / "brontle-reader";
        if (fs::is_directory(candidate))
            return WithSlash(candidate.string());
    }
    // When nothing is found this returns the build-tree path anyway, so the folder may not exist.
    return WithSlash((program / "share" / "brontle-reader").string());
}

std::string GetStylesFolder() {
    return GetApplicationFolder() + "Styles/";
}

std::string GetXdgDataHome() {
    std::string v = Env("XDG_DATA_HOME");
    return WithSlash(v.empty() ? HomeFolder() + "/.local/share" : v);
}

std::string GetXdgConfigHome() {
    std::string v = Env("XDG_CONFIG_HOME");
    return WithSlash(v.empty() ? HomeFolder() + "/.config" : v);
}

std::string GetDataFolder() {
    std::string folder = Env("BRONTLE_DATA_DIR");
    // An override is used as given apart from the trailing slash; only the XDG default adds the
    // program's own subfolder.
    folder = folder.empty() ? GetXdgDataHome() + "brontle-reader/" : WithSlash(folder);
    EnsureFolder(folder);
    return folder;
}

std::string GetTempFolder() {
    std::string folder = GetDataFolder() + "temp/";
    EnsureFolder(folder);
    return folder;
}

std::string GetDatabasePath() {
    return GetDataFolder() + "brontle.db";
}

std::string GetRuntimeFolder() {
    std::string v = Env("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it exists as a directory; otherwise runtime files go to
    // the data folder, which is created on demand.
    if (!v.empty() && fs::is_directory(v))
        return WithSlash(v);
    return GetDataFolder();
}

} // namespace brontle
