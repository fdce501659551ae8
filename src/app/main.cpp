// brontle-reader: the desktop program.
#include "app/ReaderEntry.h"

int main(int argc, char** argv) {
    return brontle::RunReader(argc, argv);
}
