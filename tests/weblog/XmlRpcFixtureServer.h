#pragma once
// A small XML-RPC server on 127.0.0.1 for what a real weblog cannot show: methods WordPress does
// not offer (blogger2.*), chosen answers, faults and broken responses. It answers each method
// from a table of handlers and records every call it received.
#include "support/LocalHttpServer.h"
#include "weblog/BRXmlRpcClient.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brontle::test {

class XmlRpcFixtureServer {
public:
    // The answer of one call: a value, or a fault when isFault is set.
    using Handler = std::function<TXmlRpcResponse(const TXmlRpcCall& call)>;

    XmlRpcFixtureServer();

    void On(const std::string& method, Handler handler);
    // Answers the method with this value every time.
    void Answer(const std::string& method, TXmlRpcValue value);
    void Fault(const std::string& method, int code, const std::string& text);
    // Sends this body as it is (status 200) for every call.
    void RawBody(std::string body);

    std::vector<TXmlRpcCall> Calls() const;
    std::vector<std::string> MethodNames() const;
    void ClearCalls();

    TXmlRpcEndpoint Endpoint() const;
    LocalHttpServer& Http() { return http_; }

private:
    LocalHttpServer http_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<TXmlRpcCall> calls_;
    std::string rawBody_;
};

} // namespace brontle::test
