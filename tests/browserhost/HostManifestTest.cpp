// The host's registration with the browsers, and that it names exactly our extension.
#include "browserhost/BRHostManifests.h"
#include "common/BRBase64.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace brontle {
namespace {

using nlohmann::json;

// Parses the extension's own manifest.json from the source tree at BRONTLE_SOURCE_DIR, so the ids
// checked below are the ones the shipped extension declares.
json ExtensionManifest() {
    return json::parse(test::ReadFile(std::filesystem::path(BRONTLE_SOURCE_DIR) / "browser" /
                                      "extension" / "manifest.json"));
}

// Chromium's id of an extension: the SHA-256 of its public key (DER), first 32 hexadecimal
// digits, each written with the letters a to p.
std::string ChromiumIdOfKey(const std::string& base64Key) {
    const std::string der = Base64Decode(base64Key);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-256 fills 32 bytes of `digest`; the loop below reads only the first 16, and `size` is
    // not looked at.
    EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr);
    std::string id;
    // Each of the 16 bytes gives two letters, high half first, each half 0 to 15 becoming 'a' plus
    // that value: the byte 0x3f gives 'd' then 'p'. That makes the 32-letter id.
    for (unsigned i = 0; i < 16; ++i) {
        id += static_cast<char>('a' + (digest[i] >> 4));
        id += static_cast<char>('a' + (digest[i] & 15));
    }
    return id;
}

TEST(HostManifestTest, AllowedExtensionIsTheOneTheExtensionManifestDefines) {
    const json manifest = ExtensionManifest();
    // Both ids come from one source: the Chromium id is worked out from the manifest's "key", and
    // the Firefox id is read as written.
    EXPECT_EQ(ChromiumIdOfKey(manifest["key"]), kChromiumExtensionId);
    EXPECT_EQ(manifest["browser_specific_settings"]["gecko"]["id"], kFirefoxExtensionId);
}

TEST(HostManifestTest, InstallWritesPerUserManifestsNamingThisHostAndUninstallRemovesThem) {
    test::TempDir home;
    // An empty XDG_CONFIG_HOME keeps the Chromium manifests under HOME/.config, which is where the
    // checks below look.
    const std::vector<std::pair<std::string, std::string>> env = {{"HOME", home.str()},
                                                                  {"XDG_CONFIG_HOME", ""}};
    const test::CommandResult installed =
        test::RunProgram(BRONTLE_BROWSER_HOST_PATH, {"--install"}, env);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;

    // The host's path is compared in canonical form, so the expected value is absolute with
    // symlinks resolved.
    const std::string host = std::filesystem::canonical(BRONTLE_BROWSER_HOST_PATH).string();
    const std::string origin = std::string("chrome-extension://") + kChromiumExtensionId + "/";
    // The Chromium and Google Chrome folders must get the same manifest.
    for (const char* browser : {".config/chromium", ".config/google-chrome"}) {
        const json chromium = json::parse(test::ReadFile(
            home.path() / browser / "NativeMessagingHosts" / "org.brontle.reader.json"));
        EXPECT_EQ(chromium["name"], "org.brontle.reader");
        EXPECT_EQ(chromium["path"], host);
        EXPECT_EQ(chromium["type"], "stdio");
        EXPECT_EQ(chromium["allowed_origins"], json::array({origin}));
    }
    const json firefox = json::parse(test::ReadFile(
        home.path() / ".mozilla" / "native-messaging-hosts" / "org.brontle.reader.json"));
    EXPECT_EQ(firefox["path"], host);
    EXPECT_EQ(firefox["allowed_extensions"], json::array({kFirefoxExtensionId}));
    // Firefox's manifest lists allowed_extensions and must not carry Chromium's allowed_origins
    // member.
    EXPECT_FALSE(firefox.contains("allowed_origins"));

    const test::CommandResult removed =
        test::RunProgram(BRONTLE_BROWSER_HOST_PATH, {"--uninstall"}, env);
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    // Only the Chromium and Firefox copies are checked for removal.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config" / "chromium" /
                                         "NativeMessagingHosts" / "org.brontle.reader.json"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".mozilla" / "native-messaging-hosts" /
                                         "org.brontle.reader.json"));
}

TEST(HostManifestTest, ChromiumProfileFollowsXdgConfigHome) {
    // With a config home of "/cfg", the Chromium manifest goes under /cfg while Firefox's stays
    // under the home folder. Three files come back, and the middle one is not checked here.
    const auto files = PerUserHostManifests("/home/u", "/cfg", "/usr/bin/brontle-browser-host");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "/cfg/chromium/NativeMessagingHosts/org.brontle.reader.json");
    EXPECT_EQ(files[2].path, "/home/u/.mozilla/native-messaging-hosts/org.brontle.reader.json");
}

} // namespace
// The package's system-wide manifests are made by the host itself; they are recognised as naming
// the installed host (so no per-user copy is written to outlive the package) and no other.
TEST(HostManifestTest, SystemManifestsAreTheHostsOwnAndNameOnlyThatHost) {
    test::TempDir root;
    const std::string installed = "/usr/bin/brontle-browser-host";
    const auto paths = SystemHostManifestPaths(root.path());
    ASSERT_EQ(paths.size(), 3u);
    for (const auto& path : paths) {
        // A path containing "mozilla" is taken as the Firefox manifest, and every other path as
        // Chromium's.
        const bool firefox = path.string().find("mozilla") != std::string::npos;
        const test::CommandResult printed = test::RunProgram(
            BRONTLE_BROWSER_HOST_PATH, {"--manifest", firefox ? "firefox" : "chromium", installed});
        ASSERT_EQ(printed.exitCode, 0) << printed.err;
        EXPECT_EQ(printed.out,
                  firefox ? FirefoxHostManifest(installed) : ChromiumHostManifest(installed));
        test::WriteFile(path, printed.out);
    }
    // With all three files written from the host's own output, every path is recognised as naming
    // the installed host, in the same order.
    EXPECT_EQ(SystemManifestsNaming(root.path(), installed), paths);
    // A different host path matches none of the files.
    EXPECT_TRUE(SystemManifestsNaming(root.path(), "/opt/other/brontle-browser-host").empty());
    // A file that is no longer JSON drops out of the result without an exception, which leaves 2
    // of the 3.
    test::WriteFile(paths[0], "{ not json");
    EXPECT_EQ(SystemManifestsNaming(root.path(), installed).size(), 2u);

    // A relative host path is refused with exit status 2.
    const test::CommandResult relative =
        test::RunProgram(BRONTLE_BROWSER_HOST_PATH, {"--manifest", "chromium", "host"});
    EXPECT_EQ(relative.exitCode, 2);
}

} // namespace brontle
