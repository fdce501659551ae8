#pragma once
// File helpers: temporary files, whole-file text reads and writes, recursive search.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// A file operation failed; the message names the file and the system's reason.
struct EIOError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Creates a new, empty file with a unique name beginning with "~" (mode 0600) and returns its
// full name. With an empty folder it uses the user's temporary folder: $TMPDIR, else /tmp, else
// /var/tmp. Raises EIOError with the system's error text when no folder will take it.
std::string TempFileName(const std::string& folder = "");

// Copies the bytes of source over target and gives the copy the source's modification time.
void CopyFileKeepDate(const std::string& source, const std::string& target);

// The file's bytes as they are.
std::string ReadTextFile(const std::string& path);
// Creates or replaces the file with the text's bytes.
void WriteTextFile(const std::string& path, std::string_view text);
// Creates or replaces the file with the UTF-16 little-endian byte-order mark (FF FE) and the
// UTF-8 text converted to UTF-16LE; invalid UTF-8 becomes U+FFFD. Empty text writes nothing.
void WriteWideTextFile(const std::string& path, std::string_view text);
// UTF-8 to UTF-16LE bytes (no byte-order mark), invalid sequences as U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

// Appends the full names ("folder/name") of the files in folder that match the shell mask
// ("*.xml", "page?.html"; "*.*" means every file; letters match in either case), sorted by name,
// then does the same in each subfolder whose name does not begin with ".". Symbolic links to
// folders are not followed. A missing or unreadable folder adds nothing.
void FindFiles(std::vector<std::string>& list, const std::string& folder, const std::string& mask);

} // namespace brontle
