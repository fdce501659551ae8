#include "weblog/LocalFtpServer.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace brontle::test {

namespace {

// True only when a TCP connect to the loopback port succeeds; the socket is closed in every case.
bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace

LocalFtpServer::LocalFtpServer(std::filesystem::path root, std::string user, std::string password) {
    port_ = FreeLoopbackPort();
    const std::string python = "/usr/bin/python3";
    std::vector<std::string> args = {
        python, "-m", "pyftpdlib",   "-i", "127.0.0.1", "-p", std::to_string(port_),
        "-w",   "-d", root.string(), "-u", user,        "-P", password};
    pid_ = ::fork();
    // The child's argv points into its own copy of args; execv returns only on failure, and
    // _exit(127) then ends the child without running the parent's test code or destructors.
    if (pid_ == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(python.c_str(), argv.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = "cannot start the FTP server";
        return;
    }
    // Up to 200 tries 50 ms apart, about ten seconds in all.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port_))
            return;
        int status = 0;
        // A child that has already exited is reaped here, and pid_ is reset so the destructor
        // neither signals nor waits on it.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "the FTP server (python3-pyftpdlib) did not start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ is kept here, so a slow server that never listened is still stopped by the destructor.
    error_ = "the FTP server did not listen in time";
}

LocalFtpServer::~LocalFtpServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

} // namespace brontle::test
