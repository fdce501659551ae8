/*
 * Reads, inserts and updates rows of table Feed for TBRFeed objects, and keeps the process-wide
 * saver that writes a new feed's parsed items. Load reads procSelectFeed column by column and
 * decrypts the stored password. Save sends an existing row to UpdateRow (procUpdateFeed) and a new
 * one to InsertRow, which runs in a transaction of its own on the thread's connection unless the
 * caller passes a connection. PasswordToStore and PasswordStored wrap each write, so a password
 * that could not be decrypted is written back unchanged. ScheduleNextUpdate turns the override
 * code, or the DefaultRefresh setting, into the next due time.
 */
#include "store/BRFeeds.h"

#include "platform/BRSecrets.h"
#include "settings/BROptions.h"
#include "settings/TimeSpan.h"
#include "store/BRDatabase.h"

#include <mutex>

namespace brontle {

namespace {

// Guards Saver(): SetFeedItemSaver may replace it while InsertRow takes a copy on another thread.
std::mutex& SaverMutex() {
    static std::mutex m;
    return m;
}

FeedItemSaver& Saver() {
    static FeedItemSaver saver;
    return saver;
}

// True for an empty or whitespace-only text; Load uses it so a blank stored password reads as an
// empty, readable password and is never passed to decryption.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// LastChecked and NextUpdate are named here but bound by InsertRow only under conditions (see
// there).
constexpr const char* kInsertFeed =
    "INSERT INTO Feed (Title, UserEditedTitle, Description, LastChecked, Uri, ETag, HomePage, "
    "Type, LI, RI, FolderExpand, FeedUsername, FeedPassword, FeedRequireAuthentication, "
    "FolderDisplayOption, OverrideUpdateFrequency, NextUpdate, LastModified, LastUpdateResult, "
    "ErrorMessage, ImageTitle, ImageWidth, ImageHeight, ImageDescription, ImageUrl, ImageLink, "
    "CheckCommentOptions, CheckCommentLimit, CheckCommentThreshold, CommentAlwaysCheckFlagged, "
    "CommentRememberMe, UseHtmlComment, CommentAuthor) "
    "VALUES (:FeedTitle, :UserEditedTitle, :FeedDescription, :LastChecked, :FeedUri, :FeedETag, "
    ":FeedHomePage, :Type, :LI, :RI, :FolderExpand, :FeedUsername, :FeedPassword, "
    ":FeedRequireAuthentication, :FolderDisplayOption, :OverrideUpdateFrequency, :NextUpdate, "
    ":LastModified, :LastUpdateResult, :ErrorMessage, :ImageTitle, :ImageWidth, :ImageHeight, "
    ":ImageDescription, :ImageUrl, :ImageLink, :CheckCommentOptions, :CheckCommentLimit, "
    ":CheckCommentThreshold, :CommentAlwaysCheckFlagged, :CommentRememberMe, :UseHtmlComment, "
    ":CommentAuthor)";

// Texts before this are not times a fetch could have happened (the column keeps its default).
constexpr double kEarliestCheck = -60000;

} // namespace

// Codes 1 to 10 map to RefreshIntervalDays(0) to RefreshIntervalDays(9); for example code 1 asks
// index 0. Code 0, code 11 and anything out of range give 0, and so does an index with no
// interval.
double RefreshIntervalOfCode(int code) {
    if (code < 1 || code > 10)
        return 0;
    return RefreshIntervalDays(code - 1).value_or(0);
}

void SetFeedItemSaver(FeedItemSaver saver) {
    std::lock_guard lock(SaverMutex());
    Saver() = std::move(saver);
}

TBRFeed::~TBRFeed() = default;

bool TBRFeed::Load() {
    if (id < 0)
        return false;
    // Only the first row of the result is read.
    Statement q = SharedConnection().StoredQuery("procSelectFeed");
    q.Bind("prmFeedId", id);
    if (!q.Step())
        return false;

    // A column missing from the query raises EDatabaseError, which Reload turns into false.
    auto col = [&](const char* name) {
        int i = q.ColumnIndex(name);
        if (i < 0)
            throw EDatabaseError(std::string("procSelectFeed lacks column ") + name);
        return i;
    };
    // These helpers leave the field as it was when the column is null; textAlways assigns whatever
    // Text returns, null or not.
    auto text = [&](const char* name, std::string& field) {
        int i = col(name);
        if (!q.IsNull(i))
            field = q.Text(i);
    };
    auto textAlways = [&](const char* name, std::string& field) { field = q.Text(col(name)); };
    auto number = [&](const char* name, int& field) {
        int i = col(name);
        if (!q.IsNull(i))
            field = static_cast<int>(q.Int(i));
    };
    auto flag = [&](const char* name, bool& field) {
        int i = col(name);
        if (!q.IsNull(i))
            field = q.Int(i) != 0;
    };
    auto date = [&](const char* name, double& field) {
        int i = col(name);
        if (!q.IsNull(i))
            field = q.Real(i);
    };

    text("Title", title);
    text("UserEditedTitle", userEditedTitle);
    text("Description", description);
    text("Uri", uri);
    if (!uri.empty() && uri[0] == '#')
        uri.erase(0, 1);
    text("HomePage", homePage);
    text("ETag", eTag);
    date("LastChecked", lastChecked);
    date("NextUpdate", nextUpdate);
    text("LastModified", lastModified);
    number("LastUpdateResult", lastUpdateResult);
    text("ErrorMessage", errorMessage);
    textAlways("ImageTitle", imageTitle);
    textAlways("ImageUrl", imageUrl);
    textAlways("ImageLink", imageLink);
    textAlways("ImageHeight", imageHeight);
    textAlways("ImageWidth", imageWidth);
    textAlways("ImageDescription", imageDescription);
    // Type, FolderExpand, LI and RI are read with no null check.
    type = NodeTypeOfCode(q.Int(col("Type")));
    expanded = q.Int(col("FolderExpand")) != 0;
    leftIndex = static_cast<int>(q.Int(col("LI")));
    rightIndex = static_cast<int>(q.Int(col("RI")));
    text("FeedUsername", userName);
    // Cleared first because text() leaves the field alone for a null column; without this a reused
    // object would keep the previous row's encrypted text.
    storedPassword.clear();
    text("FeedPassword", storedPassword);
    // A failed decryption yields no value: the password then reads as empty and passwordUnreadable
    // is set, so PasswordToStore writes the old text back.
    auto plain = IsBlank(storedPassword) ? std::optional<std::string>(std::string())
                                         : TryDecryptStoredPassword(storedPassword);
    password = plain.value_or(std::string());
    passwordUnreadable = !plain.has_value();
    flag("FeedRequireAuthentication", requiresAuthentication);
    number("CheckCommentOptions", commentOptions);
    flag("CheckCommentLimit", commentLimit);
    number("CheckCommentThreshold", commentThresholdDays);
    flag("CommentRememberMe", commentRememberMe);
    flag("UseHtmlComment", htmlComments);
    text("CommentAuthor", commentAuthor);
    number("FolderDisplayOption", displayOption);
    flag("CommentAlwaysCheckFlagged", alwaysCheckFlagged);
    number("OverrideUpdateFrequency", refreshOverride);
    flag("IsDeleted", isDeleted);
    text("CommentEmail", commentEmail);
    text("CommentAuthorUrl", commentAuthorUrl);
    return true;
}

bool TBRFeed::Reload() {
    if (id < 0)
        return false;
    try {
        ClearItems();
        // Items go first so a reload never mixes a previous document's items with the row just
        // read.
        return Load();
    } catch (const std::exception&) {
        return false;
    }
}

bool TBRFeed::Save(Connection* connection, const std::function<void()>& itemSaved) {
    // An existing row is updated on the given connection or this thread's, with no transaction or
    // lock taken here.
    if (!isNew)
        return UpdateRow(connection ? *connection : SharedConnection());
    // With the caller's connection, the caller owns the transaction and any ItemInsertLock().
    if (connection)
        return InsertRow(*connection, itemSaved);
    Connection& c = SharedConnection();
    // Items take the insert lock inside; taking it first keeps the lock order of every other
    // item insert (lock, then the database's write lock).
    std::unique_lock<std::recursive_mutex> lock(ItemInsertLock(), std::defer_lock);
    if (!items.empty())
        lock.lock();
    // InsertRow sets id and clears isNew before it saves items; when an item throws, the rollback
    // removes the row, so both are put back to let a later Save insert again.
    int oldId = id;
    try {
        Transaction transaction(c);
        bool inserted = InsertRow(c, itemSaved);
        transaction.Commit();
        return inserted;
    } catch (...) {
        // The row is gone with the rolled-back transaction; the object is new again.
        id = oldId;
        isNew = true;
        throw;
    }
}

// A typed password is encrypted; with none typed, an unreadable password keeps its old text and a
// readable one becomes empty, which removes it.
std::string TBRFeed::PasswordToStore() const {
    if (!password.empty())
        return EncryptStoredPassword(password);
    // Nothing typed over a password that could not be decrypted: it stays as it was.
    return passwordUnreadable ? storedPassword : std::string();
}

void TBRFeed::PasswordStored(std::string stored) {
    // The flag stays set only when it was set, nothing was typed and the written text is not
    // empty; typing a new password clears it.
    passwordUnreadable = passwordUnreadable && password.empty() && !stored.empty();
    storedPassword = std::move(stored);
}

bool TBRFeed::InsertRow(Connection& c, const std::function<void()>& itemSaved) {
    std::string newStoredPassword = PasswordToStore();
    Statement insert = c.Cached(kInsertFeed);
    insert.Bind("FeedTitle", title)
        .Bind("UserEditedTitle", userEditedTitle)
        .Bind("FeedDescription", description)
        .Bind("FeedUri", uri)
        .Bind("FeedETag", eTag)
        .Bind("FeedHomePage", homePage)
        .Bind("Type", type)
        .Bind("LI", leftIndex)
        .Bind("RI", rightIndex)
        .Bind("FolderExpand", expanded)
        .Bind("FeedUsername", userName)
        .Bind("FeedPassword", newStoredPassword)
        .Bind("FeedRequireAuthentication", requiresAuthentication)
        .Bind("FolderDisplayOption", displayOption)
        .Bind("OverrideUpdateFrequency", refreshOverride)
        .Bind("LastModified", lastModified)
        .Bind("LastUpdateResult", lastUpdateResult)
        .Bind("ErrorMessage", errorMessage)
        .Bind("ImageTitle", imageTitle)
        .Bind("ImageWidth", imageWidth)
        .Bind("ImageHeight", imageHeight)
        .Bind("ImageDescription", imageDescription)
        .Bind("ImageUrl", imageUrl)
        .Bind("ImageLink", imageLink)
        .Bind("CheckCommentOptions", commentOptions)
        .Bind("CheckCommentLimit", commentLimit)
        .Bind("CheckCommentThreshold", commentThresholdDays)
        .Bind("CommentAlwaysCheckFlagged", alwaysCheckFlagged)
        .Bind("CommentRememberMe", commentRememberMe)
        .Bind("UseHtmlComment", htmlComments)
        .Bind("CommentAuthor", commentAuthor);
    // LastChecked is bound only when it is later than kEarliestCheck, and NextUpdate only when
    // non-zero.
    if (lastChecked > kEarliestCheck)
        insert.Bind("LastChecked", lastChecked);
    if (nextUpdate != 0)
        insert.Bind("NextUpdate", nextUpdate);
    // When no row was inserted, id, isNew and the password fields stay untouched.
    if (insert.Execute() != 1)
        return false;
    // id and isNew are set before the items are saved, because the saver receives this feed.
    id = static_cast<int>(c.LastInsertId());
    isNew = false;
    PasswordStored(std::move(newStoredPassword));

    if (!items.empty()) {
        // The saver is copied under the mutex and called outside it, so a long item save never
        // holds SaverMutex and a saver replaced meanwhile does not affect this save.
        FeedItemSaver saver;
        {
            std::lock_guard lock(SaverMutex());
            saver = Saver();
        }
        // Raised after the row was inserted; under Save's own transaction the row is rolled back
        // with it.
        if (!saver)
            throw EDatabaseError("the items of a new feed cannot be saved: no item store");
        for (auto& item : items) {
            // itemSaved runs after each item, in the order of `items`.
            saver(*this, *item, c);
            if (itemSaved)
                itemSaved();
        }
    }
    return true;
}

bool TBRFeed::UpdateRow(Connection& c) {
    std::string newStoredPassword = PasswordToStore();
    Statement update = c.StoredQuery("procUpdateFeed");
    // A nextUpdate of 0 is bound as null, the value that marks the feed as due.
    update.Bind("prmLastModified", lastModified)
        .Bind("prmUri", uri)
        .Bind("prmHomePage", homePage)
        .Bind("prmTitle", title)
        .Bind("prmDescription", description)
        .Bind("prmETag", eTag)
        .Bind("prmLastChecked", lastChecked)
        .Bind("prmNextUpdate", nextUpdate != 0 ? std::optional<double>(nextUpdate) : std::nullopt)
        .Bind("prmLastUpdateResult", lastUpdateResult)
        .Bind("prmErrorMessage", errorMessage)
        .Bind("prmUserEditedTitle", userEditedTitle)
        .Bind("prmFolderExpand", expanded)
        .Bind("prmFolderDisplayOption", displayOption)
        .Bind("prmCheckCommentOptions", commentOptions)
        .Bind("prmCheckCommentLimit", commentLimit)
        .Bind("prmCheckCommentThreshold", commentThresholdDays)
        .Bind("prmCommentRememberMe", commentRememberMe)
        .Bind("prmUseHtmlComment", htmlComments)
        .Bind("prmCommentAuthor", commentAuthor)
        .Bind("prmFeedPassword", newStoredPassword)
        .Bind("prmFeedUsername", userName)
        .Bind("prmFeedRequireAuthentication", requiresAuthentication)
        .Bind("prmImageTitle", imageTitle)
        .Bind("prmImageURL", imageUrl)
        .Bind("prmImageLink", imageLink)
        .Bind("prmImageWidth", imageWidth)
        .Bind("prmImageHeight", imageHeight)
        .Bind("prmImageDescription", imageDescription)
        .Bind("prmCommentAlwaysCheckFlagged", alwaysCheckFlagged)
        .Bind("prmOverrideUpdateFrequency", refreshOverride)
        .Bind("prmId", id);
    // No row matched `id`, for example when it was deleted; the password state is then left as it
    // was.
    if (update.Execute() != 1)
        return false;
    PasswordStored(std::move(newStoredPassword));
    return true;
}

const std::string& TBRFeed::GetDisplayTitle() const {
    return userEditedTitle.empty() ? title : userEditedTitle;
}

void TBRFeed::ScheduleNextUpdate() {
    // The setting is stored one below the override codes: for example a DefaultRefresh of 3 gives
    // code 4, the interval RefreshIntervalDays(3). "Never" (11) has no interval, so nextUpdate
    // becomes now.
    int code =
        refreshOverride == kRefreshDefault ? Options().GetDefaultRefresh() + 1 : refreshOverride;
    nextUpdate = DatabaseNow() + RefreshIntervalOfCode(code);
}

} // namespace brontle
