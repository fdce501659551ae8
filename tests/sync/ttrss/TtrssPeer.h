#pragma once
// A throwaway Tiny Tiny RSS on 127.0.0.1 for the integration tests: the shared peer script
// (../shared/peers/ttrss/ttrss-peer.sh beside the checkout, or $BRONTLE_PEERS_DIR) started on a
// free port in a temporary folder, and stopped again by the pids it recorded when the object goes.
#include <filesystem>
#include <map>
#include <string>

namespace brontle::test {

class TtrssPeer {
public:
    // Starts the peer; on failure Error() says why and nothing is left running.
    TtrssPeer();
    ~TtrssPeer();
    TtrssPeer(const TtrssPeer&) = delete;
    TtrssPeer& operator=(const TtrssPeer&) = delete;

    bool Running() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    std::string Value(const std::string& key) const;
    std::string Url() const { return Value("TTRSS_PEER_URL"); }
    std::string User() const { return Value("TTRSS_PEER_USER"); }
    std::string Password() const { return Value("TTRSS_PEER_PASS"); }
    // One pass of the server's feed updater; its output ("feed 1 ok (3 articles) ...").
    std::string Update();

private:
    std::filesystem::path script_;
    std::filesystem::path root_;
    std::filesystem::path workdir_;
    std::map<std::string, std::string> env_;
    std::string error_;
};

// CI asks for every shared part: a peer that cannot start is a failure there, a skip elsewhere.
bool TtrssPeerRequired();

} // namespace brontle::test
