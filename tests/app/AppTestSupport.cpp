/*
 * Implements the test services and the reader fixture. The services record each request in public
 * lists and hand out queued yes/no answers. The fixture opens a database in its own data folder
 * for its whole lifetime. Its helpers add folders, feeds and items through the shared connection
 * and read single values back.
 */
#include "AppTestSupport.h"

#include "app/FeedTreeQueries.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"

namespace brontle::test {

// The question is recorded before any answer is taken, so questions lists every question asked,
// including those answered No for want of a queued answer.
bool TRecordingServices::askYesNo(const QString& text, const QString&, QMessageBox::Icon) {
    questions << text;
    if (answers.empty())
        return false;
    // Answers are used front to back: with answers {true, false}, the first question gets Yes and
    // the second No.
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void TRecordingServices::queueFeeds(const std::vector<int>& ids) {
    queued.insert(queued.end(), ids.begin(), ids.end());
}

// Unlike the other overrides, this one changes the database, so tests can check the items' read
// state afterwards.
void TRecordingServices::markFeedsItems(const std::vector<int>& ids, bool read) {
    MarkFeedsItemsRead(SharedConnection(), ids, read);
}

TReaderFixture::TReaderFixture() {
    RecreateOptions();
    // No start page: the tests never need the browser engine.
    Options().SetHomeAddress("");
    // The introduction tour is a modal dialog of the start-up that no test answers.
    Options().SetDisplayTutorial(false);
    // The start-up's question about feed: links would wait for an answer no one gives.
    Options().SetCheckDefault(false);
    OpenDatabaseOptions open;
    // The database file sits in this fixture's own data folder, so each fixture opens its own
    // file.
    open.path = (folders_.dataDir() / "brontle.db").string();
    OpenDatabase(open);
}

// The database is shut down in the body, which runs before folders_ is destroyed.
TReaderFixture::~TReaderFixture() {
    ShutdownDatabase();
}

int TReaderFixture::nodeOfType(TBRNodeType type) const {
    std::optional<TBRNodeBounds> node = FindNodeOfType(type);
    // -1 when the tree holds no node of that type.
    return node ? node->id : -1;
}

int TReaderFixture::addFolder(const std::string& name, int parentId, int displayOption) {
    TAddNodeOptions options;
    options.targetNodeId = parentId;
    std::unique_ptr<TBRFeed> node = AddNode(name, ntFolder, {}, {}, {}, options);
    // 0 keeps the display option AddNode stored; any other value is written into the new row.
    if (displayOption != 0)
        SharedConnection().Execute(
            "UPDATE Feed SET FolderDisplayOption = " + std::to_string(displayOption) +
            " WHERE Id = " + std::to_string(node->id));
    return node->id;
}

int TReaderFixture::addFeed(const std::string& address, int parentId, const std::string& title,
                            const std::string& userTitle) {
    TAddNodeOptions options;
    options.targetNodeId = parentId;
    std::unique_ptr<TBRFeed> node = AddNode(address, ntFeed, {}, {}, userTitle, options);
    // An empty title leaves Title as AddNode stored it.
    if (!title.empty()) {
        Statement s = SharedConnection().Prepare("UPDATE Feed SET Title = :T WHERE Id = :Id");
        s.Bind("T", title).Bind("Id", node->id).Execute();
    }
    return node->id;
}

void TReaderFixture::addItems(int feedId, int count, int status) {
    Connection& c = SharedConnection();
    // All rows go in one transaction. The statement is reset after each insert so it can be bound
    // again. Titles run from "item 0" to "item count-1".
    Transaction t(c);
    Statement s = c.Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus) VALUES "
                            "(:FeedId, :Title, :Status)");
    for (int i = 0; i < count; ++i) {
        s.Bind("FeedId", feedId).Bind("Title", "item " + std::to_string(i)).Bind("Status", status);
        s.Execute();
        s.Reset();
    }
    t.Commit();
}

long long TReaderFixture::scalar(const std::string& sql) const {
    // -1 when the query yields no value.
    return SharedConnection().QueryInt(sql).value_or(-1);
}

} // namespace brontle::test
