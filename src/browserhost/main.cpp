// brontle-browser-host: the native-messaging host of the Brontle Reader browser extension.
//
//   brontle-browser-host --install     tell Chromium, Chrome and Firefox (this user) where it is
//   brontle-browser-host --uninstall   remove those files again
//   brontle-browser-host --list        print the files --install would write
//   brontle-browser-host --manifest chromium|firefox PATH   print a manifest naming PATH (the
//                                      package's system-wide manifests are made with it)
//   brontle-browser-host <origin>      what the browser runs: messages on standard input/output
#include "browserhost/BRBrowserHost.h"
#include "browserhost/BRHostManifests.h"
#include "browserhost/BRReaderLauncher.h"
#include "browserhost/BRSubscriptionCheck.h"
#include "platform/BRPaths.h"

#include <cstdlib>
#include <iostream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

using namespace brontle;

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    throw std::runtime_error("Cannot find the home folder");
}

std::filesystem::path ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the browsers do.
    if (config && *config && std::filesystem::path(config).is_absolute())
        return config;
    return {};
}

enum class TManifestChange { List, Install, Uninstall };

int ChangeManifests(TManifestChange change) {
    const bool install = change != TManifestChange::Uninstall;
    try {
        const std::string self = OwnExecutablePath();
        if (install) {
            // A package registered this very program for every user: per-user copies would be
            // left behind, naming a removed program, when the package goes.
            const auto system = SystemManifestsNaming("/", self);
            if (!system.empty()) {
                std::cout << "Already registered for every user of this computer by the package:\n";
                for (const auto& path : system)
                    std::cout << path.string() << "\n";
                return 0;
            }
        }
        const auto files = PerUserHostManifests(HomeFolder(), ConfigHome(), self);
        if (change == TManifestChange::List) {
            // What --install would write, so that the user can be asked first.
            for (const auto& file : files)
                std::cout << file.path.string() << "\n";
            return 0;
        }
        for (const auto& path : install ? InstallHostManifests(files) : RemoveHostManifests(files))
            std::cout << path.string() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "brontle-browser-host: " << error.what() << "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view option = argc > 1 ? argv[1] : "";
    if (option == "--install")
        return ChangeManifests(TManifestChange::Install);
    if (option == "--uninstall")
        return ChangeManifests(TManifestChange::Uninstall);
    if (option == "--list")
        return ChangeManifests(TManifestChange::List);
    if (option == "--manifest") {
        const std::string_view kind = argc > 2 ? argv[2] : "";
        if (argc != 4 || (kind != "chromium" && kind != "firefox") || argv[3][0] != '/') {
            std::cerr << "usage: brontle-browser-host --manifest chromium|firefox /ABSOLUTE/PATH\n";
            return 2;
        }
        std::cout << (kind == "chromium" ? ChromiumHostManifest(argv[3])
                                         : FirefoxHostManifest(argv[3]));
        return 0;
    }
    if (option == "--help" || option.empty()) {
        // On standard output for --help: the manual page is made from it.
        (option.empty() ? std::cerr : std::cout)
            << "usage: brontle-browser-host --install | --uninstall | --list | --manifest KIND "
               "PATH\n"
               "options:\n"
               "  --install  Registers this program with Chromium, Chrome and Firefox for the "
               "current user and prints the files written; nothing is written when the package "
               "registered it for every user\n"
               "  --uninstall  Removes the current user's registration files again\n"
               "  --list  Prints the files --install would write, and writes nothing\n"
               "  --manifest chromium|firefox PATH  Prints the registration naming the program "
               "at PATH, as the package installs it\n"
               "The browser itself starts the program with its extension's origin and talks "
               "to it on standard input and output.\n";
        return option.empty() ? 2 : 0;
    }
    return ServeBrowserMessages(
        STDIN_FILENO, STDOUT_FILENO,
        [](const TReaderCommand& command) {
            LaunchDetached(ReaderProgramPath(), {command.readerSwitch, command.argument});
        },
        [](const std::vector<std::string>& addresses) {
            return SubscribedFeeds(GetDatabasePath(), addresses);
        });
}
