#pragma once
// What the commands that read or change the database share: opening it the same way, and keeping
// each field of their line output on its line.
#include "cli/CliCommand.h"

#include <string>

namespace brontle::cli {

// Opens the data folder's database and brings its schema up to date. With the command's
// --repair every page is checked and a damaged file is repaired without asking; without it a
// damage ends the command with advice on how to repair.
void OpenStore(const CliArgs& args);

// Tabs and line breaks become blanks: a field of the output must not start a new field or line,
// whatever a feed put into its text.
std::string OneLine(std::string text);

} // namespace brontle::cli
