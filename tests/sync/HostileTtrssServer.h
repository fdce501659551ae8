#pragma once
// A Tiny Tiny RSS stand-in on 127.0.0.1 whose answers a test writes, for what a hostile server
// sends: every op has a plain answer (a session, one category, one feed, no headlines) until the
// test replaces it with a handler of its own.
#include "support/LocalHttpServer.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brontle::test {

class HostileTtrssServer {
public:
    using Handler = std::function<void(const nlohmann::json& call, httplib::Response& response)>;

    HostileTtrssServer() {
        for (const char* op : {"login", "getCategories", "getFeeds", "getHeadlines"})
            Restore(op);
        http_.Post("/api/", [this](const httplib::Request& request, httplib::Response& response) {
            const nlohmann::json call = nlohmann::json::parse(request.body, nullptr, false);
            const std::string op = call.is_object() ? call.value("op", "") : "";
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                ops_.push_back(op);
                auto found = handlers_.find(op);
                if (found != handlers_.end())
                    handler = found->second;
            }
            if (handler)
                handler(call, response);
            else
                Reply(response, {{"error", "UNKNOWN_METHOD"}}, 1);
        });
    }

    // Answers the op with the handler from now on.
    void On(const std::string& op, Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_[op] = std::move(handler);
    }

    // Gives the op its plain answer again.
    void Restore(const std::string& op) {
        nlohmann::json content;
        if (op == "login")
            content = {{"session_id", "s1"}, {"api_level", 15}};
        else if (op == "getCategories")
            content = nlohmann::json::array({{{"id", 1}, {"title", "Birds"}}});
        else if (op == "getFeeds")
            content = nlohmann::json::array({{{"id", 1},
                                              {"cat_id", 1},
                                              {"title", "Harbour Gulls"},
                                              {"feed_url", "http://127.0.0.1:9/g.xml"}}});
        else
            content = nlohmann::json::array();
        On(op, [content](const nlohmann::json&, httplib::Response& response) {
            Reply(response, content);
        });
    }

    // An answer of the API with this content.
    static void Reply(httplib::Response& response, const nlohmann::json& content, int status = 0) {
        Raw(response, nlohmann::json{{"seq", 0}, {"status", status}, {"content", content}}.dump());
    }
    static void Raw(httplib::Response& response, const std::string& body) {
        response.set_content(body, "text/json;charset=UTF-8");
    }

    std::string Url() const { return http_.Url("/"); }
    LocalHttpServer& Http() { return http_; }
    // The ops of the calls received, in order.
    std::vector<std::string> Ops() const {
        std::lock_guard lock(mutex_);
        return ops_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> ops_;
    LocalHttpServer http_;
};

} // namespace brontle::test
