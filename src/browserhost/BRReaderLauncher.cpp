#include "browserhost/BRReaderLauncher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace brontle {
namespace {

// posix_spawn attributes and file actions, released on every path.
class TSpawnSetup {
public:
    TSpawnSetup() {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

} // namespace

std::string OwnExecutablePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw ELaunchError("Cannot find the browser host's own folder");
    return self.string();
}

std::string ReaderProgramPath() {
    std::string program;
    if (const char* chosen = std::getenv("BRONTLE_READER_PROGRAM"); chosen && *chosen)
        program = chosen;
    else
        program =
            (std::filesystem::path(OwnExecutablePath()).parent_path() / "brontle-reader").string();
    if (!std::filesystem::path(program).is_absolute() || ::access(program.c_str(), X_OK) != 0)
        throw ELaunchError("Brontle Reader was not found at " + program);
    return program;
}

void LaunchDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    TSpawnSetup setup;
    // The browser's pipes must not reach the reader: a child holding them keeps the browser
    // waiting for the host's channel to close, and the reader has nothing to say on them.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&setup.actions_, fd, "/dev/null",
                                         fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    // Its own session: closing the browser (and its process group) leaves the reader running.
    posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                                   argv.data(), environ);
    if (result != 0)
        throw ELaunchError("Brontle Reader could not be started: " +
                           std::string(std::strerror(result)));
}

} // namespace brontle
