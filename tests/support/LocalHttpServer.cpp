#include "support/LocalHttpServer.h"

#include <stdexcept>

namespace brontle::test {

std::string LocalHttpServer::RecordedRequest::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool LocalHttpServer::RecordedRequest::HasHeader(const std::string& name) const {
    return headers.find(name) != headers.end();
}

LocalHttpServer::LocalHttpServer() {
    // Short keep-alive so that idle client connections never hold up the shutdown.
    server_.set_keep_alive_timeout(1);
    // Every method goes through one dispatcher, so routes can be added while the server runs
    // (the library's own route tables must not change once it listens).
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        Dispatch(req, res);
    };
    server_.Get(".*", dispatch);
    server_.Post(".*", dispatch);
    server_.Put(".*", dispatch);
    server_.Patch(".*", dispatch);
    server_.Delete(".*", dispatch);
    server_.Options(".*", dispatch);

    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the local HTTP server cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket already accepts connections after the bind; waiting for the loop to run keeps
    // a quick destruction from stopping a server that has not started yet.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

void LocalHttpServer::Route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{method, path}] = std::move(handler);
}

void LocalHttpServer::SetFallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

void LocalHttpServer::SetKeepAlive(bool on) {
    std::lock_guard lock(mutex_);
    keepAlive_ = on;
}

std::string LocalHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LocalHttpServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    bool keepAlive;
    {
        std::lock_guard lock(mutex_);
        keepAlive = keepAlive_;
        RecordedRequest record;
        record.method = req.method;
        record.path = req.path;
        record.target = req.target;
        record.headers = req.headers;
        record.body = req.body;
        record.remotePort = req.remote_port;
        requests_.push_back(std::move(record));

        // A HEAD request is served by the GET route, as a server would.
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        auto it = routes_.find({method, req.path});
        if (it != routes_.end())
            handler = it->second;
        else
            handler = fallback_;
    }
    // The handler runs outside the lock: it may stall, and other requests must go on meanwhile.
    if (handler) {
        handler(req, res);
    } else {
        res.status = 404;
        res.set_content("Not found", "text/plain");
    }
    if (!keepAlive && !res.has_header("Connection"))
        res.set_header("Connection", "close");
}

std::vector<LocalHttpServer::RecordedRequest> LocalHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LocalHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

LocalHttpServer::RecordedRequest LocalHttpServer::LastRequest(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return {};
}

void LocalHttpServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool LocalHttpServer::WaitForStop(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(stopMutex_);
    return stopCv_.wait_for(lock, timeout, [this] { return stopping_; });
}

} // namespace brontle::test
