/*
 * Brings the earlier version's data into the store. Execute finds the data and content folders,
 * applies the earlier settings, and opens the shared connection. It then makes sure the default
 * tree, the weblog accounts folder and the record table exist, and walks the outline tree
 * recursively. An outline whose source key is already recorded is passed by; any other has its
 * content file read, and a node found there (or a bare folder or subscription standing in for it)
 * goes to StoreNode, which writes the node, its posts and items, and its record in one transaction
 * under the item-insert lock. Failures of single files or nodes only add report lines; an
 * unreadable tree or an exception reaching Execute ends it early.
 */
#include "import/Import.h"

#include "common/BRIOUtils.h"
#include "import/BREarlierContent.h"
#include "import/BREarlierData.h"
#include "import/BREarlierSettings.h"
#include "retrieval/BRXmlDocument.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"
#include "weblog/BRWeblogPost.h"

#include <algorithm>
#include <mutex>

namespace brontle {

namespace {

// Items go into the store in steps of this many, each step reported to the observer.
constexpr std::size_t kItemsPerStep = 400;

// Which earlier outline each stored node came from: the outline's place in the tree with its
// type, address and title. A node deleted for good takes its record with it.
constexpr std::string_view kImportedTable =
    "CREATE TABLE IF NOT EXISTS ImportedEarlierNode (SourceKey TEXT PRIMARY KEY, "
    "FeedId INTEGER NOT NULL, CONSTRAINT FImportedEarlierNode FOREIGN KEY (FeedId) "
    "REFERENCES Feed (Id) ON DELETE CASCADE)";

// The join with Feed drops records whose node has since been deleted, so a deleted node counts as
// never imported and is brought over again.
std::optional<int> ImportedNodeId(Connection& c, const std::string& sourceKey) {
    Statement s = c.Cached("SELECT i.FeedId FROM ImportedEarlierNode i JOIN Feed f ON f.Id = "
                           "i.FeedId WHERE i.SourceKey = :Key");
    s.Bind("Key", sourceKey);
    if (!s.Step())
        return std::nullopt;
    return static_cast<int>(s.Int(0));
}

// Callers test the id with >= 0 before using it as a target.
int IdOfType(Connection& c, TBRNodeType type) {
    const std::optional<TBRNodeBounds> node = FindNodeOfType(type, c);
    return node ? node->id : -1;
}

// CR and LF are removed rather than replaced, so "a\r\nb" becomes "ab" and the settings patterns
// search a single line.
std::string JoinedLines(std::string text) {
    std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n'; });
    return text;
}

} // namespace

std::string ImportingLabel(const std::string& name, int itemCount) {
    return "Importing: " + name + " (" + std::to_string(itemCount) + " items)";
}

// A null observer is replaced by silent_, whose methods all do nothing, so observer_ is called
// without checks. The trailing '/' matters because every path below is built by appending a file
// name; an empty folder stays empty.
TImportThread::TImportThread(std::string dataFolder, TBROptions& settings,
                             IImportObserver* observer)
    : dataFolder_(std::move(dataFolder)), settings_(settings),
      observer_(observer ? observer : &silent_) {
    if (!dataFolder_.empty() && dataFolder_.back() != '/')
        dataFolder_ += '/';
}

// Terminate comes before the join so a running import stops at its next outline instead of
// finishing the whole tree first.
TImportThread::~TImportThread() {
    Terminate();
    Wait();
}

// Joining an earlier run first is required: assigning to a joinable std::thread calls
// std::terminate. The lambda captures this, so the object must outlive the thread, which the
// destructor ensures by joining.
void TImportThread::Start(std::function<void(const TImportReport&)> finished) {
    Wait();
    thread_ = std::thread([this, finished = std::move(finished)] {
        TImportReport report = Execute();
        if (finished)
            finished(report);
    });
}

// A thread is joinable only between Start and its join, so Wait without Start, or a second Wait,
// does nothing.
void TImportThread::Wait() {
    if (thread_.joinable())
        thread_.join();
}

TImportReport TImportThread::Execute() {
    TImportReport report;
    const TFolderIndex folder(dataFolder_);
    // When the index finds no "contentDB", the plain joined path is used anyway, so a missing
    // folder shows up later as per-file failures rather than here.
    contentFolder_ = folder.Find("contentDB").value_or(dataFolder_ + "contentDB");
    contentFolder_ += '/';
    contentFiles_ = std::make_unique<TFolderIndex>(contentFolder_);

    // Settings come before the tree and never end the import; their failures only add report
    // lines.
    ImportEarlierSettings(report);

    const std::string treePath =
        folder.Find("subscription.opml").value_or(dataFolder_ + "subscription.opml");
    try {
        Connection& c = SharedConnection();
        connection_ = &c;
        // The default tree and the weblog accounts folder must exist before the special folders'
        // ids are read below. The record table is created on every run with IF NOT EXISTS, so a
        // later run finds the earlier run's records.
        CreateDefaultTree(c);
        AddWeblogAccountsFolder(c);
        c.Execute(kImportedTable);

        TBRXmlDocument tree = TBRXmlDocument::FromUri("file://" + treePath);
        const TBRXmlNode body = tree.SelectSingleNode("/opml/body");
        // A missing /opml/body ends the import with fatal set and stopped left false.
        if (body.IsNull()) {
            report.fatal = std::string(kFailParsingPrefix) + treePath;
            observer_->Failure(report.fatal);
            return report;
        }
        // One step for the settings file plus one per outline element at any depth, as //outline
        // counts them.
        observer_->OverallMaximum(1 + static_cast<int>(tree.SelectNodes("//outline").size()));

        // A special folder that is missing stays -1, and nodes of that kind then go under their
        // outline's parent; only the Feeds folder is required.
        searchFoldersId_ = IdOfType(c, ntSearchFolders);
        weblogAccountsId_ = IdOfType(c, ntWeblogAccounts);
        itemsId_ = IdOfType(c, ntItems);
        const int feedsId = IdOfType(c, ntFeeds);
        if (feedsId < 0)
            throw ETreeError("The tree has no \"Feeds\" folder.");
        ImportEarlierOutlines(body, feedsId, "", report);
        // Reached only when the walk ends without an exception, which includes a stop.
        settings_.SetTimeSinceLastDatabaseOptimisation(DatabaseNow());
    } catch (const std::exception& e) {
        report.fatal = e.what();
        observer_->Failure(report.fatal);
    }
    report.stopped = terminated_;
    return report;
}

void TImportThread::ImportEarlierSettings(TImportReport& report) {
    const TFolderIndex folder(dataFolder_);
    const std::string path =
        folder.Find("UserOptions2.xml").value_or(dataFolder_ + "UserOptions2.xml");
    observer_->OpeningFile(path);
    std::string text;
    try {
        text = ReadTextFile(path);
    } catch (const std::exception&) {
        // Without the earlier settings the current ones stay; the tree is still worth bringing.
        report.failures.push_back(std::string(kFailParsingPrefix) + path);
        observer_->Failure(report.failures.back());
        return;
    }
    std::vector<std::string> problems;
    ApplyEarlierSettings(JoinedLines(std::move(text)), settings_, problems);
    for (const std::string& problem : problems) {
        report.failures.push_back(problem);
        observer_->Failure(problem);
    }
}

// Walks the element children in order. index counts every element child, outline or not, so the
// place "/2/0" is the first element child of body's third element child. A moved outline gets a
// new place and therefore a new source key.
void TImportThread::ImportEarlierOutlines(const TBRXmlNode& parentElement, int parentNodeId,
                                          const std::string& place, TImportReport& report) {
    Connection& c = *connection_;
    int index = 0;
    for (TBRXmlNode child = parentElement.FirstChildElement(); child;
         child = child.NextSiblingElement(), ++index) {
        // Checked once per child: a stop takes effect between outlines, never inside StoreNode.
        if (terminated_)
            return;
        // Passing over such an element also passes over everything inside it.
        if (child.Name() != "outline" || !child.HasAttribute("type"))
            continue;
        const std::string type = child.AttributeValue("type");
        const std::string xmlUrl = child.AttributeValue("xmlUrl");
        const std::string title = child.AttributeValue("title");
        const bool isFolder = type == "virtualfolder";
        const std::string childPlace = place + "/" + std::to_string(index);
        const std::string sourceKey = childPlace + "|" + type + "|" + xmlUrl + "|" + title;

        int nodeId = -1;
        TBRNodeType nodeType = ntFolder;
        // No file is opened for a recorded outline; its stored type decides below whether its
        // children go inside it, and when the bounds cannot be read the type stays ntFolder.
        if (const std::optional<int> earlier = ImportedNodeId(c, sourceKey)) {
            nodeId = *earlier;
            if (const auto bounds = ReadNodeBounds(nodeId, c))
                nodeType = bounds->type;
            ++report.nodesAlreadyImported;
            observer_->OutlineSkipped();
        } else {
            const std::string name = ContentFileName(xmlUrl);
            const std::optional<std::string> found = contentFiles_->Find(name + ".xml");
            const std::string path = found.value_or(contentFolder_ + name + ".xml");
            observer_->OpeningFile(path);
            TEarlierContent content;
            // When the file is not found, content stays empty and unfailed, and path is only used
            // for the log line.
            if (found)
                content = ReadContentFile(*found, [&](const std::string& nodeName, int count) {
                    observer_->ImportingNode(nodeName, count);
                });
            if (content.failed) {
                report.failures.push_back(std::string(kFailParsingPrefix) + path);
                observer_->Failure(report.failures.back());
            }
            // A file that was found and read without failure but yields no node stores nothing,
            // even for a subscription; only a folder always gets at least a bare node.
            if (!content.node && isFolder) {
                content.node = std::make_unique<TBRFeed>();
                content.node->type = ntFolder;
                content.node->title = title;
            } else if (!content.node && !xmlUrl.empty() && (!found || content.failed)) {
                // The subscription itself is worth keeping when its stored items are lost.
                content.node = std::make_unique<TBRFeed>();
                content.node->type = ntFeed;
                content.node->title = title.empty() ? xmlUrl : title;
                content.node->uri = xmlUrl;
            }
            if (content.node) {
                nodeType = content.node->type;
                // The special folders take precedence over the outline's own parent; an item whose
                // description is "MSN User" goes under the items folder.
                int target = parentNodeId;
                if (nodeType == ntSearchFolder && searchFoldersId_ >= 0)
                    target = searchFoldersId_;
                else if (nodeType == ntWeblogAccount && weblogAccountsId_ >= 0)
                    target = weblogAccountsId_;
                else if (content.node->description == "MSN User" && itemsId_ >= 0)
                    target = itemsId_;
                // -1 when StoreNode fails, so the children below then go to the parent.
                nodeId = StoreNode(content, target, sourceKey, report);
            }
        }
        // A folder's outlines go inside it; inside anything else they would be lost to the tree
        // view, so they go beside it.
        if (isFolder)
            ImportEarlierOutlines(child,
                                  nodeId >= 0 && nodeType == ntFolder ? nodeId : parentNodeId,
                                  childPlace, report);
    }
}

int TImportThread::StoreNode(TEarlierContent& content, int parentId, const std::string& sourceKey,
                             TImportReport& report) {
    Connection& c = *connection_;
    TBRFeed* node = content.node.get();
    // The name is taken before content.node is moved into the forest, because the catch below
    // still needs it.
    const std::string name = node->GetDisplayTitle();
    int comments = 0;
    try {
        // The lock is held for the whole transaction. Any exception before Commit also skips the
        // record insert, so a later run tries this node again.
        std::lock_guard lock(ItemInsertLock());
        Transaction transaction(c);
        std::vector<TBRNewNode> forest(1);
        node->isNew = true;
        forest[0].node = std::move(content.node);
        const std::vector<int> ids = AddSubtree(parentId, forest, c);
        if (ids.empty())
            throw ETreeError("The node was not stored.");

        std::vector<TBRFeedItem*> items;
        items.reserve(content.items.size());
        for (auto& item : content.items) {
            item->feed = node;
            item->feedId = node->id;
            comments += static_cast<int>(item->comments.size());
            // Weblog posts are saved one by one through their own Save and reported singly; every
            // other item is batched below.
            if (auto* post = dynamic_cast<TBRWeblogPost*>(item.get())) {
                if (!post->Save(c))
                    throw EDatabaseError("A post was not stored.");
                observer_->ItemsSaved(1);
            } else {
                items.push_back(item.get());
            }
        }
        // For 1000 items the steps hold 400, 400 and 200, giving three InsertFeedItems calls and
        // three ItemsSaved reports.
        for (std::size_t first = 0; first < items.size(); first += kItemsPerStep) {
            const std::size_t count = std::min(kItemsPerStep, items.size() - first);
            const std::vector<TBRFeedItem*> step(items.begin() + static_cast<long>(first),
                                                 items.begin() + static_cast<long>(first + count));
            InsertFeedItems(step, c);
            observer_->ItemsSaved(static_cast<int>(count));
        }
        // The record is written in the same transaction as the node, so the two commit together or
        // not at all.
        c.Cached("INSERT INTO ImportedEarlierNode (SourceKey, FeedId) VALUES (:Key, :FeedId)")
            .Bind("Key", sourceKey)
            .Bind("FeedId", ids.front())
            .Execute();
        transaction.Commit();
        ++report.nodesAdded;
        // Counts posts and items alike, and comments from both.
        report.items += static_cast<int>(content.items.size());
        report.comments += comments;
        return ids.front();
    } catch (const std::exception& e) {
        report.failures.push_back("Not imported: " + name + ": " + e.what());
        observer_->Failure(report.failures.back());
        return -1;
    }
}

} // namespace brontle
