#pragma once
// A throwaway server from the shared peers (../shared/peers/<name>/<script> beside the checkout,
// or $BRONTLE_PEERS_DIR) for integration tests: started by its script on a free port of
// 127.0.0.1 in a temporary folder, and stopped again by the script, by the pids it recorded, when
// the object goes. The values the script writes into peer.env are read back.
#include <filesystem>
#include <map>
#include <string>

namespace brontle::test {

class ScriptPeer {
public:
    // Starts `<peers>/<folder>/<script> start PORT WORKDIR`; on failure Error() says why (with
    // `what` naming the server) and nothing is left running. `addressKey` is the peer.env value
    // that must be there once the server runs.
    ScriptPeer(const std::string& folder, const std::string& script, const std::string& what,
               const std::string& addressKey);
    ~ScriptPeer();
    ScriptPeer(const ScriptPeer&) = delete;
    ScriptPeer& operator=(const ScriptPeer&) = delete;

    bool Running() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // A value of peer.env; empty when it is not there.
    std::string Value(const std::string& key) const;
    int Port() const { return port_; }
    // Runs another command of the script on this peer (`<script> COMMAND WORKDIR`); its output.
    std::string RunScript(const std::string& command) const;

private:
    std::filesystem::path script_;
    std::filesystem::path root_;
    std::filesystem::path workdir_;
    int port_ = 0;
    std::map<std::string, std::string> env_;
    std::string error_;
};

// The folder of the shared peers.
std::filesystem::path PeersPath();
// CI asks for every shared part: a peer that cannot start is a failure there, a skip elsewhere.
bool PeersRequired();

} // namespace brontle::test
