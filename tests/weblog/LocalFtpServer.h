#pragma once
// A real FTP server on 127.0.0.1 for tests: Debian's pyftpdlib serving a temporary folder to one
// user with write access, started on a free port and stopped by its pid.
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace brontle::test {

class LocalFtpServer {
public:
    LocalFtpServer(std::filesystem::path root, std::string user, std::string password);
    ~LocalFtpServer();
    LocalFtpServer(const LocalFtpServer&) = delete;
    LocalFtpServer& operator=(const LocalFtpServer&) = delete;

    // Empty when it runs; else why not.
    const std::string& Error() const { return error_; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

} // namespace brontle::test
