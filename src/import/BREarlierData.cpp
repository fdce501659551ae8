/*
 * Locates the earlier version's data and names its files: a TFolderIndex lists a folder once and
 * answers look-ups that ignore letter case, HasEarlierData uses one to find the content folder,
 * and ContentFileName hashes an outline's feed address into a file name.
 */
#include "import/BREarlierData.h"

#include "common/BRStringUtils.h"
#include "platform/BRPaths.h"

#include <filesystem>
#include <system_error>

namespace brontle {

namespace fs = std::filesystem;

std::string EarlierDataFolder() {
    return GetXdgDataHome() + "Brontle Reader/data/";
}

bool HasEarlierData(const std::string& dataFolder) {
    const TFolderIndex folder(dataFolder);
    if (auto content = folder.Find("contentdb")) {
        std::error_code error;
        // The error_code form keeps an unreadable entry from throwing; it then counts as no data.
        return fs::is_directory(*content, error);
    }
    return false;
}

std::string ContentFileName(const std::string& xmlUrl) {
    constexpr std::string_view kPrefix = "http://";
    const std::string_view address = std::string_view(xmlUrl).starts_with(kPrefix)
                                         ? std::string_view(xmlUrl).substr(7)
                                         : std::string_view(xmlUrl);
    return Md5Hex(address);
}

TFolderIndex::TFolderIndex(const std::string& folder) {
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return;
    folder_ = folder.back() == '/' ? folder : folder + "/";
    // An error opening or stepping through the folder ends the listing quietly, keeping the names
    // read so far.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The first of two names that differ only in case wins, whichever order they come in.
        const std::string key = AsciiLowerCase(name);
        auto found = byLowerName_.find(key);
        // The stored path minus the folder gives the earlier name; the one that sorts lower byte
        // by byte stays, so "ContentDB" beats "contentDB", since 'C' sorts before 'c'.
        if (found == byLowerName_.end() || name < found->second.substr(folder_.size()))
            byLowerName_[key] = folder_ + name;
    }
}

std::optional<std::string> TFolderIndex::Find(const std::string& name) const {
    auto found = byLowerName_.find(AsciiLowerCase(name));
    if (found == byLowerName_.end())
        return std::nullopt;
    return found->second;
}

} // namespace brontle
