/*
 * Serves XML-RPC on /RPC2 from a table of handlers keyed by method name, and records each call
 * whose body parses. On sets a handler. Answer and Fault build handlers that return a fixed value
 * or a fixed fault. A non-empty RawBody overrides the whole table. The request handler and the
 * test's own calls share handlers_, calls_ and rawBody_, and every access to them goes through
 * mutex_.
 */
#include "weblog/XmlRpcFixtureServer.h"

#include "weblog/BRXmlRpcClient.h"

namespace brontle::test {

XmlRpcFixtureServer::XmlRpcFixtureServer() {
    // The raw body is checked before any parsing. A body that would not parse still gets the raw
    // reply in that mode, and nothing is recorded.
    http_.Post("/RPC2", [this](const httplib::Request& request, httplib::Response& response) {
        std::string body;
        {
            std::lock_guard lock(mutex_);
            // An empty rawBody_ means normal handling, so RawBody("") turns raw mode off again.
            if (!rawBody_.empty()) {
                response.set_content(rawBody_, "text/xml");
                return;
            }
        }
        TXmlRpcCall call;
        // A request that does not parse is answered with fault code -32700 and the parser's
        // message. It is not added to calls_.
        try {
            call = ParseMethodCall(request.body);
        } catch (const EXmlRpcError& error) {
            response.set_content(EncodeFaultResponse(-32700, error.what()), "text/xml");
            return;
        }
        // The handler is copied out under the lock and run after the lock is released. A handler
        // that calls On or Calls would otherwise lock the non-recursive mutex_ a second time and
        // deadlock.
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // The call is recorded before the lookup, so calls to unknown methods also appear in
            // Calls().
            calls_.push_back(call);
            auto found = handlers_.find(call.methodName);
            if (found != handlers_.end())
                handler = found->second;
        }
        // A method with no handler is answered with fault code -32601 and a message naming the
        // method.
        if (!handler) {
            response.set_content(EncodeFaultResponse(-32601, "server error. requested method " +
                                                                 call.methodName +
                                                                 " does not exist."),
                                 "text/xml");
            return;
        }
        // The handler's isFault decides whether its fault fields or its value are encoded.
        TXmlRpcResponse answer = handler(call);
        response.set_content(answer.isFault
                                 ? EncodeFaultResponse(answer.faultCode, answer.faultString)
                                 : EncodeMethodResponse(answer.value),
                             "text/xml");
    });
}

void XmlRpcFixtureServer::On(const std::string& method, Handler handler) {
    std::lock_guard lock(mutex_);
    // Registering the same method again replaces the earlier handler.
    handlers_[method] = std::move(handler);
}

void XmlRpcFixtureServer::Answer(const std::string& method, TXmlRpcValue value) {
    // The value is captured by copy, so every call gets the same value, whatever happens later to
    // the caller's copy.
    On(method, [value](const TXmlRpcCall&) {
        TXmlRpcResponse r;
        r.value = value;
        return r;
    });
}

void XmlRpcFixtureServer::Fault(const std::string& method, int code, const std::string& text) {
    On(method, [code, text](const TXmlRpcCall&) {
        TXmlRpcResponse r;
        r.isFault = true;
        r.faultCode = code;
        r.faultString = text;
        return r;
    });
}

void XmlRpcFixtureServer::RawBody(std::string body) {
    std::lock_guard lock(mutex_);
    rawBody_ = std::move(body);
}

std::vector<TXmlRpcCall> XmlRpcFixtureServer::Calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it without holding the lock while requests keep
    // arriving.
    return calls_;
}

std::vector<std::string> XmlRpcFixtureServer::MethodNames() const {
    std::vector<std::string> names;
    // Names come back in the order the calls were received.
    for (const auto& call : Calls())
        names.push_back(call.methodName);
    return names;
}

void XmlRpcFixtureServer::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

TXmlRpcEndpoint XmlRpcFixtureServer::Endpoint() const {
    // The port is whatever http_ is listening on. The host is always the loopback address.
    return {"127.0.0.1", http_.port(), "/RPC2"};
}

} // namespace brontle::test
