// The Blogger 1.0, MetaWeblog and MovableType clients.
#include "weblog/BRWeblogProxy.h"

#include <cstdio>
#include <mutex>

namespace brontle {

namespace {

// Built on first use; it guards Reporter's callback, so a set and a read from different threads
// don't overlap.
std::mutex& ReporterMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until SetWeblogFaultReporter gives it a callback; ReportWeblogFault does nothing while it
// is empty.
WeblogFaultReporter& Reporter() {
    static WeblogFaultReporter reporter;
    return reporter;
}

// A member the answer may leave out, as text.
void TakeText(const TXmlRpcValue& s, const char* name, std::string& field) {
    if (const TXmlRpcValue* v = s.Find(name))
        field = v->AsText();
}

// An absent member leaves the field as it was; a present one is converted to a local day count.
void TakeDate(const TXmlRpcValue& s, const char* name, double& field) {
    if (const TXmlRpcValue* v = s.Find(name))
        field = v->AsLocalDayCount();
}

} // namespace

// For example, code 4 with the text "bad login" gives "Error: (4) bad login".
std::string FaultMessage(int code, const std::string& text) {
    return "Error: (" + std::to_string(code) + ") " + text;
}

void SetWeblogFaultReporter(WeblogFaultReporter reporter) {
    std::lock_guard lock(ReporterMutex());
    Reporter() = std::move(reporter);
}

// The callback is copied under the lock and called after the lock is released, so a callback that
// calls SetWeblogFaultReporter cannot deadlock on the non-recursive mutex.
void ReportWeblogFault(const std::string& message) {
    WeblogFaultReporter reporter;
    {
        std::lock_guard lock(ReporterMutex());
        reporter = Reporter();
    }
    if (reporter)
        reporter(message);
}

// Uses this client's own limits when it has them and the current global ones otherwise. On a fault
// the message is stored, failed_ is set, the fault is reported and result is left untouched. A
// successful call does not clear failed_.
bool IBRWeblogApi::Call(const std::string& method, const std::vector<TXmlRpcValue>& params,
                        TXmlRpcValue& result) {
    TXmlRpcResponse response =
        PerformXmlRpcCall(endpoint_, method, params, limits_ ? *limits_ : CurrentXmlRpcLimits());
    if (response.isFault) {
        lastFault_ = FaultMessage(response.faultCode, response.faultString);
        failed_ = true;
        ReportWeblogFault(lastFault_);
        return false;
    }
    result = std::move(response.value);
    return true;
}

// --- Blogger 1.0
// ----------------------------------------------------------------------------------

TBlogDetails TBRBlogger10Api::GetUsersBlogs() {
    TXmlRpcValue answer;
    if (!Call("blogger.getUsersBlogs",
              {Text(kAppKeyGetUsersBlogs), Text(userName_), Text(password_)}, answer))
        return {};
    TBlogDetails blogs;
    for (const auto& entry : answer.Items()) {
        TBlogDetail blog;
        // The members read with Member here are taken as always present, while TakeText is used
        // for the ones an answer may leave out.
        blog.Url = entry.Member("url").AsText();
        blog.BlogId = entry.Member("blogid").AsText();
        blog.BlogName = entry.Member("blogName").AsText();
        blogs.push_back(std::move(blog));
    }
    return blogs;
}

TPostDetails TBRBlogger10Api::GetRecentPosts(int count) {
    TXmlRpcValue answer;
    // The requested count goes to the server as an XML-RPC int.
    if (!Call("blogger.getRecentPosts",
              {Text(kAppKeyGetRecentPosts), Text(blogId_), Text(userName_), Text(password_),
               TXmlRpcValue::Int(count)},
              answer))
        return {};
    TPostDetails posts;
    for (const auto& entry : answer.Items()) {
        TPostDetail post;
        // The list is blogger.getRecentPosts' whichever client asks (Blogger 2.0 too).
        TBRBlogger10Api::ReadPost(post, entry);
        posts.push_back(std::move(post));
    }
    return posts;
}

bool TBRBlogger10Api::DeletePost(const std::string& postId) {
    TXmlRpcValue answer;
    // The result is only whether the call succeeded; the answer's value is not looked at.
    return Call("blogger.deletePost",
                {Text(kAppKeyDeletePost), Text(postId), Text(userName_), Text(password_),
                 TXmlRpcValue::Boolean(true)},
                answer);
}

// Only postid is required; content, userid and dateCreated are optional. The title is never read,
// because this list does not fill it.
void TBRBlogger10Api::ReadPost(TPostDetail& post, const TXmlRpcValue& s) const {
    post.PostId = s.Member("postid").AsText();
    TakeText(s, "content", post.Description);
    TakeText(s, "userid", post.UserId);
    TakeDate(s, "dateCreated", post.DateCreated);
}

// --- MetaWeblog
// -----------------------------------------------------------------------------------

TXmlRpcValue TBRMetaWeblogApi::ContentStruct(const TPostDetail& post, bool withDate) const {
    // withDate is true only from NewPost. A DateCreated of 0 or less sends no date, and the server
    // then chooses one.
    TXmlRpcValue content = TXmlRpcValue::Struct();
    content.Add("title", Text(post.Title));
    content.Add("description", Text(post.Description));
    // Sent in UTC with its zone: a date without one would be read in the server's own zone.
    if (withDate && post.DateCreated > 0)
        content.Add("dateCreated", TXmlRpcValue::DateTime(
                                       TXmlRpcDateTime::UtcFromLocalDayCount(post.DateCreated)));
    // The interface names categories by name, and its category ids are those names.
    if (!post.CategoryIds.empty()) {
        // Each category id is sent as a plain string in the "categories" array.
        TXmlRpcValue names = TXmlRpcValue::Array();
        for (const auto& id : post.CategoryIds)
            names.Append(Text(id));
        content.Add("categories", std::move(names));
    }
    return content;
}

std::string TBRMetaWeblogApi::NewPost(const TPostDetail& post, bool publish) {
    TXmlRpcValue answer;
    // Returns an empty string on failure; otherwise the answer's text is the new post's id.
    if (!Call("metaWeblog.newPost",
              {Text(blogId_), Text(userName_), Text(password_), ContentStruct(post, true),
               TXmlRpcValue::Boolean(publish)},
              answer))
        return {};
    return answer.AsText();
}

bool TBRMetaWeblogApi::EditPost(const TPostDetail& post, bool publish) {
    TXmlRpcValue answer;
    // The first parameter is the post id, not the blog id. No date is sent (withDate is false), so
    // an edit leaves the server's date as it was.
    return Call("metaWeblog.editPost",
                {Text(post.PostId), Text(userName_), Text(password_), ContentStruct(post, false),
                 TXmlRpcValue::Boolean(publish)},
                answer);
}

TPostDetail TBRMetaWeblogApi::GetPost(const std::string& postId) {
    TXmlRpcValue answer;
    TPostDetail post;
    // On failure the post is returned default-built, with an empty PostId; Synchronise takes an
    // empty PostId to mean nothing was read.
    if (Call("metaWeblog.getPost", {Text(postId), Text(userName_), Text(password_)}, answer))
        ReadPost(post, answer);
    return post;
}

TPostDetails TBRMetaWeblogApi::GetRecentPosts(int count) {
    TXmlRpcValue answer;
    if (!Call("metaWeblog.getRecentPosts",
              {Text(blogId_), Text(userName_), Text(password_), TXmlRpcValue::Int(count)}, answer))
        return {};
    TPostDetails posts;
    for (const auto& entry : answer.Items()) {
        TPostDetail post;
        ReadPost(post, entry);
        posts.push_back(std::move(post));
    }
    return posts;
}

TCategoryDetails TBRMetaWeblogApi::GetCategories() {
    TXmlRpcValue answer;
    if (!Call("metaWeblog.getCategories", {Text(blogId_), Text(userName_), Text(password_)},
              answer))
        return {};
    TCategoryDetails categories;
    for (const auto& entry : answer.Items()) {
        TCategoryDetail category;
        const TXmlRpcValue& description = entry.Member("description");
        const TXmlRpcValue* title = entry.Find("title");
        // The name comes from "title" when the entry has one and from "description" otherwise. The
        // id is always "description", matching ContentStruct, which sends ids as names.
        category.Name = (title != nullptr ? *title : description).AsText();
        category.Id = description.AsText();
        categories.push_back(std::move(category));
    }
    return categories;
}

std::string TBRMetaWeblogApi::NewMediaObject(const std::string& fileName,
                                             const std::string& bytes) {
    TXmlRpcValue file = TXmlRpcValue::Struct();
    file.Add("name", Text(fileName));
    // The file's bytes travel as base64 inside the "bits" member.
    file.Add("bits", TXmlRpcValue::Base64(bytes));
    TXmlRpcValue answer;
    if (!Call("metaWeblog.newMediaObject",
              {Text(blogId_), Text(userName_), Text(password_), std::move(file)}, answer))
        return {};
    // An empty string means the call failed; otherwise the URL is whatever the server returned,
    // which may be relative.
    return answer.Member("url").AsText();
}

void TBRMetaWeblogApi::ReadPost(TPostDetail& post, const TXmlRpcValue& s) const {
    post.PostId = s.Member("postid").AsText();
    // A server that keeps the UTC date beside the local one (WordPress) gives the instant
    // without doubt; the plain date is in the weblog's own zone, which the client cannot know.
    if (const TXmlRpcValue* gmt = s.Find("date_created_gmt");
        gmt != nullptr && gmt->Is(TXmlRpcType::DateTime)) {
        // The GMT value is used only when it really is a DateTime; anything else falls back to
        // dateCreated below.
        TXmlRpcDateTime utc = gmt->DateTimeValue();
        // A date that came without a zone is given zone 0, so it is read as UTC rather than as
        // local time.
        if (!utc.zoneMinutes)
            utc.zoneMinutes = 0;
        post.DateCreated = utc.ToLocalDayCount();
    } else {
        TakeDate(s, "dateCreated", post.DateCreated);
    }
    TakeText(s, "userid", post.UserId);
    TakeText(s, "description", post.Description);
    TakeText(s, "title", post.Title);
    TakeText(s, "link", post.Link);
    TakeText(s, "permaLink", post.PermaLink);
    ReadCategories(post, s);
}

// Appends and does not clear: each name goes into both lists, since this interface uses names as
// ids. An absent or non-array member leaves both lists unchanged.
void TBRMetaWeblogApi::ReadCategories(TPostDetail& post, const TXmlRpcValue& s) const {
    const TXmlRpcValue* categories = s.Find("categories");
    if (categories == nullptr || !categories->Is(TXmlRpcType::Array))
        return;
    for (const auto& name : categories->Items()) {
        post.Categories.push_back(name.AsText());
        post.CategoryIds.push_back(name.AsText());
    }
}

// --- MovableType
// ----------------------------------------------------------------------------------

TXmlRpcValue TBRMovableTypeApi::ContentStruct(const TPostDetail& post, bool) const {
    // Categories go by id through mt.setPostCategories, and the server dates a new post itself.
    TXmlRpcValue content = TXmlRpcValue::Struct();
    // The bool (withDate) is ignored, so edits and new posts carry the same two members.
    content.Add("title", Text(post.Title));
    content.Add("description", Text(post.Description));
    return content;
}

std::string TBRMovableTypeApi::NewPost(const TPostDetail& post, bool publish) {
    // An empty id, or a post without categories, stops here and returns the metaWeblog result
    // unchanged.
    std::string id = TBRMetaWeblogApi::NewPost(post, publish);
    if (id.empty() || post.CategoryIds.empty())
        return id;
    // The post exists without its categories when this fails; Failed says so.
    return SetPostCategories(id, post.CategoryIds) ? id : std::string();
}

bool TBRMovableTypeApi::EditPost(const TPostDetail& post, bool publish) {
    if (!TBRMetaWeblogApi::EditPost(post, publish))
        return false;
    // Categories are set only after the edit succeeded. An empty CategoryIds sends no category
    // call at all, so the post's categories on the server stay unchanged.
    return post.CategoryIds.empty() || SetPostCategories(post.PostId, post.CategoryIds);
}

TCategoryDetails TBRMovableTypeApi::GetCategories() {
    TXmlRpcValue answer;
    if (!Call("mt.getCategoryList", {Text(blogId_), Text(userName_), Text(password_)}, answer))
        return {};
    TCategoryDetails categories;
    for (const auto& entry : answer.Items())
        categories.push_back(
            {entry.Member("categoryName").AsText(), entry.Member("categoryId").AsText()});
    return categories;
}

TCategoryDetails TBRMovableTypeApi::GetPostCategories(const std::string& postId) {
    TXmlRpcValue answer;
    if (!Call("mt.getPostCategories", {Text(postId), Text(userName_), Text(password_)}, answer))
        return {};
    TCategoryDetails categories;
    for (const auto& entry : answer.Items()) {
        TCategoryDetail category;
        // Either member may be missing; a missing one stays an empty string.
        TakeText(entry, "categoryName", category.Name);
        TakeText(entry, "categoryId", category.Id);
        categories.push_back(std::move(category));
    }
    return categories;
}

bool TBRMovableTypeApi::SetPostCategories(const std::string& postId,
                                          const std::vector<std::string>& ids) {
    // Each id is wrapped in its own struct with a single "categoryId" member, in the order given.
    TXmlRpcValue list = TXmlRpcValue::Array();
    for (const auto& id : ids) {
        TXmlRpcValue entry = TXmlRpcValue::Struct();
        entry.Add("categoryId", Text(id));
        list.Append(std::move(entry));
    }
    TXmlRpcValue answer;
    return Call("mt.setPostCategories",
                {Text(postId), Text(userName_), Text(password_), std::move(list)}, answer);
}

// Any other name, Blogger 1.0 among them, gives nullptr, so callers must check for null before
// use.
std::unique_ptr<IBRWeblogApi> MakeWeblogApi(const std::string& apiName) {
    if (apiName == kApiMovableType)
        return std::make_unique<TBRMovableTypeApi>();
    if (apiName == kApiMetaWeblog)
        return std::make_unique<TBRMetaWeblogApi>();
    if (apiName == kApiBlogger20)
        return std::make_unique<TBRBlogger20API>();
    return nullptr;
}

} // namespace brontle
