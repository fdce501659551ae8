#pragma once
// Where the data of the program's earlier major version (1.x) lies, and how its files are named.
//
// On this system the earlier version kept its data in "Brontle Reader/data/" under the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share): the settings file "UserOptions2.xml", the
// tree "subscription.opml" and one content file per node in "contentDB/". That version ran on a
// file system that ignores letter case, so names are looked up without regard to it.
#include <map>
#include <optional>
#include <string>

namespace brontle {

// The earlier version's data folder, ending in "/".
std::string EarlierDataFolder();

// True when the folder holds a content folder ("contentDB", any letter case): there is data to
// offer for import.
bool HasEarlierData(const std::string& dataFolder);

// The name (without ".xml") of a node's content file: the MD5 of the outline's xmlUrl, without a
// leading "http://" (exactly that, in lower case); an outline without xmlUrl gives the MD5 of the
// empty text.
std::string ContentFileName(const std::string& xmlUrl);

// The files of a folder by their lower-case names, for look-ups that ignore letter case.
class TFolderIndex {
public:
    explicit TFolderIndex(const std::string& folder);
    // The folder itself when it exists, ending in "/"; empty otherwise.
    const std::string& Folder() const { return folder_; }
    // The full path of the entry of that name in any letter case; nothing when there is none.
    std::optional<std::string> Find(const std::string& name) const;

private:
    std::string folder_;
    std::map<std::string, std::string> byLowerName_;
};

} // namespace brontle
