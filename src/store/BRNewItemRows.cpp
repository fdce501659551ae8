/*
 * Serves the items of one TNewItemRows to SQLite as the rows of a virtual table named NewItemRows.
 * BindNewItemRows attaches the rows to a statement parameter as a typed pointer. When the
 * statement runs, BestIndex requires an equality on the hidden Rows column, Filter takes that
 * pointer and resets the cursor, and Next, Eof and Column walk the items in their vector order.
 * RegisterNewItemRows must have run on the connection before a statement naming the table is
 * prepared. Texts are handed over without copies, so the bound items must outlive each step.
 */
#include "store/BRNewItemRows.h"

#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace brontle {

// Index k here is column k of Schema and case k of Column's switch, so a column added or moved
// here needs the same change in Column.
const std::array<std::string_view, 20> kNewItemColumns = {"Title",
                                                          "Description",
                                                          "FeedId",
                                                          "Permalink",
                                                          "FirstSeen",
                                                          "Author",
                                                          "Subject",
                                                          "RawPublishedDate",
                                                          "PublishedDate",
                                                          "FeedItemStatus",
                                                          "IsArchived",
                                                          "PermalinkTitleHash",
                                                          "TitleDescriptionHash",
                                                          "CommentsUrl",
                                                          "CommentsRssUrl",
                                                          "ContainsEnclosures",
                                                          "FlagStatus",
                                                          "CommentsPostUrl",
                                                          "ItemGuid",
                                                          "PublishedDateSinceEpoch"};

namespace {

// The type name the bound pointer carries: a pointer bound under another name reads as none.
constexpr const char* kPointerType = "brontle.NewItemRows";

// The hidden column that takes the bound rows: NewItemRows(:rows).
constexpr int kRowsColumn = static_cast<int>(kNewItemColumns.size());

// base must stay the first member, because SQLite passes back the sqlite3_vtab_cursor pointer and
// the code casts it to Cursor. at indexes rows->items, and rows stays null until Filter receives a
// pointer of the right type.
struct Cursor {
    sqlite3_vtab_cursor base{};
    const TNewItemRows* rows = nullptr;
    std::size_t at = 0;
};

// Gives "CREATE TABLE x(Title, Description, …, PublishedDateSinceEpoch, Rows HIDDEN)", which puts
// Rows at index 20, the value of kRowsColumn.
std::string Schema() {
    std::string sql = "CREATE TABLE x(";
    for (std::string_view column : kNewItemColumns)
        sql += std::string(column) + ", ";
    return sql + "Rows HIDDEN)";
}

int Connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    int rc = sqlite3_declare_vtab(db, Schema().c_str());
    if (rc != SQLITE_OK)
        return rc;
    // DIRECTONLY keeps triggers and views from using the table, so only the program's own
    // statements can read it.
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    // A failed allocation returns SQLITE_NOMEM before the fresh table is zeroed.
    if (*table == nullptr)
        return SQLITE_NOMEM;
    **table = sqlite3_vtab{};
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

// Only a plan that hands the rows over is usable: without them there is nothing to read.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // Returning SQLITE_CONSTRAINT, whether the Rows equality is missing or unusable, tells the
    // planner to reject that plan. This makes a statement without NewItemRows(:rows) fail instead
    // of scanning nothing.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn == kRowsColumn && constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!constraint.usable)
                return SQLITE_CONSTRAINT;
            // argvIndex 1 makes the bound value argv[0] in Filter, and omit stops SQLite from
            // comparing the hidden column itself, which Column would answer with null.
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 100;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

// nothrow new keeps an allocation failure from throwing through SQLite's C callbacks. The member
// initialisers start a cursor with null rows at position 0.
int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    *cursor = reinterpret_cast<sqlite3_vtab_cursor*>(new (std::nothrow) Cursor);
    return *cursor != nullptr ? SQLITE_OK : SQLITE_NOMEM;
}

int Close(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

// sqlite3_value_pointer gives null for any value not bound by sqlite3_bind_pointer under
// kPointerType, so such a value reads as an empty table.
int Filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    cursor->rows =
        argc > 0 ? static_cast<const TNewItemRows*>(sqlite3_value_pointer(argv[0], kPointerType))
                 : nullptr;
    cursor->at = 0;
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base) {
    ++reinterpret_cast<Cursor*>(base)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    // With null rows the table has no rows, so Column is never reached with a null pointer.
    return cursor->rows == nullptr || cursor->at >= cursor->rows->items.size();
}

// SQLITE_STATIC means SQLite neither copies nor frees the text, so the string must stay unchanged
// until the engine has used it.
void Text(sqlite3_context* ctx, const std::string& text) {
    sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// The hash vectors are read at the same index as items, so each must be at least as long as items.
// The hidden Rows column (20) falls to the default case and reads as null.
int Column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) {
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    const TBRFeedItem& item = *cursor->rows->items[cursor->at];
    switch (column) {
    case 0:
        Text(ctx, item.title);
        break;
    case 1:
        Text(ctx, item.description);
        break;
    case 2:
        // The id of a linked feed takes precedence over the item's own feedId.
        sqlite3_result_int64(ctx, item.feed != nullptr ? item.feed->id : item.feedId);
        break;
    case 3:
        Text(ctx, item.permalink);
        break;
    case 4:
        sqlite3_result_double(ctx, item.firstSeen);
        break;
    case 5:
        Text(ctx, item.author);
        break;
    case 6:
        Text(ctx, item.subject);
        break;
    case 7:
        Text(ctx, item.rawPublishedDate);
        break;
    case 8:
        sqlite3_result_double(ctx, item.publishedDate);
        break;
    case 9:
        sqlite3_result_int64(ctx, FeedItemStatusCode(item.status));
        break;
    case 10:
        sqlite3_result_int64(ctx, item.isArchived ? 1 : 0);
        break;
    case 11:
        Text(ctx, cursor->rows->permalinkTitleHashes[cursor->at]);
        break;
    case 12:
        Text(ctx, cursor->rows->titleDescriptionHashes[cursor->at]);
        break;
    case 13:
        Text(ctx, item.commentsUrl);
        break;
    case 14:
        Text(ctx, item.commentsRssUrl);
        break;
    case 15:
        sqlite3_result_int64(ctx, item.containsEnclosures ? 1 : 0);
        break;
    case 16:
        sqlite3_result_int64(ctx, item.flagStatus);
        break;
    case 17:
        Text(ctx, item.commentsPostUrl);
        break;
    case 18:
        Text(ctx, item.itemGuid);
        break;
    case 19:
        sqlite3_result_int64(ctx, DaysSince1980(item.publishedDate));
        break;
    default:
        sqlite3_result_null(ctx);
        break;
    }
    return SQLITE_OK;
}

// The rowid is the item's 0-based position in the bound batch.
int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(base)->at);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module module{};
    // No xCreate: the table exists on every connection under its own name and nowhere else.
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = Column;
    module.xRowid = Rowid;
    return module;
}

// kModule is static because create_module_v2 keeps this pointer for the life of the connection.
const sqlite3_module kModule = MakeModule();

} // namespace

void BindNewItemRows(Statement& statement, int index, const TNewItemRows& rows) {
    // The const_cast only meets the API's void* parameter; no row is written. The null destructor
    // means SQLite never frees the rows, and the caller keeps ownership.
    int rc = sqlite3_bind_pointer(statement.Handle(), index, const_cast<TNewItemRows*>(&rows),
                                  kPointerType, nullptr);
    if (rc != SQLITE_OK)
        throw EDatabaseError(std::string("binding the new items: ") + sqlite3_errstr(rc));
}

void RegisterNewItemRows(sqlite3* db) {
    // No client data and no destructor: the module needs no per-connection state.
    int rc = sqlite3_create_module_v2(db, "NewItemRows", &kModule, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw EDatabaseError(std::string("registering NewItemRows: ") + sqlite3_errmsg(db));
}

} // namespace brontle
