#pragma once
// A stand-in `xdg-open` first on PATH for the life of the object: it records every call it gets,
// so that a test sees exactly what the desktop would have been asked to open.
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brontle::test {

class TStandInXdgOpen {
public:
    // The script and its record go into `folder`.
    explicit TStandInXdgOpen(const std::filesystem::path& folder) : log_(folder / "xdg-open.log") {
        const std::filesystem::path bin = folder / "bin";
        std::filesystem::create_directories(bin);
        const std::filesystem::path script = bin / "xdg-open";
        // One line per call: the number of arguments, then each of them, "|" after each.
        WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + log_.string() +
                              "'\necho >> '" + log_.string() + "'\n");
        chmod(script.c_str(), 0755);
        const char* oldPath = std::getenv("PATH");
        path_ = std::make_unique<ScopedEnv>("PATH", bin.string() + ":" +
                                                        (oldPath ? oldPath : "/usr/bin:/bin"));
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The stand-in runs on its own; wait (generously) until it has written `count` calls.
    std::vector<std::string> waitForCalls(std::size_t count) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (calls().size() < count && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return calls();
    }

private:
    std::filesystem::path log_;
    std::unique_ptr<ScopedEnv> path_;
};

} // namespace brontle::test
