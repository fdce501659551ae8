#include "browserhost/BRBrowserHost.h"

#include "browserhost/BRNativeMessaging.h"

#include <nlohmann/json.hpp>

namespace brontle {
namespace {

std::string Answer(const std::string& error) {
    if (error.empty())
        return nlohmann::json{{"ok", true}}.dump();
    return nlohmann::json{{"ok", false}, {"error", error}}.dump();
}

// The answer to one message: empty error when the reader was started.
std::string HandleMessage(const std::string& message, const TReaderStarter& startReader) {
    TReaderCommand command;
    try {
        command = ParseHostRequest(message);
    } catch (const EHostRequestError& error) {
        return error.what();
    }
    try {
        startReader(command);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

} // namespace

int ServeBrowserMessages(int inFd, int outFd, const TReaderStarter& startReader) {
    for (;;) {
        std::optional<std::string> message;
        try {
            message = ReadNativeMessage(inFd);
        } catch (const ENativeMessageError& error) {
            WriteNativeMessage(outFd, Answer(error.what()));
            return 1;
        }
        if (!message)
            return 0;
        if (!WriteNativeMessage(outFd, Answer(HandleMessage(*message, startReader))))
            return 1;
    }
}

} // namespace brontle
