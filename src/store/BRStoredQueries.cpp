/*
 * Holds the fixed table of named SQL statements that the store prepares per connection, and finds
 * one by name. Each entry pairs a name with its statement text and the list of its named
 * parameters. A parameter used twice in one statement, such as prmFeedId in the item hash lookups,
 * is listed once, since one binding of a name fills every place it appears.
 */
#include "store/BRStoredQueries.h"

namespace brontle {

// The vector is a function-local static, built on the first call; C++ runs that initialization
// once even when threads call at the same time. Its string_views point into string literals, which
// live as long as the program, so every entry stays valid after the call returns.
const std::vector<StoredQueryDef>& StoredQueries() {
    // procSelectFeed returns its columns by position, so adding or moving one changes the index of
    // every column after it. The item hash lookups match a feed's own items and those whose
    // OriginalFeedId is that feed, while the GUID lookup matches FeedId alone. All four count
    // queries skip archived and removed items. Names with All before FeedItem drop the status
    // filter, and names ending in CountAll drop the feed filter, giving one row per feed.
    static const std::vector<StoredQueryDef> queries = {
        {"procSelectFeed",
         // IsDeleted, CommentEmail, CommentAuthorUrl and Id complete the row for TBRFeed.
         "SELECT Title, UserEditedTitle, Description, Uri, HomePage, ETag, LastChecked, "
         "NextUpdate, LastModified, LastUpdateResult, ErrorMessage, ImageTitle, ImageUrl, "
         "ImageLink, ImageHeight, ImageWidth, ImageDescription, Type, FolderExpand, LI, RI, "
         "FeedUsername, FeedPassword, FeedRequireAuthentication, CheckCommentOptions, "
         "CheckCommentLimit, CheckCommentThreshold, CommentRememberMe, UseHtmlComment, "
         "CommentAuthor, FolderDisplayOption, CommentAlwaysCheckFlagged, "
         "OverrideUpdateFrequency, IsDeleted, CommentEmail, CommentAuthorUrl, Id "
         "FROM Feed WHERE Id = :prmFeedId",
         {"prmFeedId"}},
        {"procUpdateFeed",
         "UPDATE Feed SET LastModified = :prmLastModified, Uri = :prmUri, "
         "HomePage = :prmHomePage, Title = :prmTitle, Description = :prmDescription, "
         "ETag = :prmETag, LastChecked = :prmLastChecked, NextUpdate = :prmNextUpdate, "
         "LastUpdateResult = :prmLastUpdateResult, ErrorMessage = :prmErrorMessage, "
         "UserEditedTitle = :prmUserEditedTitle, FolderExpand = :prmFolderExpand, "
         "FolderDisplayOption = :prmFolderDisplayOption, "
         "CheckCommentOptions = :prmCheckCommentOptions, "
         "CheckCommentLimit = :prmCheckCommentLimit, "
         "CheckCommentThreshold = :prmCheckCommentThreshold, "
         "CommentRememberMe = :prmCommentRememberMe, UseHtmlComment = :prmUseHtmlComment, "
         "CommentAuthor = :prmCommentAuthor, FeedPassword = :prmFeedPassword, "
         "FeedUsername = :prmFeedUsername, "
         "FeedRequireAuthentication = :prmFeedRequireAuthentication, "
         "ImageTitle = :prmImageTitle, ImageUrl = :prmImageURL, ImageLink = :prmImageLink, "
         "ImageWidth = :prmImageWidth, ImageHeight = :prmImageHeight, "
         "ImageDescription = :prmImageDescription, "
         "CommentAlwaysCheckFlagged = :prmCommentAlwaysCheckFlagged, "
         "OverrideUpdateFrequency = :prmOverrideUpdateFrequency WHERE Id = :prmId",
         {"prmLastModified",
          "prmUri",
          "prmHomePage",
          "prmTitle",
          "prmDescription",
          "prmETag",
          "prmLastChecked",
          "prmNextUpdate",
          "prmLastUpdateResult",
          "prmErrorMessage",
          "prmUserEditedTitle",
          "prmFolderExpand",
          "prmFolderDisplayOption",
          "prmCheckCommentOptions",
          "prmCheckCommentLimit",
          "prmCheckCommentThreshold",
          "prmCommentRememberMe",
          "prmUseHtmlComment",
          "prmCommentAuthor",
          "prmFeedPassword",
          "prmFeedUsername",
          "prmFeedRequireAuthentication",
          "prmImageTitle",
          "prmImageURL",
          "prmImageLink",
          "prmImageWidth",
          "prmImageHeight",
          "prmImageDescription",
          "prmCommentAlwaysCheckFlagged",
          "prmOverrideUpdateFrequency",
          "prmId"}},
        {"procFeedItemTitlePermalinkExistHash",
         "SELECT Id FROM FeedItem WHERE PermalinkTitleHash = :prmPermalinkTitleHash AND "
         "(FeedId = :prmFeedId OR OriginalFeedId = :prmFeedId)",
         {"prmPermalinkTitleHash", "prmFeedId"}},
        {"procCommentTitlePermalinkExistHash",
         "SELECT Id FROM Comment WHERE PermalinkTitleHash = :prmPermalinkTitleHash AND "
         "FeedItemId = :prmFeedItemId",
         {"prmPermalinkTitleHash", "prmFeedItemId"}},
        {"procFeedItemExistHash",
         "SELECT Id FROM FeedItem WHERE PermalinkTitleHash = :prmPermalinkTitleHash AND "
         "TitleDescriptionHash = :prmTitleDescriptionHash AND "
         "(FeedId = :prmFeedId OR OriginalFeedId = :prmFeedId)",
         {"prmPermalinkTitleHash", "prmTitleDescriptionHash", "prmFeedId"}},
        {"procCommentExistHash",
         "SELECT Id FROM Comment WHERE PermalinkTitleHash = :prmPermalinkTitleHash AND "
         "TitleDescriptionHash = :prmTitleDescriptionHash AND FeedItemId = :prmFeedItemId",
         {"prmPermalinkTitleHash", "prmTitleDescriptionHash", "prmFeedItemId"}},
        {"procFeedItemExistGuid",
         "SELECT Id FROM FeedItem WHERE ItemGuid = :prmItemGuid AND FeedId = :prmFeedId",
         {"prmItemGuid", "prmFeedId"}},
        {"procCommentExistGuid",
         "SELECT Id FROM Comment WHERE ItemGuid = :prmItemGuid AND FeedItemId = :prmFeedItemId",
         {"prmItemGuid", "prmFeedItemId"}},
        {"procSelectFeedItemCount",
         "SELECT FeedId, COUNT(*) FROM FeedItem WHERE FeedItemStatus = :prmFeedItemStatus AND "
         "IsArchived = False AND IsRemoved = False AND FeedId = :prmFeedId GROUP BY FeedId",
         {"prmFeedItemStatus", "prmFeedId"}},
        {"procSelectAllFeedItemCount",
         "SELECT FeedId, COUNT(*) FROM FeedItem WHERE IsArchived = False AND IsRemoved = False "
         "AND FeedId = :prmFeedId GROUP BY FeedId",
         {"prmFeedId"}},
        {"procSelectFeedItemCountAll",
         "SELECT FeedId, COUNT(*) FROM FeedItem WHERE FeedItemStatus = :prmFeedItemStatus AND "
         "IsArchived = False AND IsRemoved = False GROUP BY FeedId",
         {"prmFeedItemStatus"}},
        {"procSelectAllFeedItemCountAll",
         "SELECT FeedId, COUNT(*) FROM FeedItem WHERE IsArchived = False AND IsRemoved = False "
         "GROUP BY FeedId",
         {}},
    };
    // The caller gets a reference to the one shared vector, not a copy.
    return queries;
}

// A linear scan over the twelve entries that compares names byte for byte, so case matters. The
// pointer it returns refers into the static vector and stays valid for the whole run.
const StoredQueryDef* FindStoredQuery(std::string_view name) {
    for (const auto& q : StoredQueries())
        if (q.name == name)
            return &q;
    // An unknown name gives nullptr rather than an exception, and every caller must check for it.
    return nullptr;
}

} // namespace brontle
