/*
 * Keeps the temporary folder's unpacked style in step with the chosen style archive. A stamp file
 * in the target folder records the style asked for, size-and-time signatures of the base and style
 * archives, and the style that ended up in effect. Ensure compares that stamp with one computed
 * from the archives now and unpacks only on a mismatch or a missing template, whereas Apply always
 * unpacks. Unpacking removes the stamp, extracts the base archive and then the chosen one over it,
 * and writes the stamp last. Both entry points hold mutex_, so one object runs one unpack at a
 * time.
 */
#include "render/BRStyles.h"

#include "common/BRArchive.h"
#include "common/BRIOUtils.h"
#include "platform/BRPaths.h"
#include "render/BRMicrocontent.h"

#include <filesystem>
#include <system_error>

namespace brontle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStampName = ".brontle-style";
// The effect line comes after the stamp's other lines, so Ensure can match those as a prefix and
// read the style in effect after them.
constexpr const char* kEffectKey = "effect\t";

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Size and modification time: a replaced archive (a new program version, an edited style)
// changes at least one of them.
std::string Signature(const std::string& path) {
    // A missing archive path gives "none", as does a file whose size or time cannot be read, so an
    // absent style still yields a stable stamp.
    if (path.empty())
        return "none";
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        return "none";
    const auto time = fs::last_write_time(path, error);
    if (error)
        return "none";
    // A 2048-byte file gives "2048 " followed by the raw tick count of its write time; the values
    // are only compared for equality.
    return std::to_string(size) + " " + std::to_string(time.time_since_epoch().count());
}

std::string ReadStamp(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return {};
    // A stamp that cannot be read counts as no stamp, which forces an unpack instead of failing
    // the display.
    try {
        return ReadTextFile(path);
    } catch (const EIOError&) {
        return {};
    }
}

void RemoveQuietly(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

} // namespace

std::vector<TBRStyleFile> FindStyles(const std::string& stylesFolder) {
    std::vector<std::string> paths;
    FindFiles(paths, WithSlash(stylesFolder), std::string("*") + std::string(kStyleExtension));
    std::vector<TBRStyleFile> styles;
    for (const std::string& path : paths)
        styles.push_back({fs::path(path).stem().string(), path});
    return styles;
}

TBRStyleFolder::TBRStyleFolder(std::string stylesFolder, std::string targetFolder)
    : stylesFolder_(WithSlash(stylesFolder.empty() ? GetStylesFolder() : std::move(stylesFolder))),
      targetFolder_(WithSlash(targetFolder.empty() ? GetTempFolder() : std::move(targetFolder))) {}

std::string TBRStyleFolder::StampFile() const {
    return targetFolder_ + kStampName;
}

std::string TBRStyleFolder::ArchiveOf(const std::string& style) const {
    // A name containing a path separator, or one that is "." or "..", is never looked up, so a
    // style name cannot point outside the styles folder.
    if (style.empty() || style.find('/') != std::string::npos ||
        style.find('\\') != std::string::npos || style == "." || style == "..")
        return {};
    const std::string file = style + std::string(kStyleExtension);
    std::error_code error;
    // The direct file name is tried first; otherwise the folder's style files are scanned for one
    // whose stem equals the name.
    if (fs::is_regular_file(stylesFolder_ + file, error))
        return stylesFolder_ + file;
    for (const TBRStyleFile& found : FindStyles(stylesFolder_))
        if (found.name == style)
            return found.path;
    return {};
}

std::string TBRStyleFolder::CurrentStamp(const std::string& style) const {
    const std::string base = ArchiveOf(std::string(kBaseStyleName));
    // For the base style there is no overlay, so its style line reads "none".
    const std::string over = style == kBaseStyleName ? std::string() : ArchiveOf(style);
    return "asked\t" + style + "\nbase\t" + Signature(base) + "\nstyle\t" + Signature(over) + "\n";
}

bool TBRStyleFolder::TemplatesPresent() const {
    std::error_code error;
    // Every page kind must have its template; one missing file forces an unpack even when the
    // stamp matches.
    for (int kind : {PageKindFeed, PageKindItem, PageKindMultiFeed})
        if (!fs::is_regular_file(targetFolder_ + TemplateFileName(kind), error))
            return false;
    return true;
}

std::string TBRStyleFolder::Ensure(const std::string& style,
                                   const TBRDisplayErrorReporter& reportError) {
    std::lock_guard lock(mutex_);
    const std::string wanted = CurrentStamp(style);
    // Read every time: another process of the program (the command line) may have unpacked
    // another style into the same folder since.
    const std::string stamp = ReadStamp(StampFile());
    if (stamp.starts_with(wanted) && TemplatesPresent()) {
        // The effect line is looked for after the matched prefix; when it is absent or empty, the
        // folder is unpacked again.
        const auto at = stamp.find(kEffectKey, wanted.size());
        if (at != std::string::npos) {
            std::string inEffect = stamp.substr(at + std::string_view(kEffectKey).size());
            // Trailing newlines are trimmed, so "effect\tDark\n" yields "Dark".
            while (!inEffect.empty() && inEffect.back() == '\n')
                inEffect.pop_back();
            if (!inEffect.empty())
                return inEffect;
        }
    }
    return Unpack(style, wanted, reportError);
}

std::string TBRStyleFolder::Apply(const std::string& style,
                                  const TBRDisplayErrorReporter& reportError) {
    std::lock_guard lock(mutex_);
    // Unlike Ensure, this does not consult the stamp, so the archives are always extracted again.
    return Unpack(style, CurrentStamp(style), reportError);
}

std::string TBRStyleFolder::Unpack(const std::string& style, const std::string& stamp,
                                   const TBRDisplayErrorReporter& reportError) {
    // Until the new stamp is written the folder's content is unknown: a crash half-way makes the
    // next run unpack again.
    RemoveQuietly(StampFile());

    const std::string base = ArchiveOf(std::string(kBaseStyleName));
    // Without the base archive nothing is extracted and the caller receives EArchiveError, with
    // the stamp left removed.
    if (base.empty())
        throw EArchiveError("The base style '" + std::string(kBaseStyleName) +
                            std::string(kStyleExtension) + "' is missing from " + stylesFolder_);
    EnsureFolder(targetFolder_);
    // The base goes in first so that any file the chosen style does not ship still comes from the
    // base.
    ExtractArchive(base, targetFolder_);

    std::string inEffect(kBaseStyleName);
    const std::string over = style == kBaseStyleName ? std::string() : ArchiveOf(style);
    if (!over.empty()) {
        try {
            ExtractArchive(over, targetFolder_);
            inEffect = style;
        } catch (const EIOError& e) {
            if (reportError)
                reportError(e.what());
            // A style that broke off half-way may have left some of its files: start over from
            // the base alone.
            ExtractArchive(base, targetFolder_);
        }
    }

    // The new stamp is the wanted prefix plus the effect line, the layout Ensure expects to find.
    const std::string content = stamp + kEffectKey + inEffect + "\n";
    try {
        WriteTextFile(StampFile(), content);
    } catch (const EIOError&) {
        // Without a stamp the next display unpacks again; slower, never wrong.
    }
    return inEffect;
}

} // namespace brontle
