#pragma once
// What the weblog editor's Save, Post and Publish do with a post: the local copy and its status,
// the server call, the conflict check and the offline path. No window here: the editor hands in
// what the user wrote and answers the questions through TPublishPrompts.
#include "store/BRFeedItems.h"
#include "weblog/BRWeblogProxy.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brontle {

class TBRWeblogAccount;

// Texts the user sees.
inline constexpr char kProblemLoadingAccount[] = "Problem loading WeblogAccount";
inline constexpr char kPostDoesNotLoad[] = "Error change this error message";
inline constexpr char kConflictCaption[] = "Synchronisation Conflict";
inline constexpr char kConflictQuestion[] =
    "This item has synchronisation conflicts. Publishing it will overwrite the server version.";
inline constexpr char kPublishedLocallyCaption[] = "Published Locally";
inline constexpr char kPublishedLocally[] = "Sucessfully published locally";
inline constexpr char kPostedLocallyCaption[] = "Posted Locally";
inline constexpr char kPostedLocally[] = "Sucessfully posted locally";
inline constexpr char kPictureNotUploaded[] =
    "A picture of this post could not be uploaded, so the post was not sent: ";
inline constexpr char kOtherPicturesCaption[] = "Pictures From This Computer";
inline constexpr char kOtherPicturesQuestion[] =
    "This post shows pictures from this computer that were not inserted in this editor:";
inline constexpr char kOtherPicturesUpload[] = "Upload them with the post?";
inline constexpr char kPicturesKeptLocal[] =
    "The post was not sent: it still shows pictures from this computer that were not uploaded: ";

// What the editor holds of the post it writes.
struct TEditorPost {
    int accountId = -1;
    int postItemId = -1;      // the stored post, -1 before the first save
    std::string serverPostId; // when the post is on the server
    std::string title;
    std::string body;
    std::vector<std::string> categories;
    std::vector<std::string> categoryIds;
    // The picture files the user inserted from the disk while editing (local paths): only these
    // are uploaded without a question.
    std::set<std::string> chosenPictures;
};

struct TPublishPrompts {
    // Whether the program works offline, after offering to go online.
    std::function<bool()> offlineAfterAsking;
    // The conflict question; true for OK (overwrite the server's copy).
    std::function<bool()> confirmOverwrite;
    std::function<void(const std::string& text, const std::string& caption)> inform;
    std::function<void(const std::string& text)> error;
    // Whether pictures from the disk the user did not insert may be uploaded (their local paths);
    // without an answer they are not.
    std::function<bool(const std::vector<std::string>& paths)> allowOtherPictures;
    // How proxies are made (tests give their transport limits); the account's own by default.
    std::function<std::unique_ptr<TBRWeblogApiProxy>(const TBRWeblogAccount&)> makeProxy;
};

// The status a post takes when its local changes are saved: changes to a published post wait as
// "Draft of Published", to a posted one as "Draft of Posted"; other posts become local drafts.
TBRFeedItemStatus StatusAfterSave(TBRFeedItemStatus current);
// The status of a post sent (or stored to be sent while offline).
TBRFeedItemStatus StatusAfterSend(bool publish, bool offline, bool isNew,
                                  TBRFeedItemStatus previous);

// Save: stores the post locally. False when the account or the stored post does not load (the
// error was shown); on success the editor's post id is set.
bool SaveEditorPost(TEditorPost& post, const TPublishPrompts& prompts);

enum class TSendResult {
    NotSent,       // nothing stored, the editor stays open (the reason was shown)
    Sent,          // on the server and stored
    StoredLocally, // offline: stored to be sent at the next synchronisation
    Conflict,      // the user kept the server's copy: the stored post carries the conflict flag
};

// Post (publish false) or Publish (true). A stored post is saved first. Local pictures are
// uploaded before anything is sent: the ones the user inserted, and the others only when
// allowOtherPictures says yes. When one is left on the disk, the post is not sent.
TSendResult SendEditorPost(TEditorPost& post, bool publish, const TPublishPrompts& prompts);

// Whether the body still shows a picture from the local disk.
bool ShowsLocalPicture(const std::string& body);

} // namespace brontle
