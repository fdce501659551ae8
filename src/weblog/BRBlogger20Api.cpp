// The Blogger 2.0 client (the XML-RPC draft): an authentication struct instead of the user name
// and password parameters, and the post's options in a struct of their own.
#include "weblog/BRWeblogProxy.h"

namespace brontle {

// Every blogger2 call below takes this struct first; it carries the account's credentials and the
// fixed application key and client identifier.
TXmlRpcValue TBRBlogger20API::Authentication() const {
    TXmlRpcValue auth = TXmlRpcValue::Struct();
    auth.Add("username", Text(userName_));
    auth.Add("password", Text(password_));
    auth.Add("appkey", Text(kBlogger2AppKey));
    auth.Add("clientID", Text(kBlogger2ClientId));
    return auth;
}

// withId adds postID, so one struct serves both newPost, where no id exists yet, and editPost. The
// title is sent twice, at top level and in postOptions. The categories member is left out when the
// list is empty.
TXmlRpcValue TBRBlogger20API::PostStruct(const TPostDetail& post, bool withId) const {
    TXmlRpcValue s = TXmlRpcValue::Struct();
    if (withId)
        s.Add("postID", Text(post.PostId));
    s.Add("blogID", Text(blogId_));
    s.Add("body", Text(post.Description));
    s.Add("title", Text(post.Title));
    // The draft sends the date as the day count itself.
    s.Add("dateCreated", TXmlRpcValue::Double(post.DateCreated));
    TXmlRpcValue options = TXmlRpcValue::Struct();
    options.Add("title", Text(post.Title));
    if (!post.CategoryIds.empty()) {
        TXmlRpcValue ids = TXmlRpcValue::Array();
        for (const auto& id : post.CategoryIds)
            ids.Append(Text(id));
        options.Add("categories", std::move(ids));
    }
    s.Add("postOptions", std::move(options));
    return s;
}

namespace {

// The struct holds a single true flag: doPublish to publish, makeDraft otherwise.
TXmlRpcValue Action(bool publish) {
    TXmlRpcValue action = TXmlRpcValue::Struct();
    action.Add(publish ? "doPublish" : "makeDraft", TXmlRpcValue::Boolean(true));
    return action;
}

} // namespace

std::string TBRBlogger20API::NewPost(const TPostDetail& post, bool publish) {
    TXmlRpcValue answer;
    // A failed call returns an empty string; otherwise the answer is returned as text, as the new
    // post's identifier.
    if (!Call("blogger2.newPost", {Authentication(), PostStruct(post, false), Action(publish)},
              answer))
        return {};
    return answer.AsText();
}

bool TBRBlogger20API::EditPost(const TPostDetail& post, bool publish) {
    TXmlRpcValue answer;
    if (!Call("blogger2.editPost", {Authentication(), PostStruct(post, true), Action(publish)},
              answer))
        return false;
    return answer.AsBoolean();
}

// When the call fails, the post keeps its default values with an empty PostId, which
// GetRecentPosts uses to recognise a post it could not fetch.
TPostDetail TBRBlogger20API::GetPost(const std::string& postId) {
    TXmlRpcValue which = TXmlRpcValue::Struct();
    which.Add("postID", Text(postId));
    which.Add("blogID", Text(blogId_));
    TXmlRpcValue answer;
    TPostDetail post;
    if (Call("blogger2.getPost", {Authentication(), std::move(which)}, answer))
        ReadPost(post, answer);
    return post;
}

TCategoryDetails TBRBlogger20API::GetCategories() {
    TXmlRpcValue answer;
    if (!Call("blogger2.getBlogCategories", {Authentication(), Text(blogId_)}, answer))
        return {};
    TCategoryDetails categories;
    // Each answer item is a name, and that name is used for both fields of the category entry.
    for (const auto& name : answer.Items())
        categories.push_back({name.AsText(), name.AsText()});
    return categories;
}

TPostDetails TBRBlogger20API::GetRecentPosts(int count) {
    // failed_ is reset before the inherited list call and read after it; when it is set, the list
    // is returned without fetching each post in full.
    failed_ = false;
    TPostDetails posts = TBRBlogger10Api::GetRecentPosts(count);
    if (failed_)
        return posts;
    // Makes one getPost call per listed post and replaces the listed entry with the full result.
    for (auto& listed : posts) {
        TPostDetail fetched = GetPost(listed.PostId);
        // A post the server would not hand out stays as the list gave it.
        if (fetched.PostId.empty())
            continue;
        // A full post without a date keeps the date the list gave.
        if (fetched.DateCreated == 0)
            fetched.DateCreated = listed.DateCreated;
        listed = std::move(fetched);
    }
    return posts;
}

// Later sources override earlier ones: the title in postOptions replaces the top-level title, and
// the dateCreated in postParams replaces the top-level date. The nested values are read only when
// they are structs.
void TBRBlogger20API::ReadPost(TPostDetail& post, const TXmlRpcValue& s) const {
    post.PostId = s.Member("postID").AsText();
    if (const TXmlRpcValue* v = s.Find("body"))
        post.Description = v->AsText();
    if (const TXmlRpcValue* v = s.Find("title"))
        post.Title = v->AsText();
    if (const TXmlRpcValue* v = s.Find("userid"))
        post.UserId = v->AsText();
    if (const TXmlRpcValue* v = s.Find("dateCreated"))
        post.DateCreated = v->AsLocalDayCount();
    if (const TXmlRpcValue* options = s.Find("postOptions");
        options != nullptr && options->Is(TXmlRpcType::Struct)) {
        if (const TXmlRpcValue* title = options->Find("title"))
            post.Title = title->AsText();
    }
    if (const TXmlRpcValue* params = s.Find("postParams");
        params != nullptr && params->Is(TXmlRpcType::Struct)) {
        if (const TXmlRpcValue* date = params->Find("dateCreated"))
            post.DateCreated = date->AsLocalDayCount();
    }
}

} // namespace brontle
