#pragma once
// A keyring of the test's own: a session bus daemon listening in a temporary folder and a
// gnome-keyring-daemon on it, both started here and stopped by their process ids. The caller
// makes IsolatedUserFolders first, so the keyring's files land in its temporary XDG_DATA_HOME and
// nothing reaches the user's own keyring. The bus has no service folders: nothing on it starts
// on demand.
//
// Without the two programs a test skips with a line saying so; with CI=true it fails instead.
#include "platform/BRKeyring.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brontle::test {

inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

inline bool KeyringDaemonsRequired() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// A child process started with fork and exec; ended by its id when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Starts `argv`; its standard input comes from `input` (then closed), its standard output
    // goes to the returned descriptor when `captureOutput`, else nowhere.
    int Start(const std::vector<std::string>& argv, const std::string& input, bool captureOutput) {
        int in[2];
        int out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || (captureOutput && ::pipe2(out, O_CLOEXEC) != 0))
            return -1;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies half-way takes its daemons with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(in[0], 0);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(captureOutput ? out[1] : devnull, 1);
            ::dup2(devnull, 2);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        if (pid_ > 0 && !input.empty()) [[maybe_unused]]
            auto written = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
        if (captureOutput)
            ::close(out[1]);
        return captureOutput ? out[0] : -1;
    }

    bool Running() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0)
            pid_ = -1; // ended (and reaped): its id may be reused, so it is never signalled
        return pid_ > 0;
    }

    void Stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class PrivateKeyring {
public:
    PrivateKeyring() {
        busProgram_ = FindProgram("dbus-daemon");
        keyringProgram_ = FindProgram("gnome-keyring-daemon");
        if (busProgram_.empty() || keyringProgram_.empty()) {
            missing_ = "dbus-daemon and gnome-keyring-daemon are needed for a private keyring "
                       "(Debian: dbus-daemon, gnome-keyring)";
            return;
        }
        const auto config = dir_.path() / "bus.conf";
        WriteFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                          "Configuration 1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/"
                          "1.0/busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n"
                          "  <listen>unix:dir=" +
                              dir_.str() +
                              "</listen>\n  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                              "  </policy>\n</busconfig>\n");
        int out = bus_.Start({busProgram_, "--config-file=" + config.string(), "--nofork",
                              "--nopidfile", "--print-address=1"},
                             "", true);
        std::string address;
        char c = 0;
        while (out >= 0 && ::read(out, &c, 1) == 1 && c != '\n')
            address += c;
        if (out >= 0)
            ::close(out);
        if (address.empty()) {
            missing_ = "dbus-daemon did not start";
            return;
        }
        busEnv_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~PrivateKeyring() {
        keyring_.Stop();
        busEnv_.reset();
        bus_.Stop();
    }

    // Empty when the daemons are there; else the line to skip or fail with.
    const std::optional<std::string>& missing() const { return missing_; }

    // Starts the keyring daemon: unlocked with `password` (the login keyring is created under it
    // the first time), or without one, which leaves an existing login keyring locked. True once
    // the keyring answers in the state that start gives.
    bool StartKeyring(const std::optional<std::string>& password) {
        std::vector<std::string> argv{keyringProgram_, "--foreground", "--components=secrets"};
        if (password)
            argv.push_back("--unlock");
        keyring_.Start(argv, password.value_or(""), false);
        const KeyringState expected = password ? KeyringState::Open : KeyringState::Locked;
        for (int attempt = 0; attempt < 400 && keyring_.Running(); ++attempt) {
            if (KeyringStatus() == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    void StopKeyring() { keyring_.Stop(); }

private:
    TempDir dir_;
    std::string busProgram_;
    std::string keyringProgram_;
    std::optional<std::string> missing_;
    ChildProcess bus_;
    ChildProcess keyring_;
    std::unique_ptr<ScopedEnv> busEnv_;
};

} // namespace brontle::test

// Stops the test when the daemons are missing: a skip, or a failure under CI=true.
#define BRONTLE_NEED_KEYRING_DAEMONS(keyring)                                                      \
    do {                                                                                           \
        if (const auto& missing_ = (keyring).missing()) {                                          \
            if (::brontle::test::KeyringDaemonsRequired())                                         \
                FAIL() << *missing_;                                                               \
            GTEST_SKIP() << *missing_;                                                             \
        }                                                                                          \
    } while (false)
