/*
 * Answers Tiny Tiny RSS API calls posted to /api/ from state that tests set up. That state and the
 * call log sit under one mutex, shared by the test thread's setters and getters and by the server
 * thread's Answer. Answer reads the JSON body, logs its op and handles login. It then checks the
 * session id against the count of logins before it dispatches the remaining ops. The HTML, 500 and
 * truncated faults answer before any parsing, so those calls never appear in Ops().
 */
#include "sync/FakeTtrssServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace brontle::test {

using Json = nlohmann::json;

FakeTtrssServer::FakeTtrssServer() {
    // Every call goes through this one route; the op inside the body picks the answer.
    http_.Post("/api/", [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
}

void FakeTtrssServer::SetFault(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

void FakeTtrssServer::ExpireSession() {
    std::lock_guard lock(mutex_);
    expireNext_ = true;
}

void FakeTtrssServer::SetTree(std::vector<Category> categories, std::vector<Feed> feeds) {
    std::lock_guard lock(mutex_);
    categories_ = std::move(categories);
    feeds_ = std::move(feeds);
}

void FakeTtrssServer::AddArticles(std::int64_t firstId, std::int64_t count, std::int64_t feedId) {
    std::lock_guard lock(mutex_);
    // Ids run from firstId to firstId+count-1: AddArticles(10, 3) adds 10, 11 and 12. A count of 0
    // or less adds none.
    for (std::int64_t id = firstId; id < firstId + count; ++id)
        articles_.push_back({id, feedId, "Article " + std::to_string(id)});
}

void FakeTtrssServer::SetArticle(std::int64_t id, bool unread, bool marked) {
    std::lock_guard lock(mutex_);
    // Every article with that id changes; an unknown id changes nothing.
    for (auto& article : articles_)
        if (article.id == id) {
            article.unread = unread;
            article.marked = marked;
        }
}

FakeTtrssServer::Article FakeTtrssServer::ArticleById(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& article : articles_)
        if (article.id == id)
            return article;
    // An unknown id gives a default Article, whose id is 0.
    return {};
}

std::vector<std::string> FakeTtrssServer::Ops() const {
    std::lock_guard lock(mutex_);
    return ops_;
}

std::vector<std::string> FakeTtrssServer::UpdatedIds() const {
    std::lock_guard lock(mutex_);
    return updatedIds_;
}

std::vector<std::int64_t> FakeTtrssServer::UnsubscribedFeeds() const {
    std::lock_guard lock(mutex_);
    return unsubscribed_;
}

void FakeTtrssServer::Answer(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // Every JSON answer has this envelope. Status 1 marks an error, with the error text in
    // content.
    auto reply = [&](const Json& content, int status = 0) {
        response.set_content(Json{{"seq", 0}, {"status", status}, {"content", content}}.dump(),
                             "text/json;charset=UTF-8");
    };
    switch (fault_) {
    case Fault::HtmlPage:
        response.set_content("<!DOCTYPE html><html><body>Welcome</body></html>", "text/html");
        return;
    case Fault::Http500:
        response.status = 500;
        return;
    case Fault::TruncatedJson:
        response.set_content(R"({"seq":0,"status":0,"content":[{"id":1,"title":"Bir)", "text/json");
        return;
    default:
        break;
    }
    // A body that is not JSON parses to a discarded value instead of throwing, and its op is
    // empty.
    Json call = Json::parse(request.body, nullptr, false);
    const std::string op = call.is_object() ? call.value("op", "") : "";
    ops_.push_back(op);
    if (op == "login") {
        // These two faults only reject logins, and a rejected login leaves logins_ as it was.
        if (fault_ == Fault::WrongPassword)
            return reply({{"error", "LOGIN_ERROR"}}, 1);
        if (fault_ == Fault::ApiDisabled)
            return reply({{"error", "API_DISABLED"}}, 1);
        ++logins_;
        // Session ids count the logins: the first is session1, the second session2.
        return reply({{"session_id", "session" + std::to_string(logins_)}, {"api_level", 15}});
    }
    // Only the id of the latest login is accepted. Example: after one login, an expiry raises
    // logins_ to 101, so session1 is refused and the next login hands out session102.
    if (call.value("sid", "") != "session" + std::to_string(logins_) || expireNext_) {
        expireNext_ = false;
        logins_ += 100; // the old session is gone for good
        return reply({{"error", "NOT_LOGGED_IN"}}, 1);
    }
    if (op == "getCategories") {
        // A category -1 "Special" always comes first, before the test's categories.
        Json list = Json::array({{{"id", -1}, {"title", "Special"}}});
        for (const auto& category : categories_)
            list.push_back({{"id", category.id}, {"title", category.title}});
        return reply(list);
    }
    if (op == "getFeeds") {
        Json list = Json::array();
        for (const auto& feed : feeds_)
            list.push_back({{"id", feed.id},
                            {"cat_id", feed.categoryId},
                            {"title", feed.title},
                            {"feed_url", feed.url}});
        return reply(list);
    }
    if (op == "unsubscribeFeed") {
        // The id is logged even when no feed has it.
        const std::int64_t id = call.value("feed_id", std::int64_t{0});
        unsubscribed_.push_back(id);
        const auto kept = std::remove_if(feeds_.begin(), feeds_.end(),
                                         [id](const Feed& feed) { return feed.id == id; });
        if (kept == feeds_.end())
            return reply({{"error", "FEED_NOT_FOUND"}}, 1);
        feeds_.erase(kept, feeds_.end());
        return reply({{"status", "OK"}});
    }
    if (op == "getHeadlines") {
        const std::int64_t feed = call.value("feed_id", std::int64_t{0});
        const std::int64_t since = call.value("since_id", std::int64_t{0});
        const std::size_t skip = call.value("skip", 0);
        const bool unreadOnly = call.value("view_mode", "") == "unread";
        std::vector<Article> listed;
        // Only feed_id -1 narrows the list, to marked articles; any other feed_id lists the
        // articles of every feed.
        for (const auto& article : articles_)
            if (article.id > since && (!unreadOnly || article.unread) &&
                (feed != -1 || article.marked))
                listed.push_back(article);
        // The newest id comes first, and a page holds at most 200 articles starting at index skip.
        // With ids 1 to 450, since_id 0 and skip 200, the page runs from 250 down to 51.
        std::sort(listed.begin(), listed.end(),
                  [](const Article& a, const Article& b) { return a.id > b.id; });
        Json page = Json::array();
        for (std::size_t i = skip; i < listed.size() && i < skip + 200; ++i)
            page.push_back({{"id", listed[i].id},
                            {"feed_id", listed[i].feedId},
                            {"title", listed[i].title},
                            {"link", "http://127.0.0.1:9/" + std::to_string(listed[i].id)},
                            {"unread", listed[i].unread},
                            {"marked", listed[i].marked},
                            {"published", false},
                            {"updated", 1715105100},
                            {"content", "<p>body</p>"}});
        return reply(page);
    }
    if (op == "updateArticle") {
        if (!call["article_ids"].is_string()) {
            response.status = 500; // as the real server does for an array
            return;
        }
        // article_ids is a comma-separated list such as "3,5"; updated counts the articles
        // changed.
        const std::string ids = call["article_ids"].get<std::string>();
        updatedIds_.push_back(ids);
        // Field 2 sets unread, and any other field sets marked. Mode 1 sets it true, any other
        // mode false.
        const int field = call.value("field", -1);
        const bool value = call.value("mode", 0) == 1;
        std::stringstream list(ids);
        int updated = 0;
        for (std::string id; std::getline(list, id, ',');)
            for (auto& article : articles_)
                if (article.id == std::stoll(id)) {
                    (field == 2 ? article.unread : article.marked) = value;
                    ++updated;
                }
        return reply({{"status", "OK"}, {"updated", updated}});
    }
    // Any other op that passed the session check is refused.
    reply({{"error", "UNKNOWN_METHOD"}}, 1);
}

} // namespace brontle::test
