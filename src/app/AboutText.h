#pragma once
// What "About" says: the program's version and the versions of the libraries it runs on, as
// loaded at run time (a user's report then names what was really in use).
#include <QString>

namespace brontle {

// One line per entry: the program first ("Brontle Reader <version>"), then Qt, SQLite, libcurl,
// libxml2 and PCRE2, each as "<name> <version>".
QString AboutText();

} // namespace brontle
