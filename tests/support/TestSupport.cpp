/*
 * Provides the fixtures tests share: self-removing temporary folders, environment overrides undone
 * on destruction, paths of fixtures and corpora, ZIP writing through libzip, and a runner that
 * forks a program and captures its output. IsolatedUserFolders combines TempDir and ScopedEnv so
 * that a test's data, home and XDG folders all lie in one temporary folder. RunProgram and RunCli
 * block until the child exits, then return its exit code and both outputs.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace brontle::test {

TempDir::TempDir() {
    // mkdtemp fills the XXXXXX in place. A failure throws, so every constructed TempDir has a real
    // folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "brontle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Removal errors are ignored so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // The optional tells "was unset" apart from "was set to empty", so the destructor can unset
    // the variable instead of setting an empty value.
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

IsolatedUserFolders::IsolatedUserFolders() {
    // Creates the subfolder under the temporary root and returns its path for the variable.
    auto sub = [&](const char* name) {
        auto p = root_.path() / name;
        std::filesystem::create_directories(p);
        return p.string();
    };
    env_.push_back(std::make_unique<ScopedEnv>("BRONTLE_DATA_DIR", sub("data")));
    // This one points at the build's application folder, not into the temporary root.
    env_.push_back(std::make_unique<ScopedEnv>("BRONTLE_APP_DIR", BRONTLE_BUILD_APP_DIR));
    env_.push_back(std::make_unique<ScopedEnv>("HOME", sub("home")));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", sub("xdg-data")));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", sub("xdg-config")));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", sub("xdg-cache")));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", sub("xdg-runtime")));
    // No session bus either: passwords would otherwise go to the desktop's keyring of whoever
    // runs the tests. A test that wants a keyring starts one of its own.
    env_.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", ""));
}

std::filesystem::path FixturePath(const std::string& relative) {
    return std::filesystem::path(BRONTLE_FIXTURES_DIR) / relative;
}

std::filesystem::path CorporaPath(const std::string& relative) {
    const char* fromEnv = std::getenv("BRONTLE_CORPORA_DIR");
    auto base = std::filesystem::path(fromEnv && *fromEnv ? fromEnv : BRONTLE_CORPORA_DIR);
    // Appending an empty relative path would add a trailing separator, so the base is returned as
    // it is.
    return relative.empty() ? base : base / relative;
}

std::optional<std::string> MissingCorpus(const std::string& relative) {
    const auto path = CorporaPath(relative);
    // The error_code overload makes a missing or unreadable path count as absent instead of
    // throwing.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    return "corpus not found at " + path.string() +
           " (set BRONTLE_CORPORA_DIR to the folder holding the shared corpora)";
}

bool CorporaRequired() {
    const char* value = std::getenv("BRONTLE_REQUIRE_CORPORA");
    // Any non-empty value other than "0" makes a missing corpus a failure.
    return value && *value && std::string_view(value) != "0";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    // trunc replaces an existing file. Errors from opening and from writing both show in the
    // stream state checked afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& files) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("cannot create " + path.string());
    for (const auto& [name, content] : files) {
        // With freep 0, libzip does not free the content; it reads the strings when zip_close
        // writes the archive, so they must still exist then.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        // On success zip_file_add takes ownership of the source, so it is freed here only on
        // failure.
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("cannot add " + name + " to " + path.string());
        }
    }
    if (zip_close(zip) != 0) {
        // zip_close leaves the handle open when it fails, so it is discarded to release it.
        zip_discard(zip);
        throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {
std::string ReadAll(int fd) {
    std::string text;
    char buffer[8192];
    ssize_t n;
    // Reads until end of file (0) or an error (-1).
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}
} // namespace

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env) {
    // Output goes to files rather than pipes, so a child that writes a lot never blocks while the
    // parent sits in waitpid. The folder and its files are removed when capture is destroyed.
    TempDir capture;
    auto outPath = capture / "out";
    auto errPath = capture / "err";
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // These are set in the child only, after fork, so the test process's own environment stays
        // unchanged.
        for (auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        // Standard input is /dev/null, so a program that reads it gets end of file instead of
        // waiting.
        dup2(in, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so program must be a path such as "/bin/bash".
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the atexit handlers and stream flushes the
        // child inherited from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    CommandResult result;
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    int fdOut = open(outPath.c_str(), O_RDONLY);
    int fdErr = open(errPath.c_str(), O_RDONLY);
    result.out = ReadAll(fdOut);
    result.err = ReadAll(fdErr);
    close(fdOut);
    close(fdErr);
    return result;
}

CommandResult RunCli(const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    // Nor does the program reach the keyring of whoever runs the tests, unless a test hands it
    // a bus of its own in `env`.
    std::vector<std::pair<std::string, std::string>> withoutBus{{"DBUS_SESSION_BUS_ADDRESS", ""}};
    // The caller's pairs come after the blank bus address, and setenv applies them in order, so a
    // bus passed in env wins.
    withoutBus.insert(withoutBus.end(), env.begin(), env.end());
    return RunProgram(BRONTLE_CLI_PATH, args, withoutBus);
}

int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets bind pick a free port, which getsockname then reads back.
    // The result is 0 if socket, bind or getsockname fails.
    int port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace brontle::test
