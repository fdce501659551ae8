#include "app/StoreWatch.h"

#include "app/FeedTreePane.h"
#include "store/BRDatabase.h"

namespace brontle {

std::string ReadTreeShape() {
    // Titles that the refresh brings (Title) are left out: the tree takes those by itself.
    return SharedConnection()
        .QueryText("SELECT group_concat(Id || ',' || LI || ',' || RI || ',' || Type || ',' || "
                   "COALESCE(UserEditedTitle, '') || ',' || COALESCE(Uri, '') || ',' || "
                   "COALESCE(FolderDisplayOption, 0) || ',' || COALESCE(IsDeleted, 0), '|') "
                   "FROM (SELECT * FROM Feed ORDER BY Id)")
        .value_or(std::string());
}

TStoreWatch::TStoreWatch(TFeedTreePane* tree, int interval, QObject* parent)
    : QObject(parent), tree_(tree) {
    try {
        version_ = SharedConnection().QueryInt("PRAGMA data_version");
        shape_ = ReadTreeShape();
    } catch (const std::exception&) {
        // The first tick tries again.
    }
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, [this] { check(); });
    timer_.start();
}

bool TStoreWatch::check() {
    try {
        const std::optional<std::int64_t> version =
            SharedConnection().QueryInt("PRAGMA data_version");
        if (version == version_)
            return false;
        version_ = version;
        std::string shape = ReadTreeShape();
        if (shape == shape_)
            return false;
        shape_ = std::move(shape);
    } catch (const std::exception&) {
        return false; // a store busy or closed now is asked again at the next tick
    }
    tree_->reloadKeepingSelection();
    return true;
}

} // namespace brontle
