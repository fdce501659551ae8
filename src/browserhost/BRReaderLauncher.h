#pragma once
// Starts the reader program with a command line, the way the desktop would: no shell, its own
// session, standard input and output on /dev/null. A running reader then gets the command
// through its single-instance hand-off; otherwise the started one becomes the running reader.
#include <stdexcept>
#include <string>
#include <vector>

namespace brontle {

struct ELaunchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reader to start: $BRONTLE_READER_PROGRAM when set (an absolute path; tests point it at a
// recorder), else "brontle-reader" beside this program. Raises ELaunchError when neither is an
// executable file.
std::string ReaderProgramPath();

// Starts program with the arguments (not including the program name) and does not wait for it.
// Raises ELaunchError when it cannot be started.
void LaunchDetached(const std::string& program, const std::vector<std::string>& arguments);

// The absolute path of the running executable.
std::string OwnExecutablePath();

} // namespace brontle
