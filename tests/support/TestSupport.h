#pragma once
// Shared test fixtures: temporary folders, environment overrides, paths of fixtures and corpora,
// and running the command-line program.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brontle::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A temporary data folder with BRONTLE_DATA_DIR, BRONTLE_APP_DIR and the XDG folders pointing
// into it, so that nothing a test does touches the real home folder.
class IsolatedUserFolders {
public:
    IsolatedUserFolders();
    std::filesystem::path dataDir() const { return root_.path() / "data"; }
    std::filesystem::path root() const { return root_.path(); }

private:
    TempDir root_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

std::filesystem::path FixturePath(const std::string& relative);

// The shared feed corpora are not part of the repository: they lie beside a checkout in
// ../shared/corpora, or wherever $BRONTLE_CORPORA_DIR points. A user's clone has none, so tests
// that read them skip with one line saying where they looked; CI sets BRONTLE_REQUIRE_CORPORA=1
// and such a test fails instead, so a missing corpus never passes unnoticed.
std::filesystem::path CorporaPath(const std::string& relative = "");
// Empty when the corpus folder `relative` exists; else the line to skip or fail with.
std::optional<std::string> MissingCorpus(const std::string& relative);
bool CorporaRequired();

// Stops the test when the corpus folder is missing: a skip, or a failure when CI requires it.
#define BRONTLE_NEED_CORPUS(relative)                                                              \
    do {                                                                                           \
        if (auto missing_ = ::brontle::test::MissingCorpus(relative)) {                            \
            if (::brontle::test::CorporaRequired())                                                \
                FAIL() << *missing_;                                                               \
            GTEST_SKIP() << *missing_;                                                             \
        }                                                                                          \
    } while (false)
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Writes a ZIP archive (a style, for instance) holding these (name, content) files.
void WriteZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& files);

// A port nothing listens on now: bound once on 127.0.0.1 by the system's choice, then freed.
int FreeLoopbackPort();

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs the `brontle` program with the given arguments (no shell involved).
CommandResult RunCli(const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {});
// Runs any program with arguments, capturing standard output and error.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

} // namespace brontle::test
