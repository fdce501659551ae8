#pragma once
// A throwaway WordPress on 127.0.0.1 for the integration tests: the shared peer script
// (../shared/peers/wordpress/wp-peer.sh beside the checkout, or $BRONTLE_PEERS_DIR) started on a
// free port in a temporary folder and stopped again, by the pids it recorded, when the object
// goes.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace brontle::test {

class WordPressPeer {
public:
    // Starts the peer; on failure Error() says why and nothing is left running.
    WordPressPeer();
    ~WordPressPeer();
    WordPressPeer(const WordPressPeer&) = delete;
    WordPressPeer& operator=(const WordPressPeer&) = delete;

    bool Running() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // A value of peer.env (WP_PEER_XMLRPC, WP_PEER_PASS, WP_PEER_CAT_BIRDS, ...).
    std::string Value(const std::string& key) const;
    std::string XmlRpcUrl() const { return Value("WP_PEER_XMLRPC"); }
    std::string HomeUrl() const { return Value("WP_PEER_URL"); }
    std::string User() const { return Value("WP_PEER_USER"); }
    std::string Password() const { return Value("WP_PEER_PASS"); }
    int Port() const { return port_; }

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
