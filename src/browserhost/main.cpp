// brontle-browser-host: the native-messaging host of the Brontle Reader browser extension.
//
//   brontle-browser-host --install     tell Chromium, Chrome and Firefox (this user) where it is
//   brontle-browser-host --uninstall   remove those files again
//   brontle-browser-host <origin>      what the browser runs: messages on standard input/output
#include "browserhost/BRBrowserHost.h"
#include "browserhost/BRHostManifests.h"
#include "browserhost/BRReaderLauncher.h"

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

int ChangeManifests(bool install) {
    try {
        const auto files = PerUserHostManifests(HomeFolder(), ConfigHome(), OwnExecutablePath());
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
    if (option == "--install" || option == "--uninstall")
        return ChangeManifests(option == "--install");
    if (option == "--help" || option.empty()) {
        std::cerr << "usage: brontle-browser-host --install | --uninstall\n"
                     "(the browser starts it with its extension's origin)\n";
        return option.empty() ? 2 : 0;
    }
    return ServeBrowserMessages(STDIN_FILENO, STDOUT_FILENO, [](const TReaderCommand& command) {
        LaunchDetached(ReaderProgramPath(), {command.readerSwitch, command.argument});
    });
}
