#pragma once
// The styles of the reading pane: ZIP archives "<Name>.srs" in the styles folder, each holding the
// three page templates and the files they refer to. Pages are rendered from a folder (the
// temporary folder) into which the base style "Classic" is unpacked first and the chosen style
// over it, so that a style only needs to carry the files it changes.
//
// Unpacking is not free (a few hundred kilobytes of writes), so the folder remembers in a stamp
// file which style it holds and which archives that came from; it is unpacked again only when
// the style asked for differs, an archive was replaced, or a template went missing.
#include "render/BRBrowserUtils.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

inline constexpr std::string_view kBaseStyleName = "Classic";
inline constexpr std::string_view kStyleExtension = ".srs";

struct TBRStyleFile {
    std::string name; // the file name without its extension: the menu caption and CurrentStyle
    std::string path; // the full path
};

// Every "*.srs" file in the folder and its subfolders (sorted by name within each folder).
std::vector<TBRStyleFile> FindStyles(const std::string& stylesFolder);

class TBRStyleFolder {
public:
    // Empty folders mean the program's: GetStylesFolder() and GetTempFolder().
    explicit TBRStyleFolder(std::string stylesFolder = {}, std::string targetFolder = {});

    // Makes sure the target folder holds the style, unpacking only when needed (see above).
    // Returns the style in effect: the one asked for, or "Classic" when it has no archive or its
    // archive cannot be unpacked (reported through reportError). Raises EIOError (EArchiveError)
    // when Classic itself cannot be unpacked.
    std::string Ensure(const std::string& style, const TBRDisplayErrorReporter& reportError = {});
    // Unpacks Classic and the style over it whatever the folder holds (choosing a style).
    std::string Apply(const std::string& style, const TBRDisplayErrorReporter& reportError = {});

    // The archive of a style: "<styles folder><name>.srs", else the first such file in a
    // subfolder; empty when there is none. A name holding a path separator has none.
    std::string ArchiveOf(const std::string& style) const;

    const std::string& StylesFolder() const { return stylesFolder_; }
    const std::string& TargetFolder() const { return targetFolder_; }
    // The stamp file in the target folder.
    std::string StampFile() const;

private:
    std::string Unpack(const std::string& style, const std::string& stamp,
                       const TBRDisplayErrorReporter& reportError);
    std::string CurrentStamp(const std::string& style) const;
    bool TemplatesPresent() const;

    std::string stylesFolder_;
    std::string targetFolder_;
    std::mutex mutex_;
};

} // namespace brontle
