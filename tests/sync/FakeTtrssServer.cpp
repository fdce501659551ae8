#include "sync/FakeTtrssServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace brontle::test {

using Json = nlohmann::json;

FakeTtrssServer::FakeTtrssServer() {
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

void FakeTtrssServer::AddArticles(std::int64_t firstId, std::int64_t count) {
    std::lock_guard lock(mutex_);
    for (std::int64_t id = firstId; id < firstId + count; ++id)
        articles_.push_back({id, 1, "Article " + std::to_string(id)});
}

void FakeTtrssServer::SetArticle(std::int64_t id, bool unread, bool marked) {
    std::lock_guard lock(mutex_);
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

void FakeTtrssServer::Answer(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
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
    Json call = Json::parse(request.body, nullptr, false);
    const std::string op = call.is_object() ? call.value("op", "") : "";
    ops_.push_back(op);
    if (op == "login") {
        if (fault_ == Fault::WrongPassword)
            return reply({{"error", "LOGIN_ERROR"}}, 1);
        if (fault_ == Fault::ApiDisabled)
            return reply({{"error", "API_DISABLED"}}, 1);
        ++logins_;
        return reply({{"session_id", "session" + std::to_string(logins_)}, {"api_level", 15}});
    }
    if (call.value("sid", "") != "session" + std::to_string(logins_) || expireNext_) {
        expireNext_ = false;
        logins_ += 100; // the old session is gone for good
        return reply({{"error", "NOT_LOGGED_IN"}}, 1);
    }
    if (op == "getCategories")
        return reply(
            Json::array({{{"id", 1}, {"title", "Birds"}}, {{"id", -1}, {"title", "Special"}}}));
    if (op == "getFeeds")
        return reply(Json::array({{{"id", 1},
                                   {"cat_id", 1},
                                   {"title", "Harbour Gulls"},
                                   {"feed_url", "http://127.0.0.1:9/gulls.xml"}}}));
    if (op == "getHeadlines") {
        const int feed = call.value("feed_id", 0);
        const std::int64_t since = call.value("since_id", std::int64_t{0});
        const std::size_t skip = call.value("skip", 0);
        const bool unreadOnly = call.value("view_mode", "") == "unread";
        std::vector<Article> listed;
        for (const auto& article : articles_)
            if (article.id > since && (!unreadOnly || article.unread) &&
                (feed != -1 || article.marked))
                listed.push_back(article);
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
        const std::string ids = call["article_ids"].get<std::string>();
        updatedIds_.push_back(ids);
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
    reply({{"error", "UNKNOWN_METHOD"}}, 1);
}

} // namespace brontle::test
