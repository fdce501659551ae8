/*
 * Picks the protocol client for an account's kind, behind the one TSyncServer interface the
 * synchronisation uses.
 */
#include "sync/BRSyncServer.h"

namespace brontle {

std::unique_ptr<TSyncServer> MakeSyncServer(TSyncKind kind, const std::string& serverUrl,
                                            const std::string& userName,
                                            const std::string& password,
                                            const THttpClientSettings& http) {
    // Every kind other than GoogleReader gets the Tiny Tiny RSS server.
    if (kind == TSyncKind::GoogleReader)
        return MakeGreaderServer(serverUrl, userName, password, http);
    return MakeTtrssServer(serverUrl, userName, password, http);
}

} // namespace brontle
