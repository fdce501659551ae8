/*
 * Starts a throwaway Tiny Tiny RSS through a shell script on a free loopback port inside a fresh
 * temporary folder, reads the script's key=value settings back from peer.env, and stops the peer
 * and deletes the folder when the object is destroyed. Any failure while starting stores a message
 * in error_ and returns early, so the remaining steps are skipped. Once the working folder has
 * been chosen, the destructor runs the script's stop step even if start failed. Update runs the
 * script's updater on the same working folder. TtrssPeerRequired decides from environment
 * variables whether a peer that cannot run should count as a failure.
 */
#include "sync/ttrss/TtrssPeer.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace brontle::test {

namespace {

// A port nothing listens on now: bound once on 127.0.0.1 by the system's choice, then freed.
int FreePort() {
    // Returns 0 when no socket can be made. It also returns 0 when bind or getsockname fails,
    // because port keeps its initial value.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 in the address, left at zero by the value-initialisation, makes bind pick any free
    // port on 127.0.0.1.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    socklen_t length = sizeof address;
    // getsockname reads back the port the system picked, and ntohs turns it from network byte
    // order into a plain number. Closing the socket then frees that port for the script to use.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A non-empty BRONTLE_PEERS_DIR in the environment wins. An unset or empty one falls back to the
// build-time BRONTLE_PEERS_DIR.
std::filesystem::path PeersFolder() {
    if (const char* dir = std::getenv("BRONTLE_PEERS_DIR"); dir && *dir)
        return dir;
    return BRONTLE_PEERS_DIR;
}

// Keeps at most the last 600 characters. For example, a 1,000-character text becomes substr(400),
// and anything of 600 characters or fewer is returned whole.
std::string Tail(const std::string& text) {
    return text.substr(text.size() > 600 ? text.size() - 600 : 0);
}

} // namespace

// Either variable counts when it is set to anything but empty, "0" or "false". So CI=1 or CI=yes
// gives true, CI=false gives false, and the comparison is case-sensitive, so "FALSE" gives true.
bool TtrssPeerRequired() {
    for (const char* name : {"BRONTLE_REQUIRE_CORPORA", "CI"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::string_view(value) != "0" && std::string_view(value) != "false")
            return true;
    }
    return false;
}

TtrssPeer::TtrssPeer() {
    script_ = PeersFolder() / "ttrss" / "ttrss-peer.sh";
    if (!std::filesystem::exists(script_)) {
        error_ = "Tiny Tiny RSS peer script not found at " + script_.string() +
                 " (set BRONTLE_PEERS_DIR to the folder holding the shared peers)";
        return;
    }
    // mkdtemp replaces the six X characters in place, so pattern afterwards holds the path of the
    // folder it made.
    char pattern[] = "/tmp/brontle-ttrss-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error_ = "cannot make a temporary folder for the Tiny Tiny RSS peer";
        return;
    }
    root_ = pattern;
    // The peer's daemons run as other users (www-data, postgres) and must reach the folder.
    namespace fs = std::filesystem;
    // Sets the folder to rwxr-xr-x, so other users can list and enter it but not write to it.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    workdir_ = root_ / "peer";
    // The script is called with "start", then the chosen port, then a working folder that does not
    // exist yet.
    CommandResult started = RunProgram(
        "/bin/bash", {script_.string(), "start", std::to_string(FreePort()), workdir_.string()});
    if (started.exitCode != 0) {
        error_ = "the Tiny Tiny RSS peer did not start (its packages may not be installable "
                 "here): " +
                 Tail(started.err);
        return;
    }
    // If peer.env is missing, the loop reads nothing and the Url check below sets the error. Lines
    // without '=' are skipped, the split happens at the first '=', and a repeated key keeps its
    // last value.
    std::ifstream env(workdir_ / "peer.env");
    for (std::string line; std::getline(env, line);) {
        auto equals = line.find('=');
        if (equals != std::string::npos)
            env_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (Url().empty())
        error_ = "the Tiny Tiny RSS peer wrote no address into peer.env";
}

// Stops the peer only once a working folder was chosen. The folder is removed through an
// error_code overload, so a failed removal cannot throw out of the destructor.
TtrssPeer::~TtrssPeer() {
    if (!workdir_.empty())
        RunProgram("/bin/bash", {script_.string(), "stop", workdir_.string()});
    std::error_code ignored;
    if (!root_.empty())
        std::filesystem::remove_all(root_, ignored);
}

// A key that peer.env did not contain yields an empty string, not an error.
std::string TtrssPeer::Value(const std::string& key) const {
    auto found = env_.find(key);
    return found == env_.end() ? std::string() : found->second;
}

// Returns standard output followed by standard error in one string. The script's exit code is not
// checked here, so callers search the text for the result they expect.
std::string TtrssPeer::Update() {
    CommandResult result = RunProgram("/bin/bash", {script_.string(), "update", workdir_.string()});
    return result.out + result.err;
}

} // namespace brontle::test
