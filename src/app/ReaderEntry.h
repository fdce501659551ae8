#pragma once
// The reader program's entry: the single instance, the optional database optimisation, the
// database, the main window and the message loop.
//
// Beside the user's switches the program knows --help and --version, which print and end
// before anything of the desktop starts, and three for measurements and pictures:
//   --quit-after-start     run the deferred start-up at once and end when it is done
//   --screenshot FILE      the same, saving a picture of the window to FILE first
//   --measure-list         the same, measuring the item list and the reading pane over the
//                          feed with the most items first (figures on standard error)
#include <QString>
#include <string>
#include <vector>

namespace brontle {

// What --help prints; the manual page is made from it.
extern const char* const kReaderUsage;

struct TEntryOptions {
    std::vector<std::string> arguments; // the user's arguments, developer switches removed
    bool quitAfterStart = false;
    QString screenshotPath;
    bool measureList = false;
    bool showHelp = false;
    bool showVersion = false;
};

TEntryOptions ParseEntryArguments(int argc, char** argv);

// Whether the database is due an optimisation offer at start: bigger than 5,000,000 bytes and
// the interval since the last optimisation has passed (times are day counts).
bool OptimisationDue(long long fileSize, double now, double lastOptimisation, int intervalDays);

int RunReader(int argc, char** argv);

} // namespace brontle
