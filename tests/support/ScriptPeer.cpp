/*
 * Starts a peer server by running its shared bash script with a port and a work folder, reads the
 * key=value lines the script leaves in peer.env, and stops it through the same script when the
 * object is destroyed. Each failure while starting sets error_ instead of throwing. A start that
 * fails after the script ran calls "stop", so no daemon stays behind.
 */
#include "support/ScriptPeer.h"

#include "support/TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace brontle::test {

namespace fs = std::filesystem;

namespace {

// Strips one pair of matching outer quotes: 'abc' and "abc" give abc, while 'abc" or a lone quote
// stay as they are.
std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Keeps the last 600 characters of the text; shorter text is returned whole.
std::string Tail(const std::string& text) {
    return text.substr(text.size() > 600 ? text.size() - 600 : 0);
}

} // namespace

// A non-empty BRONTLE_PEERS_DIR wins over the folder fixed at build time.
fs::path PeersPath() {
    if (const char* dir = std::getenv("BRONTLE_PEERS_DIR"); dir && *dir)
        return dir;
    return BRONTLE_PEERS_DIR;
}

bool PeersRequired() {
    for (const char* name : {"BRONTLE_REQUIRE_CORPORA", "CI"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::string_view(value) != "0" && std::string_view(value) != "false")
            return true;
    }
    return false;
}

ScriptPeer::ScriptPeer(const std::string& folder, const std::string& script,
                       const std::string& what, const std::string& addressKey) {
    script_ = PeersPath() / folder / script;
    if (!fs::exists(script_)) {
        error_ = what + " peer script not found at " + script_.string() +
                 " (set BRONTLE_PEERS_DIR to the folder holding the shared peers)";
        return;
    }
    // Under /tmp itself: a test may point TMPDIR at a private folder the daemons cannot enter.
    std::string pattern = "/tmp/brontle-" + folder + "-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the folder it
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder for the " + what + " peer";
        return;
    }
    root_ = pattern;
    // The peer's daemons run as other users (www-data, mysql, postgres) and must reach the folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // The work folder is only named here; the script's start command gets it as its last argument.
    workdir_ = root_ / "peer";
    port_ = FreeLoopbackPort();
    CommandResult started = RunProgram(
        "/bin/bash", {script_.string(), "start", std::to_string(port_), workdir_.string()});
    if (started.exitCode != 0) {
        error_ =
            "the " + what +
            " peer did not start (its packages may not be installable here): " + Tail(started.err);
        RunScript("stop");
        return;
    }
    std::ifstream env(workdir_ / "peer.env");
    // Each line splits at its first '=', so a value may hold more '=' signs. Lines without one are
    // skipped, and a repeated key keeps its last value.
    for (std::string line; std::getline(env, line);) {
        auto equals = line.find('=');
        if (equals != std::string::npos)
            env_[line.substr(0, equals)] = Unquote(line.substr(equals + 1));
    }
    if (Value(addressKey).empty()) {
        error_ = "the " + what + " peer wrote no address into peer.env";
        RunScript("stop");
    }
}

// workdir_ is set only once the temporary folder exists, so a peer whose script was missing never
// runs "stop".
ScriptPeer::~ScriptPeer() {
    if (!workdir_.empty())
        RunScript("stop");
    std::error_code ignored;
    if (!root_.empty())
        fs::remove_all(root_, ignored);
}

std::string ScriptPeer::Value(const std::string& key) const {
    auto found = env_.find(key);
    return found == env_.end() ? std::string() : found->second;
}

std::string ScriptPeer::RunScript(const std::string& command) const {
    // Standard output comes first, then standard error; they are not interleaved as they were
    // written.
    CommandResult result = RunProgram("/bin/bash", {script_.string(), command, workdir_.string()});
    return result.out + result.err;
}

} // namespace brontle::test
