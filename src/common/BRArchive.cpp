/*
 * Extracts a ZIP archive into a folder in two passes. First, every entry's stored name is checked
 * and reduced to a relative path: symbolic links, absolute names, drive letters and ".." segments
 * are rejected. Then folders are created and file contents are copied to raw file descriptors in
 * archive order. The libzip handles are held by UniqueHandle aliases and the output descriptor by
 * OutputFile, so each one is released when an exception leaves early.
 */
#include "common/BRArchive.h"

#include "common/BRHandle.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brontle {

namespace fs = std::filesystem;

namespace {

using ZipArchive = UniqueHandle<zip_t, zip_discard>;
using ZipFile = UniqueHandle<zip_file_t, zip_fclose>;

// An open file descriptor, closed on every path.
class OutputFile {
public:
    // Takes ownership of fd. A negative value from a failed open is kept but never closed. Copying
    // is deleted so the descriptor is closed once.
    explicit OutputFile(int fd) : fd_(fd) {}
    ~OutputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// index is the entry's position in the archive, relative its cleaned path below the target, and
// folder tells whether it only creates a directory.
struct Entry {
    zip_uint64_t index;
    fs::path relative;
    bool folder;
};

// The entry's path below the target folder, or an error when it would lead anywhere else.
// Archives made on Windows store "\" as separator, so both separators split the name.
Entry CheckedEntry(zip_t* zip, zip_uint64_t index, const std::string& archive) {
    const char* rawName = zip_get_name(zip, index, 0);
    if (!rawName)
        throw EArchiveError("Cannot read archive '" + archive + "': " + zip_strerror(zip));
    std::string name = rawName;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The link test applies only when the attributes can be read and were written by a Unix
    // system, whose file mode sits in the upper 16 bits. Entries from other systems are not tested
    // for links.
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        throw EArchiveError("Archive '" + archive + "' holds a symbolic link: '" + name + "'");
    std::string normal = name;
    for (char& c : normal)
        if (c == '\\')
            c = '/';
    auto outside = [&] {
        return EArchiveError("Archive '" + archive +
                             "' holds an entry outside the target folder: '" + name + "'");
    };
    // A name such as "c:file" counts as a Windows drive path and is rejected like an absolute one.
    bool drive = normal.size() >= 2 && normal[1] == ':' &&
                 ((normal[0] >= 'a' && normal[0] <= 'z') || (normal[0] >= 'A' && normal[0] <= 'Z'));
    // Since "\" was already turned into "/", a name beginning with "\" is rejected here too.
    if (normal.starts_with("/") || drive)
        throw outside();
    // The folder flag comes from a trailing separator.
    Entry entry{index, {}, normal.ends_with("/")};
    std::size_t start = 0;
    // The loop runs while start <= size so the segment after the last separator is handled too.
    // Empty and "." segments are dropped, so "a//./b" becomes "a/b". A ".." anywhere, even in
    // "a/../b", rejects the whole archive.
    while (start <= normal.size()) {
        std::size_t end = normal.find('/', start);
        if (end == std::string::npos)
            end = normal.size();
        std::string segment = normal.substr(start, end - start);
        if (segment == "..")
            throw outside();
        if (!segment.empty() && segment != ".")
            entry.relative /= segment;
        start = end + 1;
    }
    // A name that reduces to nothing, such as "./", is treated as the target folder itself.
    if (entry.relative.empty())
        entry.folder = true;
    return entry;
}

void ExtractFile(zip_t* zip, const Entry& entry, const fs::path& target,
                 const std::string& archive) {
    ZipFile source(zip_fopen_index(zip, entry.index, 0));
    if (!source)
        throw EArchiveError("Cannot read '" + entry.relative.string() + "' from archive '" +
                            archive + "': " + zip_strerror(zip));
    std::string path = target.string();
    // O_TRUNC replaces an existing file of the same name. The mode 0666 is reduced by the process
    // umask.
    OutputFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throw EArchiveError("Cannot create file '" + path + "': " + std::strerror(errno));
    char buffer[65536];
    for (;;) {
        // Reads continue until zip_fread returns 0; a negative value is a read failure.
        zip_int64_t got = zip_fread(source.get(), buffer, sizeof buffer);
        if (got < 0)
            throw EArchiveError("Cannot read '" + entry.relative.string() + "' from archive '" +
                                archive + "': " + zip_file_strerror(source.get()));
        if (got == 0)
            break;
        const char* data = buffer;
        auto left = static_cast<std::size_t>(got);
        // write may accept only part of the buffer, so the rest is written again, and a call
        // interrupted by a signal is retried.
        while (left > 0) {
            ssize_t written = ::write(file.get(), data, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw EArchiveError("Cannot write file '" + path + "': " + std::strerror(errno));
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
}

} // namespace

void ExtractArchive(const std::string& archive, const std::string& folder) {
    int code = 0;
    ZipArchive zip(zip_open(archive.c_str(), ZIP_RDONLY, &code));
    if (!zip) {
        zip_error_t error;
        // The open failure's code is turned into libzip's text for the message.
        zip_error_init_with_code(&error, code);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EArchiveError("Cannot open archive '" + archive + "': " + message);
    }
    zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    std::vector<Entry> entries;
    // Every entry is checked before the first byte is written, so a hostile archive leaves
    // nothing behind.
    for (zip_int64_t i = 0; i < count; ++i)
        entries.push_back(CheckedEntry(zip.get(), static_cast<zip_uint64_t>(i), archive));

    fs::path root(folder);
    std::error_code error;
    // The target folder is created even for an archive without entries. error is reused for each
    // create_directories call, and each call resets it.
    fs::create_directories(root, error);
    if (error)
        throw EArchiveError("Cannot create folder '" + folder + "': " + error.message());
    for (const auto& entry : entries) {
        fs::path target = root / entry.relative;
        // A folder entry creates its own directory; a file entry creates its parent first.
        fs::path parent = entry.folder ? target : target.parent_path();
        fs::create_directories(parent, error);
        if (error)
            throw EArchiveError("Cannot create folder '" + parent.string() +
                                "': " + error.message());
        if (!entry.folder)
            ExtractFile(zip.get(), entry, target, archive);
    }
}

} // namespace brontle
