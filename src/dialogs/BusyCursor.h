#pragma once
// The wait cursor for the length of a command that reads or writes many rows, or waits for a
// server.
#include <QApplication>

namespace brontle {

struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace brontle
