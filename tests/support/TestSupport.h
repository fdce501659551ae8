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
std::filesystem::path CorporaPath(const std::string& relative = "");
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Writes a ZIP archive (a style, for instance) holding these (name, content) files.
void WriteZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& files);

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
