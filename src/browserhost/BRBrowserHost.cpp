/*
 * Runs the host's message loop: each framed message read from inFd gets one JSON answer on outFd,
 * and each valid subscribe or weblog request is handed to the reader starter. Subscription
 * questions are recognised before ordinary requests and never start the reader. Errors from
 * parsing or starting become {"ok": false, "error": ...} answers and the loop goes on; only a
 * framing error or a failed write ends it early.
 */
#include "browserhost/BRBrowserHost.h"

#include "browserhost/BRNativeMessaging.h"

#include <nlohmann/json.hpp>

namespace brontle {
namespace {

std::string Answer(const std::string& error) {
    // An empty error stands for success, which is why the successful path below calls Answer({}).
    if (error.empty())
        return nlohmann::json{{"ok", true}}.dump();
    return nlohmann::json{{"ok", false}, {"error", error}}.dump();
}

// The answer to one message: a question about subscriptions is answered from the database; any
// other request starts the reader.
std::string HandleMessage(const std::string& message, const TReaderStarter& startReader,
                          const TSubscriptionCheck& subscribed) {
    TReaderCommand command;
    try {
        if (auto addresses = ParseSubscriptionQuestion(message)) {
            std::vector<bool> answer =
                subscribed ? subscribed(*addresses) : std::vector<bool>(addresses->size(), false);
            answer.resize(addresses->size(), false);
            return nlohmann::json{{"ok", true}, {"subscribed", answer}}.dump();
        }
        command = ParseHostRequest(message);
    } catch (const EHostRequestError& error) {
        return Answer(error.what());
    }
    // Starting is outside the first try so that any std::exception from the starter, not only a
    // request error, becomes the answer.
    try {
        startReader(command);
    } catch (const std::exception& error) {
        return Answer(error.what());
    }
    return Answer({});
}

} // namespace

int ServeBrowserMessages(int inFd, int outFd, const TReaderStarter& startReader,
                         const TSubscriptionCheck& subscribed) {
    for (;;) {
        std::optional<std::string> message;
        try {
            message = ReadNativeMessage(inFd);
        } catch (const ENativeMessageError& error) {
            // The reason is sent before giving up, but whether that write succeeds does not change
            // the status 1.
            WriteNativeMessage(outFd, Answer(error.what()));
            return 1;
        }
        if (!message)
            return 0;
        if (!WriteNativeMessage(outFd, HandleMessage(*message, startReader, subscribed)))
            return 1;
    }
}

} // namespace brontle
