#pragma once
// The import of the earlier major version's data (1.x): its settings, its tree with the items and
// their read and flag states, comments, search folders and weblog accounts with their posts.
//
// TImportThread does the work, on a thread of its own (Start) or on the caller's (Execute), and
// tells an observer what it is doing; the dialog and the command line are two such observers.
//
// Each node is stored with its items, comments and account data in one transaction: a stop, a
// crash or a fault leaves whole nodes or none. Every stored node is recorded with the place of
// its outline, so running the import again adds only what the earlier run did not bring over.
// Files that cannot be read are skipped with a line in the log; nothing in the earlier data ends
// the import with an error, except a tree file that cannot be read at all.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brontle {

class Connection;
class TBROptions;
class TBRXmlNode;
class TFolderIndex;
struct TEarlierContent;

inline constexpr std::string_view kImportFormCaption = "Import Brontle Reader 1.x Data";
inline constexpr std::string_view kImportOfferText =
    "Brontle Reader 1.x data detected. Would you like to import this data into the new Brontle "
    "Reader 2 format?";
inline constexpr std::string_view kImportDataButton = "Import Data";
inline constexpr std::string_view kImportFinished = "Import finished.";
inline constexpr std::string_view kImportCancelQuestion =
    "Import is currently in progress, do you want to cancel the import?";
inline constexpr std::string_view kOpeningFilePrefix = "Opening file: ";
inline constexpr std::string_view kFailParsingPrefix = "Fail parsing: ";

// "Importing: <name> (<count> items)"
std::string ImportingLabel(const std::string& name, int itemCount);

// What the import tells as it goes; called on the importing thread.
class IImportObserver {
public:
    virtual ~IImportObserver() = default;
    // A file is opened; the overall progress advances by one.
    virtual void OpeningFile(const std::string& /*path*/) {}
    // An outline brought over by an earlier run is passed by; the overall progress advances.
    virtual void OutlineSkipped() {}
    // The overall progress's maximum: the settings file and every outline of the tree.
    virtual void OverallMaximum(int /*steps*/) {}
    // A node starts: its name and the number of items it holds.
    virtual void ImportingNode(const std::string& /*name*/, int /*itemCount*/) {}
    // Items of the current node were stored.
    virtual void ItemsSaved(int /*count*/) {}
    // A line for the log of failures.
    virtual void Failure(const std::string& /*line*/) {}
};

struct TImportReport {
    int nodesAdded = 0;
    int nodesAlreadyImported = 0;
    int items = 0; // items and posts
    int comments = 0;
    std::vector<std::string> failures; // the log's lines
    std::string fatal;                 // what ended the import early; empty otherwise
    bool stopped = false;              // Terminate() was called
};

class TImportThread {
public:
    // dataFolder: the earlier data folder, ending in "/". The settings are written into
    // `settings`; the tree goes into the open database.
    TImportThread(std::string dataFolder, TBROptions& settings, IImportObserver* observer = {});
    // Asks a running import to stop and waits for it.
    ~TImportThread();
    TImportThread(const TImportThread&) = delete;
    TImportThread& operator=(const TImportThread&) = delete;

    // Runs the whole import on the calling thread.
    TImportReport Execute();
    // Runs Execute on a new thread; `finished` is called on that thread with the report, after
    // every end (also after a stop).
    void Start(std::function<void(const TImportReport&)> finished);
    // Asks the import to stop before its next outline.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits for a started import to end.
    void Wait();

private:
    void ImportEarlierSettings(TImportReport& report);
    void ImportEarlierOutlines(const TBRXmlNode& parentElement, int parentNodeId,
                               const std::string& place, TImportReport& report);
    int StoreNode(TEarlierContent& content, int parentId, const std::string& sourceKey,
                  TImportReport& report);

    std::string dataFolder_;
    std::string contentFolder_;
    std::unique_ptr<TFolderIndex> contentFiles_;
    TBROptions& settings_;
    IImportObserver* observer_;
    IImportObserver silent_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
    Connection* connection_ = nullptr;
    int searchFoldersId_ = -1;
    int weblogAccountsId_ = -1;
    int itemsId_ = -1;
};

} // namespace brontle
