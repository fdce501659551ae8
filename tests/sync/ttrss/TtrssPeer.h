#pragma once
// A throwaway Tiny Tiny RSS on 127.0.0.1 for the integration tests: the shared peer script
// ttrss/ttrss-peer.sh, started on a free port in a temporary folder and stopped when the object
// goes.
#include "support/ScriptPeer.h"

#include <string>

namespace brontle::test {

class TtrssPeer : public ScriptPeer {
public:
    TtrssPeer() : ScriptPeer("ttrss", "ttrss-peer.sh", "Tiny Tiny RSS", "TTRSS_PEER_URL") {}

    std::string Url() const { return Value("TTRSS_PEER_URL"); }
    std::string User() const { return Value("TTRSS_PEER_USER"); }
    std::string Password() const { return Value("TTRSS_PEER_PASS"); }
    // One pass of the server's feed updater; its output ("feed 1 ok (3 articles) ...").
    std::string Update() { return RunScript("update"); }
};

} // namespace brontle::test
