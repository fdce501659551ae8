// The dialog tests need one QApplication for the whole run; offscreen unless told otherwise.
#include "app/PageScheme.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    brontle::RegisterPageScheme(); // the reading pane's pages, before the application exists
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
