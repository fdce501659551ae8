#include "store/BRFullText.h"

#include "common/BRStringUtils.h"
#include "store/BRDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace brontle {

namespace {

// Decodes the character reference at text[i] ('&'); returns the length consumed, 0 when it is
// not a reference this index knows (the '&' then stays as it is).
size_t DecodeReference(std::string_view text, size_t i, std::string& out) {
    size_t end = text.find(';', i);
    if (end == std::string_view::npos || end - i > 10)
        return 0;
    std::string_view name = text.substr(i + 1, end - i - 1);
    if (name.size() >= 2 && name[0] == '#') {
        std::uint32_t cp = 0;
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        for (char c : digits) {
            int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(c))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : -1;
            if (v < 0 || cp > 0x10FFFF)
                return 0;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        AppendUtf8(out, cp);
        return end - i + 1;
    }
    static const struct {
        const char* name;
        std::uint32_t cp;
    } kNamed[] = {{"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},
                  {"apos", '\''},     {"nbsp", 0xA0},    {"mdash", 0x2014}, {"ndash", 0x2013},
                  {"hellip", 0x2026}, {"rsquo", 0x2019}, {"lsquo", 0x2018}, {"rdquo", 0x201D},
                  {"ldquo", 0x201C},  {"copy", 0xA9},    {"eacute", 0xE9}};
    for (const auto& entity : kNamed)
        if (name == entity.name) {
            AppendUtf8(out, entity.cp == 0xA0 ? ' ' : entity.cp);
            return end - i + 1;
        }
    return 0;
}

// The innermost TScopedPreparedSearchTexts of this thread.
thread_local const TScopedPreparedSearchTexts* tlsPreparedSearchTexts = nullptr;

void SearchTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int bytes = sqlite3_value_bytes(argv[0]);
    const std::string_view input(text, static_cast<size_t>(bytes));
    if (tlsPreparedSearchTexts != nullptr) {
        if (std::optional<std::string_view> prepared = tlsPreparedSearchTexts->Find(input)) {
            sqlite3_result_text64(ctx, prepared->data(), prepared->size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8);
            return;
        }
    }
    std::string result = SearchText(input);
    sqlite3_result_text64(ctx, result.data(), result.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The text of an item's comments for the Comments column.
constexpr const char* kCommentsOf =
    "(SELECT group_concat(Part, ' ') FROM (SELECT ifnull(Author, '') || ' ' || "
    "ifnull(SearchText(Title), '') || ' ' || ifnull(Subject, '') || ' ' || "
    "ifnull(SearchText(Description), '') AS Part FROM Comment WHERE FeedItemId = %s "
    "ORDER BY Id))";

std::string CommentsOf(const std::string& itemId) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, kCommentsOf, itemId.c_str());
    return buffer;
}

// The indexed values of an item row `row` ("new", "old" or a table name), in the order of the
// index's columns. The index keeps no copy of them: whatever it removes later must be computed
// by these very expressions, so the view and every trigger take them from here.
std::string IndexedValuesOf(const std::string& row) {
    return "SearchText(" + row + ".Title), SearchText(" + row + ".Description), " + row +
           ".Author, " + row + ".Subject, " + CommentsOf(row + ".Id");
}

constexpr const char* kColumns = "Title, Description, Author, Subject, Comments";

// The columns of items and comments whose change changes what the index holds.
constexpr const char* kItemColumns = "Id, Title, Description, Author, Subject";
constexpr const char* kCommentColumns = "FeedItemId, Title, Description, Author, Subject";

// Items waiting in FeedItemSearchPending are not in the index yet: they are neither taken out
// of it nor put back when they change, and go in as they are when their turn comes.
constexpr const char* kNotPending = " AND Id NOT IN (SELECT Id FROM FeedItemSearchPending)";

// Takes the items `idCondition` selects out of the index, with the values the index holds for
// them: those the view shows as long as the rows have not changed yet.
std::string UnindexItems(const std::string& idCondition) {
    return std::string("INSERT INTO FeedItemSearch (FeedItemSearch, rowid, ") + kColumns +
           ") SELECT 'delete', Id, " + kColumns + " FROM FeedItemSearchSource WHERE (" +
           idCondition + ")" + kNotPending + ";";
}

// Indexes the items `idCondition` selects as the view shows them now.
std::string IndexItems(const std::string& idCondition) {
    return std::string("INSERT INTO FeedItemSearch (rowid, ") + kColumns + ") SELECT Id, " +
           kColumns + " FROM FeedItemSearchSource WHERE (" + idCondition + ")" + kNotPending + ";";
}

// Whether this thread's inserts of items leave their indexing for later.
thread_local bool tlsSearchIndexDeferred = false;

void SearchIndexDeferredFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int(ctx, tlsSearchIndexDeferred ? 1 : 0);
}

} // namespace

std::string SearchText(std::string_view html) {
    std::string out;
    AppendSearchText(out, html);
    return out;
}

void AppendSearchText(std::string& out, std::string_view html) {
    out.reserve(out.size() + html.size());
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<' && i + 1 < html.size() &&
            (std::isalpha(static_cast<unsigned char>(html[i + 1])) || html[i + 1] == '/' ||
             html[i + 1] == '!' || html[i + 1] == '?')) {
            // Scripts and style sheets carry no words of the item.
            for (std::string_view raw : {"script", "style"}) {
                if (StartsWithTextIgnoreCase(html.substr(i + 1), raw)) {
                    std::string closing = "</" + std::string(raw);
                    size_t close = i;
                    while (true) {
                        close = html.find("</", close + 1);
                        if (close == std::string_view::npos ||
                            StartsWithTextIgnoreCase(html.substr(close), closing))
                            break;
                    }
                    i = close == std::string_view::npos ? html.size() : close;
                    break;
                }
            }
            if (i >= html.size())
                break;
            if (html.substr(i).starts_with("<!--")) {
                size_t end = html.find("-->", i + 4);
                i = end == std::string_view::npos ? html.size() : end + 3;
            } else {
                size_t end = html.find('>', i);
                i = end == std::string_view::npos ? html.size() : end + 1;
            }
            out += ' ';
        } else if (c == '&') {
            size_t used = DecodeReference(html, i, out);
            if (used == 0) {
                out += c;
                ++i;
            } else {
                i += used;
            }
        } else {
            out += c;
            ++i;
        }
    }
}

TScopedPreparedSearchTexts::TScopedPreparedSearchTexts(
    const std::vector<std::pair<std::string_view, std::string_view>>& texts)
    : previous_(tlsPreparedSearchTexts) {
    texts_.reserve(texts.size());
    for (const auto& [text, searchText] : texts)
        texts_.emplace(text, searchText);
    tlsPreparedSearchTexts = this;
}

TScopedPreparedSearchTexts::~TScopedPreparedSearchTexts() {
    tlsPreparedSearchTexts = previous_;
}

std::optional<std::string_view> TScopedPreparedSearchTexts::Find(std::string_view text) const {
    if (auto found = texts_.find(text); found != texts_.end())
        return found->second;
    if (previous_ != nullptr)
        return previous_->Find(text);
    return std::nullopt;
}

void RegisterStoreFunctions(sqlite3* db) {
    int rc = sqlite3_create_function_v2(db, "SearchText", 1,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                        nullptr, SearchTextFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw EDatabaseError(std::string("registering SearchText: ") + sqlite3_errmsg(db));
    // Read by the insert triggers, so neither deterministic nor kept from the schema's reach.
    rc = sqlite3_create_function_v2(db, "SearchIndexDeferred", 0, SQLITE_UTF8, nullptr,
                                    SearchIndexDeferredFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw EDatabaseError(std::string("registering SearchIndexDeferred: ") + sqlite3_errmsg(db));
}

const std::vector<std::string>& FullTextSchemaStatements() {
    // Triggers that take an item out of the index run before the change, while the view still
    // shows what was indexed; those that put it back run after it.
    static const std::vector<std::string> statements = {
        "CREATE VIEW IF NOT EXISTS FeedItemSearchSource (Id, Title, Description, Author, "
        "Subject, Comments) AS SELECT Id, " +
            IndexedValuesOf("FeedItem") + " FROM FeedItem",
        "CREATE VIRTUAL TABLE IF NOT EXISTS FeedItemSearch USING fts5(Title, Description, "
        "Author, Subject, Comments, content = 'FeedItemSearchSource', content_rowid = 'Id', "
        "tokenize = 'unicode61 remove_diacritics 2')",
        "CREATE TABLE IF NOT EXISTS FeedItemSearchPending (Id INTEGER PRIMARY KEY)",
        std::string("CREATE TRIGGER IF NOT EXISTS FeedItemSearchInsert AFTER INSERT ON FeedItem "
                    "WHEN NOT SearchIndexDeferred() BEGIN INSERT INTO FeedItemSearch (rowid, ") +
            kColumns + ") VALUES (new.Id, " + IndexedValuesOf("new") + "); END",
        "CREATE TRIGGER IF NOT EXISTS FeedItemSearchDeferredInsert AFTER INSERT ON FeedItem WHEN "
        "SearchIndexDeferred() BEGIN INSERT OR IGNORE INTO FeedItemSearchPending (Id) VALUES "
        "(new.Id); END",
        "CREATE TRIGGER IF NOT EXISTS FeedItemSearchBeforeUpdate BEFORE UPDATE OF " +
            std::string(kItemColumns) + " ON FeedItem BEGIN " + UnindexItems("Id = old.Id") +
            " END",
        "CREATE TRIGGER IF NOT EXISTS FeedItemSearchUpdate AFTER UPDATE OF " +
            std::string(kItemColumns) + " ON FeedItem BEGIN " + IndexItems("Id = new.Id") + " END",
        // Comments deleted with their item by the foreign key go after the item's row: the view
        // no longer shows the item then, and nothing is taken out twice.
        "CREATE TRIGGER IF NOT EXISTS FeedItemSearchDelete BEFORE DELETE ON FeedItem BEGIN " +
            UnindexItems("Id = old.Id") +
            " DELETE FROM FeedItemSearchPending WHERE Id = old.Id; END",
        "CREATE TRIGGER IF NOT EXISTS CommentSearchBeforeInsert BEFORE INSERT ON Comment BEGIN " +
            UnindexItems("Id = new.FeedItemId") + " END",
        "CREATE TRIGGER IF NOT EXISTS CommentSearchInsert AFTER INSERT ON Comment BEGIN " +
            IndexItems("Id = new.FeedItemId") + " END",
        "CREATE TRIGGER IF NOT EXISTS CommentSearchBeforeUpdate BEFORE UPDATE OF " +
            std::string(kCommentColumns) + " ON Comment BEGIN " +
            UnindexItems("Id IN (old.FeedItemId, new.FeedItemId)") + " END",
        "CREATE TRIGGER IF NOT EXISTS CommentSearchUpdate AFTER UPDATE OF " +
            std::string(kCommentColumns) + " ON Comment BEGIN " +
            IndexItems("Id IN (old.FeedItemId, new.FeedItemId)") + " END",
        "CREATE TRIGGER IF NOT EXISTS CommentSearchBeforeDelete BEFORE DELETE ON Comment BEGIN " +
            UnindexItems("Id = old.FeedItemId") + " END",
        "CREATE TRIGGER IF NOT EXISTS CommentSearchDelete AFTER DELETE ON Comment BEGIN " +
            IndexItems("Id = old.FeedItemId") + " END",
    };
    return statements;
}

void TuneFullTextIndex(Connection& connection) {
    // Every commit writes the words it added as a new segment, and the engine merges segments
    // as they pile up. Merging when 8 of a size are there, not 4, spends less on indexing a
    // refresh of many feeds (whose group commits write a segment each) and leaves searches as
    // quick. 16 would spend less still, but a merge of 16 large segments holds the word lists
    // of all 16 at once: 100,000 items refreshed peaked 20 MB higher.
    connection.Execute("INSERT INTO FeedItemSearch (FeedItemSearch, rank) VALUES ('automerge', 8)");
}

void RebuildFullTextIndex(Connection& connection) {
    Transaction transaction(connection);
    connection.Execute("INSERT INTO FeedItemSearch (FeedItemSearch) VALUES ('rebuild')");
    connection.Execute("DELETE FROM FeedItemSearchPending");
    transaction.Commit();
}

namespace {

bool AnyPending(Connection& connection) {
    if (connection.InTransaction() || !connection.TableExists("FeedItemSearchPending"))
        return false;
    Statement waiting = connection.Cached("SELECT EXISTS (SELECT 1 FROM FeedItemSearchPending)");
    const bool any = waiting.Step() && waiting.Int(0) != 0;
    waiting.Reset();
    return any;
}

// Indexes the waiting items; the caller holds ItemInsertLock().
int IndexPendingItemsLocked(Connection& connection) {
    Transaction transaction(connection);
    connection.Execute(std::string("INSERT INTO FeedItemSearch (rowid, ") + kColumns +
                       ") SELECT Id, " + kColumns +
                       " FROM FeedItemSearchSource WHERE Id IN (SELECT Id FROM "
                       "FeedItemSearchPending)");
    const int indexed = static_cast<int>(
        connection.QueryInt("SELECT COUNT(*) FROM FeedItemSearchPending").value_or(0));
    connection.Execute("DELETE FROM FeedItemSearchPending");
    transaction.Commit();
    return indexed;
}

} // namespace

int IndexPendingItems(Connection& connection) {
    if (!AnyPending(connection))
        return 0;
    // Writers of the store take turns on this lock rather than in the engine's busy wait.
    std::lock_guard lock(ItemInsertLock());
    return IndexPendingItemsLocked(connection);
}

bool TryIndexPendingItems(Connection& connection) {
    if (connection.InTransaction())
        return false;
    try {
        if (!AnyPending(connection))
            return true;
        std::unique_lock lock(ItemInsertLock(), std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        // Nor for another process's write: the engine is asked not to wait for one meanwhile.
        const std::int64_t busyTimeout = connection.QueryInt("PRAGMA busy_timeout").value_or(0);
        connection.Execute("PRAGMA busy_timeout = 0");
        bool done = false;
        try {
            IndexPendingItemsLocked(connection);
            done = true;
        } catch (const EDatabaseError&) {
        }
        connection.Execute("PRAGMA busy_timeout = " + std::to_string(busyTimeout));
        return done;
    } catch (const EDatabaseError&) {
        return false;
    }
}

TScopedDeferredSearchIndex::TScopedDeferredSearchIndex(bool defer)
    : previous_(std::exchange(tlsSearchIndexDeferred, defer)) {}

TScopedDeferredSearchIndex::~TScopedDeferredSearchIndex() {
    tlsSearchIndexDeferred = previous_;
}

void RecreateFullTextIndex(Connection& connection) {
    Transaction transaction(connection);
    for (const std::string& trigger : FullTextTriggerNames())
        connection.Execute("DROP TRIGGER IF EXISTS " + trigger);
    connection.Execute("DROP TABLE IF EXISTS FeedItemSearch");
    connection.Execute("DROP TABLE IF EXISTS FeedItemSearchPending");
    connection.Execute("DROP VIEW IF EXISTS FeedItemSearchSource");
    EnsureFullTextIndex(connection);
    transaction.Commit();
}

const std::vector<std::string>& FullTextTriggerNames() {
    static const std::vector<std::string> names = {
        "FeedItemSearchInsert",      "FeedItemSearchBeforeUpdate",   "FeedItemSearchUpdate",
        "FeedItemSearchDelete",      "CommentSearchBeforeInsert",    "CommentSearchInsert",
        "CommentSearchBeforeUpdate", "CommentSearchUpdate",          "CommentSearchBeforeDelete",
        "CommentSearchDelete",       "FeedItemSearchDeferredInsert",
    };
    return names;
}

bool EnsureFullTextIndex(Connection& connection) {
    // The earlier form of the index kept a copy of every indexed text in a table of its own
    // (and its triggers bear the same names): it is made again in the present form.
    if (connection.TableExists(std::string(kFullTextTable) + "_content")) {
        RecreateFullTextIndex(connection);
        return true;
    }
    bool created = !connection.TableExists(kFullTextTable);
    Transaction transaction(connection);
    // Triggers written before items could wait for their indexing know nothing of the waiting
    // list; they are made again. The index itself stays as it is.
    if (!created && !connection.TableExists("FeedItemSearchPending"))
        for (const std::string& trigger : FullTextTriggerNames())
            connection.Execute("DROP TRIGGER IF EXISTS " + trigger);
    for (const auto& statement : FullTextSchemaStatements())
        connection.Execute(statement);
    if (created) {
        TuneFullTextIndex(connection);
        RebuildFullTextIndex(connection);
    }
    transaction.Commit();
    return created;
}

} // namespace brontle
