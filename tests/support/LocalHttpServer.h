#pragma once
// A real HTTP server on 127.0.0.1 for tests: it listens on an ephemeral port from construction
// until destruction, serving routes that tests register as lambdas, and it records every request
// it answered so that tests can check what a client really sent.

// The system's cpp-httplib is a compiled library built with these features; its request type
// changes shape with them, so every user of the header must see the same definitions.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT 1
#endif
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brontle::test {

class LocalHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // What the server saw of one request (the body included, for posts).
    struct RecordedRequest {
        std::string method;
        std::string path;         // the request target without its query
        std::string target;       // the request target as sent, query included
        httplib::Headers headers; // looked up without regard to letter case
        std::string body;
        int remotePort = 0; // the client's port: equal ports mean a reused connection

        // The first value of a header; empty if absent.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    // Binds 127.0.0.1 on a free port and starts serving on a thread of its own.
    LocalHttpServer();
    // Stops serving, wakes handlers waiting in WaitForStop and joins the thread.
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Registers (or replaces) the handler for one path and method; safe while serving. The path
    // is the request target without its query ("/feed.xml"); a request sent to a proxy carries
    // the absolute address ("http://example.invalid/feed.xml"), which is matched the same way.
    void Get(const std::string& path, Handler handler) { Route("GET", path, std::move(handler)); }
    void Post(const std::string& path, Handler handler) { Route("POST", path, std::move(handler)); }
    void Route(const std::string& method, const std::string& path, Handler handler);
    // Answers every request that no route matches (default: 404 with a short text).
    void SetFallback(Handler handler);
    // Off by default: every answer says "Connection: close", so a client that keeps idle
    // connections never makes the destructor wait out the keep-alive time. Turn it on to test
    // connection reuse.
    void SetKeepAlive(bool on);

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string baseUrl() const;
    // baseUrl() + path.
    std::string Url(const std::string& path) const { return baseUrl() + path; }

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    // The last request to the given path; an empty record when there was none.
    RecordedRequest LastRequest(const std::string& path) const;
    void ClearRequests();

    // For handlers that must stall or drip data: waits for the given time and returns false,
    // or returns true at once when the server is being stopped, so no handler delays shutdown.
    bool WaitForStop(std::chrono::milliseconds timeout) const;

private:
    void Dispatch(const httplib::Request& req, httplib::Response& res);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    Handler fallback_;
    bool keepAlive_ = false;
    std::vector<RecordedRequest> requests_;

    mutable std::mutex stopMutex_;
    mutable std::condition_variable stopCv_;
    bool stopping_ = false;
};

} // namespace brontle::test
