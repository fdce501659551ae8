#pragma once
// The pictures of the reader: tree images by their index roles and command icons by name. One
// family (bundled, so the program looks the same on every desktop theme); the feed symbol and the
// state overlays are drawn here so that each tree state has its own picture.
#include <QIcon>
#include <QString>

namespace brontle {

// Image indexes of the tree nodes; the numbers are the roles other parts of the program use.
enum TTreeImage : int {
    kImageNone = -1,
    kImageFeed = 15,
    kImageRefreshing = 28,
    kImageFailed = 46,
    kImageFolderOwnItems = 65,
    kImageFolder = 66,
    kImageQueued = 76,
    kImageFeedUnreadComments = 78,
    kImageFolderUnreadComments = 79,
    kImageFolderOwnItemsUnreadComments = 80,
    kImageDeletedItems = 92,
    kImageFeeds = 95,
    kImageSearchFolders = 96,
    kImageWeblogAccounts = 97,
    kImageReserved = 98,
    kImageWeblogAccount = 99,
    kImageItems = 104,
    kImageNewsbox = 106,
};

// The icon of a tree image index; a null icon for an index without a role.
QIcon TreeImage(int index);
// True when TreeImage(index) has a picture.
bool HasTreeImage(int index);

// A bundled icon by its theme name ("view-refresh"), 16 and 24 pixels; a null icon when unknown.
QIcon BundledIcon(const QString& name);

// The feed symbol on its own (the Subscribe button and feed nodes).
QIcon FeedSymbol();

} // namespace brontle
