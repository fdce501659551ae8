#pragma once
// The host's conversation with the browser: read each message, answer it, and start the reader
// for each valid request. Answers are {"ok": true} or {"ok": false, "error": "<why>"}.
#include "browserhost/BRHostRequest.h"

#include <functional>
#include <string>
#include <vector>

namespace brontle {

// Starts the reader with the command; raises an exception whose message is the answer's error.
using TReaderStarter = std::function<void(const TReaderCommand&)>;
// For each address: whether the user subscribes to it already (a "subscribed" question is
// answered {"ok": true, "subscribed": [true, false, ...]}).
using TSubscriptionCheck = std::function<std::vector<bool>(const std::vector<std::string>&)>;

// Serves until the input ends. A request that fails its checks is answered with an error and
// starts nothing; a message that breaks the framing is answered and ends the conversation (what
// follows cannot be told apart from message bytes). Returns the process exit status: 0 after a
// clean end, 1 after a framing error or when the browser stopped listening.
int ServeBrowserMessages(int inFd, int outFd, const TReaderStarter& startReader,
                         const TSubscriptionCheck& subscribed = {});

} // namespace brontle
