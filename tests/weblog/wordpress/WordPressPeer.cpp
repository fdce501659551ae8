/*
 * Starts and stops the shared WordPress peer script for the tests. The constructor finds
 * wordpress/wp-peer.sh under PeersPath(), makes a temporary folder that other users can read,
 * picks a free port and runs the script's "start". It then reads peer.env into env_, which Value
 * and the URL accessors read from. Each failure sets error_ and returns early, running "stop" if
 * "start" had already been tried. The destructor runs "stop" whenever workdir_ was set and removes
 * the temporary folder.
 */
#include "weblog/wordpress/WordPressPeer.h"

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
    // A return of 0 means no port was found. The same happens when bind or getsockname fails.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to choose a free port, which getsockname then reports.
    address.sin_port = 0;
    int port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string Unquote(std::string value) {
    // Only one pair of matching outer quotes is stripped. For example, 'abc' or "abc" becomes abc,
    // while 'abc" and a single quote character are left as they are.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::filesystem::path PeersPath() {
    // A non-empty BRONTLE_PEERS_DIR takes precedence over the compiled-in BRONTLE_PEERS_DIR.
    if (const char* dir = std::getenv("BRONTLE_PEERS_DIR"); dir && *dir)
        return dir;
    return BRONTLE_PEERS_DIR;
}

bool PeersRequired() {
    // Either variable set to anything except empty, "0" or "false" makes peers required. The
    // comparison is case-sensitive, so "False" counts as required.
    for (const char* name : {"BRONTLE_REQUIRE_CORPORA", "CI"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::string_view(value) != "0" && std::string_view(value) != "false")
            return true;
    }
    return false;
}

WordPressPeer::WordPressPeer() {
    script_ = PeersPath() / "wordpress" / "wp-peer.sh";
    if (!std::filesystem::exists(script_)) {
        error_ = "WordPress peer script not found at " + script_.string() +
                 " (set BRONTLE_PEERS_DIR to the folder holding the shared peers)";
        return;
    }
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the folder it
    // created.
    char pattern[] = "/tmp/brontle-wp-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error_ = "cannot make a temporary folder for the WordPress peer";
        return;
    }
    root_ = pattern;
    // The peer's daemons run as other users (www-data, mysql) and must reach the folder.
    std::filesystem::permissions(
        root_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                   std::filesystem::perms::others_exec);
    workdir_ = root_ / "peer";
    port_ = FreePort();
    CommandResult started = RunProgram(
        "/bin/bash", {script_.string(), "start", std::to_string(port_), workdir_.string()});
    if (started.exitCode != 0) {
        // Keeps only the last 600 characters of the script's stderr. For a 1000-character stderr
        // the text starts at character 400.
        error_ = "the WordPress peer did not start (its packages may not be installable here): " +
                 started.err.substr(started.err.size() > 600 ? started.err.size() - 600 : 0);
        // "stop" runs even after a failed start, to tear down whatever the script had brought up.
        RunProgram("/bin/bash", {script_.string(), "stop", workdir_.string()});
        return;
    }
    std::ifstream env(workdir_ / "peer.env");
    // Lines without '=' are skipped. The key ends at the first '=', so a value may itself contain
    // '='. A repeated key keeps its last value.
    for (std::string line; std::getline(env, line);) {
        auto equals = line.find('=');
        if (equals != std::string::npos)
            env_[line.substr(0, equals)] = Unquote(line.substr(equals + 1));
    }
    if (XmlRpcUrl().empty()) {
        error_ = "the WordPress peer wrote no address into peer.env";
        RunProgram("/bin/bash", {script_.string(), "stop", workdir_.string()});
    }
}

WordPressPeer::~WordPressPeer() {
    // workdir_ is set only after the temporary folder exists, so "stop" is not run when the peer
    // never got that far.
    if (!workdir_.empty())
        RunProgram("/bin/bash", {script_.string(), "stop", workdir_.string()});
    std::error_code ignored;
    if (!root_.empty())
        std::filesystem::remove_all(root_, ignored);
}

std::string WordPressPeer::Value(const std::string& key) const {
    auto found = env_.find(key);
    // An unknown key gives an empty string, which is how XmlRpcUrl().empty() detects a missing
    // address.
    return found == env_.end() ? std::string() : found->second;
}

} // namespace brontle::test
