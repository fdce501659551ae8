#pragma once
// The wait cursor while a weblog dialog waits for its server.
#include <QApplication>

namespace brontle {

struct TWeblogWaitCursor {
    TWeblogWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWeblogWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWeblogWaitCursor(const TWeblogWaitCursor&) = delete;
    TWeblogWaitCursor& operator=(const TWeblogWaitCursor&) = delete;
};

} // namespace brontle
