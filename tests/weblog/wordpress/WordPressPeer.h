#pragma once
// A throwaway WordPress on 127.0.0.1 for the integration tests: the shared peer script
// wordpress/wp-peer.sh, started on a free port in a temporary folder and stopped when the object
// goes.
#include "support/ScriptPeer.h"

#include <string>

namespace brontle::test {

class WordPressPeer : public ScriptPeer {
public:
    WordPressPeer() : ScriptPeer("wordpress", "wp-peer.sh", "WordPress", "WP_PEER_XMLRPC") {}

    // Values of peer.env (WP_PEER_XMLRPC, WP_PEER_PASS, WP_PEER_CAT_BIRDS, ...) by name.
    std::string XmlRpcUrl() const { return Value("WP_PEER_XMLRPC"); }
    std::string HomeUrl() const { return Value("WP_PEER_URL"); }
    std::string User() const { return Value("WP_PEER_USER"); }
    std::string Password() const { return Value("WP_PEER_PASS"); }
};

} // namespace brontle::test
