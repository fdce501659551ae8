#pragma once
// TBRWeblogPost: a post of a weblog account, an item of the account's node with its
// WeblogPostConfig row (the server's id and the server's last known title and body while local
// changes wait) and its categories; TBRWeblogCategory: one category a weblog offers.
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"
#include "weblog/BRWeblogProxy.h"

#include <memory>
#include <string>
#include <vector>

namespace brontle {

class TBRWeblogAccount;

class TBRWeblogPost : public TBRFeedItem {
public:
    // A new post of the account made from a server's post (AssignDetail without keeping the
    // server's values); not stored yet, isNewConfig set.
    static std::unique_ptr<TBRWeblogPost> Create(int accountId, const TPostDetail& detail);

    // The item, its config row and its categories; false when the item is missing.
    bool Load();
    // The item, the config row and the categories in one transaction.
    bool Save(Connection& connection) override;
    bool Save() { return Save(SharedConnection()); }

    // Takes the detail's title, body, server id, permanent link, date and categories. With
    // keepServerValues the current title and body are kept first as the server's last known
    // ones (unless some are kept already).
    void AssignDetail(const TPostDetail& detail, bool keepServerValues);
    // The post as it is here, to send: server id, title, body, category ids, dated now.
    TPostDetail CurrentDetail() const;
    // The server's copy as last known: server id, original title and body.
    TPostDetail OriginalDetail() const;
    // Whether a server's copy as last known is kept (local changes wait).
    bool HasOriginal() const { return !originalTitle.empty() || !originalDescription.empty(); }
    // The post has reached the server (an id that is neither empty nor "-1").
    bool IsOnServer() const { return !serverPostId.empty() && serverPostId != "-1"; }

    std::string serverPostId;
    std::string originalDescription;
    std::string originalTitle;
    std::vector<std::string> categories;
    std::vector<std::string> categoryIds;
    bool isNewConfig = false;
};

std::unique_ptr<TBRWeblogPost> LoadWeblogPost(int itemId);

// A post that still refers to files on this computer is never sent by a synchronisation: its
// pictures may have come with the body from anywhere, and no one chose to upload them. The text
// names the post and its local addresses:
//   "<title>" was not sent: it still refers to files on this computer (<addresses>). Open it in
//   the editor and publish it from there.
inline constexpr const char* kPostKeptLocal =
    "was not sent: it still refers to files on this computer";
std::string PostKeptLocalMessage(const std::string& title, const std::vector<std::string>& local);

// One step of synchronisation for one post, by its status: local changes (3, 4, 8, 9, 10) are
// first checked against the server's copy, a changed copy sets the conflict flag and ends the
// step (false); 9 and 10 are then sent (published or as a draft) and become 6 or 5; 5, 6 and 7
// take the server's copy. The caller saves the post. False also when the account does not load,
// and when a post to be sent still refers to local files (reported, PostKeptLocalMessage; the post
// stays as it is).
bool Synchronise(TBRWeblogPost& post);
// The same with the proxy given.
bool Synchronise(TBRWeblogPost& post, TBRWeblogApiProxy& proxy, int imageUploadType);

struct TBRWeblogCategory {
    int id = -1;
    int weblogId = -1;
    std::string categoryName;
    std::string categoryServerId;

    void Save(Connection& connection = SharedConnection());
};

// The categories stored for an account, in stored order.
std::vector<TBRWeblogCategory> LoadWeblogCategories(int weblogId,
                                                    Connection& connection = SharedConnection());
// Replaces the account's stored categories by these, in one transaction.
void ReplaceCategories(int weblogId, const TCategoryDetails& categories,
                       Connection& connection = SharedConnection());

} // namespace brontle
