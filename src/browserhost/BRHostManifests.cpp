/*
 * Builds the JSON registration files that let Chromium-family browsers and Firefox find the host,
 * and writes, removes or inspects them on disk. ManifestBase gives the members both browsers
 * share, and each manifest function adds that browser's allow-list of extensions.
 * PerUserHostManifests pairs each per-user path with its text, and InstallHostManifests and
 * RemoveHostManifests act on that list and report the paths they touched. SystemManifestsNaming
 * reads the package's system-wide files to tell whether the host is already registered there.
 */
#include "browserhost/BRHostManifests.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace brontle {
namespace {

nlohmann::ordered_json ManifestBase(const std::string& hostPath) {
    // ordered_json keeps the members in the order written here, so the files read name,
    // description, path, type.
    return {{"name", kBrowserHostName},
            {"description", "Brontle Reader: subscribe to feeds and weblog pages"},
            {"path", hostPath},
            {"type", "stdio"}};
}

} // namespace

std::string ChromiumHostManifest(const std::string& hostPath) {
    nlohmann::ordered_json manifest = ManifestBase(hostPath);
    // Only our extension: any other extension, or a web page, is refused by the browser.
    manifest["allowed_origins"] = {std::string("chrome-extension://") + kChromiumExtensionId + "/"};
    // Two-space indentation and a final newline, the same layout for both browsers.
    return manifest.dump(2) + "\n";
}

std::string FirefoxHostManifest(const std::string& hostPath) {
    nlohmann::ordered_json manifest = ManifestBase(hostPath);
    manifest["allowed_extensions"] = {kFirefoxExtensionId};
    return manifest.dump(2) + "\n";
}

std::vector<THostManifestFile> PerUserHostManifests(const std::filesystem::path& home,
                                                    const std::filesystem::path& configHome,
                                                    const std::string& hostPath) {
    // Only the Chromium and Chrome paths follow configHome; Firefox's path is always under home.
    const std::filesystem::path config = configHome.empty() ? home / ".config" : configHome;
    const std::string file = std::string(kBrowserHostName) + ".json";
    return {
        {config / "chromium" / "NativeMessagingHosts" / file, ChromiumHostManifest(hostPath)},
        {config / "google-chrome" / "NativeMessagingHosts" / file, ChromiumHostManifest(hostPath)},
        {home / ".mozilla" / "native-messaging-hosts" / file, FirefoxHostManifest(hostPath)},
    };
}

std::vector<std::filesystem::path>
InstallHostManifests(const std::vector<THostManifestFile>& files) {
    std::vector<std::filesystem::path> written;
    for (const THostManifestFile& file : files) {
        std::error_code error;
        // A folder that cannot be made is not reported here; the write below then fails and raises
        // with the file's path.
        std::filesystem::create_directories(file.path.parent_path(), error);
        // The temporary file sits beside the target, so the rename stays inside one folder.
        const std::filesystem::path temporary = file.path.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << file.text;
            // A stream that never opened also fails the flush, so this one check covers both
            // cases.
            if (!out.flush())
                throw std::runtime_error("Cannot write " + file.path.string());
        }
        // Replaced in one step: a browser reading it meanwhile sees the old or the new file.
        std::filesystem::rename(temporary, file.path, error);
        // Files installed earlier in the list stay in place when a later one fails.
        if (error)
            throw std::runtime_error("Cannot write " + file.path.string());
        written.push_back(file.path);
    }
    return written;
}

std::vector<std::filesystem::path>
RemoveHostManifests(const std::vector<THostManifestFile>& files) {
    std::vector<std::filesystem::path> removed;
    for (const THostManifestFile& file : files) {
        std::error_code error;
        // remove returns false for a file that is not there and errors are swallowed, so only
        // files actually deleted are reported.
        if (std::filesystem::remove(file.path, error))
            removed.push_back(file.path);
    }
    return removed;
}

std::vector<std::filesystem::path> SystemHostManifestPaths(const std::filesystem::path& root) {
    const std::string file = std::string(kBrowserHostName) + ".json";
    return {root / "etc/chromium/native-messaging-hosts" / file,
            root / "etc/opt/chrome/native-messaging-hosts" / file,
            root / "usr/lib/mozilla/native-messaging-hosts" / file};
}

std::vector<std::filesystem::path> SystemManifestsNaming(const std::filesystem::path& root,
                                                         const std::string& hostPath) {
    std::vector<std::filesystem::path> naming;
    for (const auto& path : SystemHostManifestPaths(root)) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable system file is simply not a match.
        if (!in)
            continue;
        // Parsing without exceptions yields a discarded value for bad JSON, which is not an object
        // and so is skipped.
        const nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
        // The path must equal hostPath exactly, character for character.
        if (manifest.is_object() && manifest.value("path", std::string()) == hostPath)
            naming.push_back(path);
    }
    return naming;
}

} // namespace brontle
