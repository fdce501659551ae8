#pragma once
// The per-user files that tell Chromium and Firefox where the host is and which extension may
// talk to it.
#include <filesystem>
#include <string>
#include <vector>

namespace brontle {

// The name the extension asks for (chrome.runtime.sendNativeMessage) and the manifests' name.
inline constexpr const char* kBrowserHostName = "org.brontle.reader";
// Chromium's id of our extension: fixed by the public key in the extension's manifest.
inline constexpr const char* kChromiumExtensionId = "ohaneihfddhmnpkeoppmphgkepdcnlod";
// Firefox's id of our extension, from the extension's manifest.
inline constexpr const char* kFirefoxExtensionId = "brontle-reader@brontle.org";

// The manifest text for Chromium-family browsers and for Firefox, naming hostPath (absolute).
std::string ChromiumHostManifest(const std::string& hostPath);
std::string FirefoxHostManifest(const std::string& hostPath);

// The files a per-user install writes, under home (and configHome, $XDG_CONFIG_HOME, which
// Chromium reads its profile from; empty for home/.config).
struct THostManifestFile {
    std::filesystem::path path;
    std::string text;
};
std::vector<THostManifestFile> PerUserHostManifests(const std::filesystem::path& home,
                                                    const std::filesystem::path& configHome,
                                                    const std::string& hostPath);

// Writes (or removes) them; returns the paths touched. Raises std::runtime_error with the path
// when a file cannot be written.
std::vector<std::filesystem::path>
InstallHostManifests(const std::vector<THostManifestFile>& files);
std::vector<std::filesystem::path> RemoveHostManifests(const std::vector<THostManifestFile>& files);

// The system-wide manifests a package installs, below root ("/" on a real system): Chromium's
// and Chrome's in /etc, Firefox's in /usr/lib. The package owns them, so they go with it.
std::vector<std::filesystem::path> SystemHostManifestPaths(const std::filesystem::path& root);

// The system-wide manifests under root that already name hostPath: a per-user copy would only
// outlive the package.
std::vector<std::filesystem::path> SystemManifestsNaming(const std::filesystem::path& root,
                                                         const std::string& hostPath);

} // namespace brontle
