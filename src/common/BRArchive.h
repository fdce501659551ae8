#pragma once
// ZIP archives (style packages, the tutorial data).
#include "common/BRIOUtils.h"

#include <string>

namespace brontle {

// An archive could not be read, or it holds an entry that may not be extracted.
struct EArchiveError : EIOError {
    using EIOError::EIOError;
};

// Extracts every entry of the ZIP archive into folder (created when missing), creating the
// subfolders of the stored paths and replacing files of the same name. Every entry is checked
// before anything is written: an entry whose path is absolute, holds a ".." segment or is a
// symbolic link raises EArchiveError and nothing is extracted. Both "/" and "\" separate the
// segments of a stored path.
void ExtractArchive(const std::string& archive, const std::string& folder);

} // namespace brontle
