#pragma once
// A stand-in Tiny Tiny RSS server for the window's sync tests: the few API calls a sync makes,
// with the state changes it was sent.
#include "support/LocalHttpServer.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace brontle::test {

// The few API calls a first sync makes, from a server with one category, one feed and two
// unread headlines. It can refuse the password, or hold every answer until the test ends.
class TStandInServer {
public:
    std::atomic<bool> refusePassword{false};
    std::atomic<bool> stall{false};
    std::atomic<int> held{0}; // calls being held back while stalled
    std::atomic<bool> failUpdates{false};

    // The updateArticle calls received, as "article_ids field mode".
    std::vector<std::string> updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }

    TStandInServer() {
        http_.Post("/api/", [this](const httplib::Request& request, httplib::Response& response) {
            if (stall) {
                ++held;
                http_.WaitForStop(std::chrono::seconds(30));
                return;
            }
            const nlohmann::json call = nlohmann::json::parse(request.body, nullptr, false);
            const std::string op = call.is_object() ? call.value("op", "") : "";
            auto reply = [&](const nlohmann::json& content, int status = 0) {
                response.set_content(
                    nlohmann::json{{"seq", 0}, {"status", status}, {"content", content}}.dump(),
                    "text/json");
            };
            if (op == "login")
                return refusePassword ? reply({{"error", "LOGIN_ERROR"}}, 1)
                                      : reply({{"session_id", "s1"}, {"api_level", 15}});
            if (op == "updateArticle") {
                if (failUpdates)
                    return reply({{"error", "NOT_LOGGED_IN"}}, 1);
                std::lock_guard lock(mutex_);
                updates_.push_back(call.value("article_ids", "") + " " +
                                   std::to_string(call.value("field", -1)) + " " +
                                   std::to_string(call.value("mode", -1)));
                return reply({{"status", "OK"}, {"updated", 1}});
            }
            if (op == "getCategories")
                return reply(nlohmann::json::array({{{"id", 1}, {"title", "Birds"}}}));
            if (op == "getFeeds")
                return reply(
                    nlohmann::json::array({{{"id", 1},
                                            {"cat_id", 1},
                                            {"title", "Harbour Gulls"},
                                            {"feed_url", "http://127.0.0.1:9/gulls.xml"}}}));
            if (op == "getHeadlines") {
                nlohmann::json page = nlohmann::json::array();
                const bool firstPage = call.value("skip", 0) == 0 &&
                                       call.value("since_id", 0) == 0 &&
                                       call.value("feed_id", 0) != -1; // nothing starred
                for (int id = 1; firstPage && id <= 2; ++id)
                    page.push_back({{"id", id},
                                    {"feed_id", 1},
                                    {"title", "Gull " + std::to_string(id)},
                                    {"link", "http://127.0.0.1:9/" + std::to_string(id)},
                                    {"unread", true},
                                    {"marked", false},
                                    {"published", false},
                                    {"updated", 1715105100},
                                    {"content", "<p>gull</p>"}});
                return reply(page);
            }
            reply({{"error", "UNKNOWN_METHOD"}}, 1);
        });
    }
    std::string Url() const { return http_.Url("/"); }
    std::size_t RequestCount() const { return http_.RequestCount(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> updates_;
    LocalHttpServer http_;
};

} // namespace brontle::test
