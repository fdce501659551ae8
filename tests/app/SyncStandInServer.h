/*
 * Fakes a Tiny Tiny RSS JSON API on a local HTTP server with one POST handler that branches on the
 * request's "op". The subscribe, unsubscribe and article-update calls are recorded under a mutex,
 * and tests read copies of those records through the accessors. Tests set the atomic flags from
 * their own thread while the handler runs on the server's thread, which changes the answers it
 * gives. feeds_ grows and shrinks with subscriptions, so getFeeds reports what earlier calls did.
 */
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
// unread headlines, and subscribing and unsubscribing. It can refuse the password or every
// subscription, or hold every answer until the test ends.
class TStandInServer {
public:
    // Atomics because the test thread writes these while request handlers read them on the
    // server's threads.
    std::atomic<bool> refusePassword{false};
    std::atomic<bool> stall{false};
    std::atomic<int> held{0}; // calls being held back while stalled
    std::atomic<bool> failUpdates{false};
    std::atomic<bool> refuseSubscribe{false}; // answers that the feed could not be downloaded

    // The subscribeToFeed calls received, as "feed_url category_id".
    std::vector<std::string> subscriptions() const {
        // Returns a copy taken under the lock, so the caller gets a snapshot while the handler may
        // keep appending.
        std::lock_guard lock(mutex_);
        return subscriptions_;
    }
    // The feed ids of the unsubscribeFeed calls received.
    std::vector<int> unsubscribed() const {
        std::lock_guard lock(mutex_);
        return unsubscribed_;
    }

    // The updateArticle calls received, as "article_ids field mode".
    std::vector<std::string> updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }

    TStandInServer() {
        // Every API call arrives as a POST to /api/ with a JSON body; the handler is registered
        // only after all members exist.
        http_.Post("/api/", [this](const httplib::Request& request, httplib::Response& response) {
            // While stalled the call gets no answer until the server stops or 30 seconds pass;
            // held lets a test see that a call has reached the server.
            if (stall) {
                ++held;
                http_.WaitForStop(std::chrono::seconds(30));
                return;
            }
            // Parsed without exceptions, so a malformed body yields a discarded value, op becomes
            // empty and the call falls through to UNKNOWN_METHOD.
            const nlohmann::json call = nlohmann::json::parse(request.body, nullptr, false);
            const std::string op = call.is_object() ? call.value("op", "") : "";
            // Status 0 in the envelope is success and 1 an error, with the payload under
            // "content".
            auto reply = [&](const nlohmann::json& content, int status = 0) {
                response.set_content(
                    nlohmann::json{{"seq", 0}, {"status", status}, {"content", content}}.dump(),
                    "text/json");
            };
            if (op == "login")
                return refusePassword ? reply({{"error", "LOGIN_ERROR"}}, 1)
                                      : reply({{"session_id", "s1"}, {"api_level", 15}});
            // A failing update is answered before anything is recorded, so updates() lists only
            // accepted ones; article_ids "1", field 2, mode 0 is kept as "1 2 0".
            if (op == "updateArticle") {
                if (failUpdates)
                    return reply({{"error", "NOT_LOGGED_IN"}}, 1);
                std::lock_guard lock(mutex_);
                updates_.push_back(call.value("article_ids", "") + " " +
                                   std::to_string(call.value("field", -1)) + " " +
                                   std::to_string(call.value("mode", -1)));
                return reply({{"status", "OK"}, {"updated", 1}});
            }
            // A refusal still has envelope status 0 and carries code 5 and its message inside
            // content; an accepted one adds a feed titled "Subscribed N", where the first
            // subscription gets id 2 and the next 3.
            if (op == "subscribeToFeed") {
                if (refuseSubscribe)
                    return reply({{"status", {{"code", 5}, {"message", "HTTP 404"}}}});
                std::lock_guard lock(mutex_);
                subscriptions_.push_back(call.value("feed_url", "") + " " +
                                         std::to_string(call.value("category_id", -1)));
                feeds_.push_back({{"id", nextFeedId_},
                                  {"cat_id", call.value("category_id", 0)},
                                  {"title", "Subscribed " + std::to_string(nextFeedId_)},
                                  {"feed_url", call.value("feed_url", "")}});
                return reply({{"status", {{"code", 1}, {"feed_id", nextFeedId_++}}}});
            }
            // The id is recorded even when no feed has it; feeds_ is rebuilt without every entry
            // carrying that id.
            if (op == "unsubscribeFeed") {
                std::lock_guard lock(mutex_);
                const int id = call.value("feed_id", -1);
                unsubscribed_.push_back(id);
                nlohmann::json kept = nlohmann::json::array();
                for (const nlohmann::json& feed : feeds_)
                    if (feed["id"] != id)
                        kept.push_back(feed);
                feeds_ = kept;
                return reply({{"status", "OK"}});
            }
            if (op == "getCategories")
                return reply(nlohmann::json::array({{{"id", 1}, {"title", "Birds"}}}));
            if (op == "getFeeds") {
                std::lock_guard lock(mutex_);
                return reply(feeds_);
            }
            // Only the first page of a query that is not the starred one (feed_id -1) returns
            // headlines 1 and 2 of feed 1; any skip or since_id gives an empty page, which ends
            // paging.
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
            // Any op not handled above, including an empty one, gets this error.
            reply({{"error", "UNKNOWN_METHOD"}}, 1);
        });
    }
    std::string Url() const { return http_.Url("/"); }
    std::size_t RequestCount() const { return http_.RequestCount(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> updates_;
    std::vector<std::string> subscriptions_;
    std::vector<int> unsubscribed_;
    // Starts with feed 1 in category 1, the feed that getHeadlines' items belong to.
    nlohmann::json feeds_ = nlohmann::json::array({{{"id", 1},
                                                    {"cat_id", 1},
                                                    {"title", "Harbour Gulls"},
                                                    {"feed_url", "http://127.0.0.1:9/gulls.xml"}}});
    // Follows the initial feed's id 1 and is incremented only by an accepted subscription.
    int nextFeedId_ = 2;
    // Declared last so it is destroyed first, stopping the handler before the mutex and vectors it
    // uses are destroyed.
    LocalHttpServer http_;
};

} // namespace brontle::test
