// The main of the forms' test programs: GoogleTest inside a QApplication,
// so that tests can create widgets, run timers and drive controls with
// QTest. The offscreen platform stands in for a display.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
