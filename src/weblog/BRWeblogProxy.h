#pragma once
// The weblog clients: one small interface, IBRWeblogApi, spoken over XML-RPC by four clients
// (Blogger 1.0, MetaWeblog, MovableType, Blogger 2.0), and TBRWeblogApiProxy, which the rest of
// the program uses for one account: a client per role (posting, fetching, categories) plus the
// program's own steps (uploading the local images a post shows, the permanent link of a new
// post, and whether a post changed on the server).
//
// A server's fault is a result, not an error: the client reports "Error: (code) text" through
// the fault reporter, sets Failed and returns its failure value (false, an empty list, an empty
// id). Transport failures (EHttpError) and answers that are not what the method promises
// (EXmlRpcError: malformed, a missing member) reach the caller as exceptions.
#include "weblog/BRXmlRpcClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brontle {

// One weblog of a user (blogger.getUsersBlogs).
struct TBlogDetail {
    std::string Url;
    std::string BlogId;
    std::string BlogName;
};
using TBlogDetails = std::vector<TBlogDetail>;

// One post.
struct TPostDetail {
    double DateCreated = 0; // local day count since 30 December 1899; 0 for none
    std::string UserId;
    std::string PostId;
    std::string Description; // the body (HTML)
    std::string Title;
    std::string Link;
    std::string PermaLink;
    std::vector<std::string> Categories;  // names
    std::vector<std::string> CategoryIds; // parallel to Categories
};
using TPostDetails = std::vector<TPostDetail>;

struct TCategoryDetail {
    std::string Name;
    std::string Id;
};
using TCategoryDetails = std::vector<TCategoryDetail>;

// Image upload of a post's local pictures.
enum TImageUploadType : int {
    iutNone = 0,
    iutMetaWeblog = 1, // metaWeblog.newMediaObject
    iutFtp = 2,
};

// Application identification sent with the calls.
inline constexpr const char* kAppKeyGetUsersBlogs = "Marl Quintet";
inline constexpr const char* kAppKeyGetRecentPosts = "MarlQuintet";
inline constexpr const char* kAppKeyDeletePost = "MQ";
inline constexpr const char* kBlogger2AppKey = "MarlQuintet";
inline constexpr const char* kBlogger2ClientId = "MarlQuintet7";

// The names of the interfaces as accounts and "cms.ini" write them.
inline constexpr const char* kApiMovableType = "MovableTypeApi";
inline constexpr const char* kApiMetaWeblog = "MetaWeblogApi";
inline constexpr const char* kApiBlogger20 = "Blogger20Api";
inline constexpr const char* kApiNone = "None";

// True when the address begins with "http://" or "https://" (any letter case).
bool HasWebScheme(const std::string& address);

// "Error: (%d) %s".
std::string FaultMessage(int code, const std::string& text);

// Where faults and upload errors are shown: the window sets a message box, the command line
// standard error. Process-wide; without one, nothing is shown (the text stays in LastFault()).
using WeblogFaultReporter = std::function<void(const std::string& message)>;
void SetWeblogFaultReporter(WeblogFaultReporter reporter);
void ReportWeblogFault(const std::string& message);

// Sends the clients' fault reports to one reporter for as long as it lives, then to none.
class TScopedWeblogFaultReporter {
public:
    explicit TScopedWeblogFaultReporter(WeblogFaultReporter reporter) {
        SetWeblogFaultReporter(std::move(reporter));
    }
    ~TScopedWeblogFaultReporter() { SetWeblogFaultReporter({}); }
    TScopedWeblogFaultReporter(const TScopedWeblogFaultReporter&) = delete;
    TScopedWeblogFaultReporter& operator=(const TScopedWeblogFaultReporter&) = delete;
};

class IBRWeblogApi {
public:
    virtual ~IBRWeblogApi() = default;

    virtual TPostDetails GetRecentPosts(int count) = 0;
    // The new post's id; empty on failure.
    virtual std::string NewPost(const TPostDetail& post, bool publish) = 0;
    virtual bool EditPost(const TPostDetail& post, bool publish) = 0;
    virtual TCategoryDetails GetCategories() = 0;
    virtual bool DeletePost(const std::string& postId) = 0;
    virtual TPostDetail GetPost(const std::string& postId) = 0;

    // --- Connection settings
    // ----------------------------------------------------------------------
    void SetUserName(std::string v) { userName_ = std::move(v); }
    void SetPassword(std::string v) { password_ = std::move(v); }
    void SetHost(std::string v) { endpoint_.host = std::move(v); }
    void SetPort(int v) { endpoint_.port = v; }
    void SetRpcPath(std::string v) { endpoint_.rpcPath = std::move(v); }
    void SetBlogId(std::string v) { blogId_ = std::move(v); }
    void SetBlogUrl(std::string v) { blogUrl_ = std::move(v); }
    void SetFailed(bool v) { failed_ = v; }
    void SetLimits(TXmlRpcTransportLimits limits) { limits_ = std::move(limits); }

    const std::string& UserName() const { return userName_; }
    const std::string& Password() const { return password_; }
    const std::string& Host() const { return endpoint_.host; }
    int Port() const { return endpoint_.port; }
    const std::string& RpcPath() const { return endpoint_.rpcPath; }
    const std::string& BlogId() const { return blogId_; }
    const std::string& BlogUrl() const { return blogUrl_; }
    bool Failed() const { return failed_; }
    const TXmlRpcEndpoint& Endpoint() const { return endpoint_; }
    // The message of the last fault ("Error: (code) text"), empty before any.
    const std::string& LastFault() const { return lastFault_; }

protected:
    // Sends one call. A fault is reported, sets Failed and LastFault and gives false.
    bool Call(const std::string& method, const std::vector<TXmlRpcValue>& params,
              TXmlRpcValue& result);
    TXmlRpcValue Text(const std::string& text) const { return TXmlRpcValue::String(text); }

    std::string userName_;
    std::string password_;
    TXmlRpcEndpoint endpoint_;
    std::string blogId_;
    std::string blogUrl_;
    bool failed_ = false;
    std::string lastFault_;
    std::optional<TXmlRpcTransportLimits> limits_; // none: the settings' limits
};

class TBRBlogger10Api : public IBRWeblogApi {
public:
    TPostDetails GetRecentPosts(int count) override;
    // A plain Blogger 1.0 client posts nothing: it only lists a user's weblogs.
    std::string NewPost(const TPostDetail&, bool) override { return {}; }
    bool EditPost(const TPostDetail&, bool) override { return false; }
    TCategoryDetails GetCategories() override { return {}; }
    bool DeletePost(const std::string& postId) override;
    TPostDetail GetPost(const std::string&) override { return {}; }

    TBlogDetails GetUsersBlogs();

protected:
    virtual void ReadPost(TPostDetail& post, const TXmlRpcValue& postStruct) const;
};

class TBRMetaWeblogApi : public TBRBlogger10Api {
public:
    TPostDetails GetRecentPosts(int count) override;
    std::string NewPost(const TPostDetail& post, bool publish) override;
    bool EditPost(const TPostDetail& post, bool publish) override;
    TCategoryDetails GetCategories() override;
    TPostDetail GetPost(const std::string& postId) override;

    // metaWeblog.newMediaObject: the address of the stored file, empty on a fault.
    std::string NewMediaObject(const std::string& fileName, const std::string& bytes);

protected:
    void ReadPost(TPostDetail& post, const TXmlRpcValue& postStruct) const override;
    void ReadCategories(TPostDetail& post, const TXmlRpcValue& postStruct) const;
    // The content struct of newPost and editPost.
    virtual TXmlRpcValue ContentStruct(const TPostDetail& post, bool withDate) const;
};

class TBRMovableTypeApi : public TBRMetaWeblogApi {
public:
    std::string NewPost(const TPostDetail& post, bool publish) override;
    bool EditPost(const TPostDetail& post, bool publish) override;
    TCategoryDetails GetCategories() override;

    TCategoryDetails GetPostCategories(const std::string& postId);
    bool SetPostCategories(const std::string& postId, const std::vector<std::string>& ids);

protected:
    TXmlRpcValue ContentStruct(const TPostDetail& post, bool withDate) const override;
};

class TBRBlogger20API : public TBRBlogger10Api {
public:
    TPostDetails GetRecentPosts(int count) override;
    std::string NewPost(const TPostDetail& post, bool publish) override;
    bool EditPost(const TPostDetail& post, bool publish) override;
    TCategoryDetails GetCategories() override;
    TPostDetail GetPost(const std::string& postId) override;

protected:
    void ReadPost(TPostDetail& post, const TXmlRpcValue& postStruct) const override;

private:
    TXmlRpcValue Authentication() const;
    TXmlRpcValue PostStruct(const TPostDetail& post, bool withId) const;
};

// The client class for an interface name ("MovableTypeApi", "MetaWeblogApi", "Blogger20Api");
// nothing for any other name.
std::unique_ptr<IBRWeblogApi> MakeWeblogApi(const std::string& apiName);

// Which pictures on the local disk may leave the computer with a post. A body can come from
// anywhere (a web page quoted by "Weblog This", a server's copy, a synchronisation) and name any
// local file in a hidden picture; only the files the user picked from the disk for this post go
// without a question.
struct TLocalPictureConsent {
    // Local paths of the files the user picked (as the file dialog gave them).
    std::set<std::string> chosen;
    // Asked once, with the local path of every other picture that would be uploaded; true lets
    // them go too. Without an answer (no function, or false) they stay where they are.
    std::function<bool(const std::vector<std::string>& paths)> allowOthers;
};

// The addresses of local files ("file:...") a body refers to in its attributes or style
// sheets, each once, in order.
std::vector<std::string> LocalAddressesIn(const std::string& body);

// FTP settings of the image upload.
struct TFtpSettings {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string remoteDirectory;
    std::string baseUrl;
};

class TBRWeblogApiProxy {
public:
    TBRWeblogApiProxy(std::unique_ptr<IBRWeblogApi> categories,
                      std::unique_ptr<IBRWeblogApi> posting,
                      std::unique_ptr<IBRWeblogApi> fetching);

    bool DeletePost(const std::string& postId);
    // Uploads the post's local images first (uploadType, TImageUploadType).
    bool EditPost(TPostDetail& post, bool publish, int uploadType);
    TCategoryDetails GetCategories();
    TPostDetails GetRecentPosts(int count);
    // The server's copy through the posting client; Failed tells a fault.
    TPostDetail GetPost(const std::string& postId);
    // Replaces the addresses of pictures on the local disk in the body by their uploaded
    // addresses. Only picture files are sent (by their name's extension), never any other file a
    // body may name.
    void UploadImages(TPostDetail& post, int uploadType);
    // The same for the pictures the consent lets go: the chosen files, and the others when
    // allowOthers says yes. Gives the local paths of the pictures that were not allowed (their
    // addresses stay in the body as they are).
    std::vector<std::string> UploadImages(TPostDetail& post, int uploadType,
                                          const TLocalPictureConsent& consent);
    // The new post's id, "-1" on failure. Fills the post's PermaLink from the server.
    std::string NewPost(TPostDetail& post, bool publish, int uploadType);
    // True when the server's copy differs from the post in body or title.
    bool PostChangedOnServer(const TPostDetail& post);

    void SetFtp(TFtpSettings ftp) { ftp_ = std::move(ftp); }
    const TFtpSettings& Ftp() const { return ftp_; }
    bool Failed() const { return failed_; }
    void SetFailed(bool v) { failed_ = v; }
    // The last fault or upload error shown, empty before any.
    const std::string& LastFault() const { return lastFault_; }

    IBRWeblogApi* PostingClient() const { return posting_.get(); }
    IBRWeblogApi* FetchingClient() const { return fetching_.get(); }
    IBRWeblogApi* CategoriesClient() const { return categories_.get(); }
    // Applies to every client (tests and tools; the settings' limits otherwise).
    void SetLimits(const TXmlRpcTransportLimits& limits);

private:
    void TakeFault(const IBRWeblogApi& client);
    // Uploads the pictures written after "file:///" in the body (`paths`, as written).
    void UploadWrittenPaths(TPostDetail& post, int uploadType,
                            const std::vector<std::string>& paths);
    void UploadThroughServer(TPostDetail& post, const std::vector<std::string>& paths);
    void UploadThroughFtp(TPostDetail& post, const std::vector<std::string>& paths);
    std::string ResolveAgainstBlog(const std::string& address) const;

    std::unique_ptr<IBRWeblogApi> categories_;
    std::unique_ptr<IBRWeblogApi> posting_;
    std::unique_ptr<IBRWeblogApi> fetching_;
    TFtpSettings ftp_;
    bool failed_ = false;
    std::string lastFault_;
};

} // namespace brontle
