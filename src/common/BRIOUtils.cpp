/*
 * Wraps POSIX file calls and std::filesystem in functions that either finish their work or throw
 * EIOError, with messages built by SystemError. WriteBytes does the writing for both the plain and
 * the UTF-16 writers. Utf8ToUtf16Le decodes UTF-8 and hands each code point to AppendUtf16.
 * FindFiles adjusts the mask and then leaves the walk to the recursive FindFilesIn. FileHandle
 * closes each opened descriptor even when an exception leaves the function.
 */
#include "common/BRIOUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brontle {

namespace fs = std::filesystem;

namespace {

// Takes the error number as a parameter so the caller can capture errno before other calls change
// it; the text reads what 'path': reason.
std::string SystemError(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + std::strerror(error);
}

// An open file descriptor, closed on every path.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now so that a failing close (a full disk on some file systems) is reported.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

void WriteBytes(const std::string& path, std::string_view bytes) {
    // O_TRUNC empties an existing file first; the 0666 mode is narrowed by the process umask.
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid())
        throw EIOError(SystemError("Cannot create file", path, errno));
    while (!bytes.empty()) {
        // write may accept fewer bytes than asked, so the loop drops what was written and sends
        // the rest; a call interrupted by a signal (EINTR) is simply repeated.
        ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw EIOError(SystemError("Cannot write file", path, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (file.close() != 0)
        throw EIOError(SystemError("Cannot write file", path, errno));
}

// Low byte first. Above U+FFFF a surrogate pair is formed: for U+1F600, 0xF600 >> 10 = 0x3D gives
// D83D and 0xF600 & 0x3FF = 0x200 gives DE00.
void AppendUtf16(std::string& out, char32_t code) {
    auto unit = [&out](unsigned value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    };
    if (code < 0x10000) {
        unit(static_cast<unsigned>(code));
    } else {
        code -= 0x10000;
        unit(0xD800 + static_cast<unsigned>(code >> 10));
        unit(0xDC00 + static_cast<unsigned>(code & 0x3FF));
    }
}

// Files of this folder come before anything from its subfolders, each list sorted by byte value.
// An iterator error ends this folder silently, keeping only what it had gathered.
void FindFilesIn(std::vector<std::string>& list, const fs::path& folder, const std::string& mask) {
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return;
    std::vector<std::string> files, folders;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string name = it->path().filename().string();
        std::error_code kindError;
        // is_directory follows links, so the is_symlink test is what keeps linked folders from
        // being entered; an error in these checks leaves the entry skipped.
        if (it->is_directory(kindError) && !it->is_symlink(kindError)) {
            if (!name.starts_with("."))
                folders.push_back(name);
        } else if (it->is_regular_file(kindError) &&
                   fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& name : files)
        list.push_back((folder / name).string());
    for (const auto& name : folders)
        FindFilesIn(list, folder / name, mask);
}

} // namespace

// Tries each folder in turn, creating it if missing; the error thrown is the one from the last
// folder tried. An empty TMPDIR counts as unset.
std::string TempFileName(const std::string& folder) {
    std::vector<std::string> candidates;
    if (!folder.empty()) {
        candidates.push_back(folder);
    } else {
        if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
            candidates.push_back(tmpdir);
        candidates.push_back("/tmp");
        candidates.push_back("/var/tmp");
    }
    int lastError = 0;
    std::string lastFolder;
    for (const auto& candidate : candidates) {
        std::error_code ignored;
        fs::create_directories(candidate, ignored);
        // mkstemp overwrites the six X's in place, so this string becomes the returned name.
        std::string pattern = (fs::path(candidate) / "~XXXXXX").string();
        // mkstemp creates the file, so no other process can take the name between our choosing
        // it and our caller opening it.
        int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            // Only the name is returned; the empty file stays on disk for the caller.
            return pattern;
        }
        lastError = errno;
        lastFolder = candidate;
    }
    throw EIOError(SystemError("Cannot create a temporary file in", lastFolder, lastError));
}

// The source's time is read before copying, since writing the copy gives the target the current
// time.
void CopyFileKeepDate(const std::string& source, const std::string& target) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0)
        throw EIOError(SystemError("Cannot read file", source, errno));
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error)
        throw EIOError("Cannot copy '" + source + "' to '" + target + "': " + error.message());
    struct timespec times[2];
    // With UTIME_OMIT the access time is left alone and tv_sec is ignored; only the modification
    // time is set, to the nanosecond.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = info.st_mtim;
    if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
        throw EIOError(SystemError("Cannot set the date of file", target, errno));
}

// Reads until read returns 0, so no file size is needed beforehand; no conversion is done.
std::string ReadTextFile(const std::string& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        throw EIOError(SystemError("Cannot open file", path, errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EIOError(SystemError("Cannot read file", path, errno));
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

void WriteTextFile(const std::string& path, std::string_view text) {
    WriteBytes(path, text);
}

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t i = 0;
    while (i < text.size()) {
        // Pages are mostly ASCII markup: a run of it is widened without decoding.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        if (run > i) {
            std::size_t at = out.size();
            out.resize(at + (run - i) * 2, '\0');
            char* wide = out.data() + at;
            for (std::size_t k = 0; k < run - i; ++k)
                wide[2 * k] = text[i + k];
            i = run;
            continue;
        }
        auto byte = static_cast<unsigned char>(text[i]);
        // C0 and C1 could only start overlong forms and F5 and above would pass U+10FFFF, so they
        // get length 0. For "é" (C3 A9) the length is 2 and code goes from 0x03 to (0x03 << 6) |
        // 0x29 = 0xE9.
        std::size_t length = byte < 0x80                   ? 1
                             : byte >= 0xC2 && byte < 0xE0 ? 2
                             : byte >= 0xE0 && byte < 0xF0 ? 3
                             : byte >= 0xF0 && byte < 0xF5 ? 4
                                                           : 0;
        char32_t code = length == 1   ? byte
                        : length == 2 ? byte & 0x1F
                        : length == 3 ? byte & 0x0F
                                      : byte & 0x07;
        std::size_t used = 1;
        bool valid = length > 0 && i + length <= text.size();
        for (; valid && used < length; ++used) {
            auto next = static_cast<unsigned char>(text[i + used]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (valid && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
            valid = false;
        if (valid) {
            AppendUtf16(out, code);
            i += length;
        } else {
            AppendUtf16(out, 0xFFFD);
            // used stops at the first bad continuation byte, which is then decoded afresh: E2 41
            // gives U+FFFD, then "A". A sequence rejected after full decoding skips all its bytes.
            i += std::max<std::size_t>(used, 1);
        }
    }
    return out;
}

void WriteWideTextFile(const std::string& path, std::string_view text) {
    if (text.empty())
        return;
    // The byte-order mark literal holds no zero byte, so adding it as a C string keeps both bytes.
    WriteBytes(path, "\xFF\xFE" + Utf8ToUtf16Le(text));
}

// fnmatch's "*.*" would require a dot in the name, hence the rewrite.
void FindFiles(std::vector<std::string>& list, const std::string& folder, const std::string& mask) {
    // "*.*" has always meant every file, with or without a dot in its name.
    FindFilesIn(list, fs::path(folder), mask == "*.*" ? std::string("*") : mask);
}

} // namespace brontle
