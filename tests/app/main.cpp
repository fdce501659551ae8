// The Qt tests need one QApplication for the whole run; offscreen unless told otherwise.
#include "app/CommandErrorBoundary.h"
#include "app/PageScheme.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    brontle::RegisterPageScheme(); // the reading pane's pages, before the application exists
    brontle::TReaderApplication app(argc, argv); // command errors end in a message box
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
