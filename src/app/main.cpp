// brontle-reader: the desktop program.
#include "app/PageScheme.h"
#include "app/ReaderEntry.h"

int main(int argc, char** argv) {
    // The engine learns its schemes before anything else of Qt starts.
    brontle::RegisterPageScheme();
    return brontle::RunReader(argc, argv);
}
