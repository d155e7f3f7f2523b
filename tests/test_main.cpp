#ifdef MERCALIS_TEST_FORM_CLASSES
#include "shell/app_startup.h"
#endif

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Qt needs a platform before any font or pixmap is touched; offscreen has a font
// database, "minimal" does not. The form classes register as the program's do, except
// in the tests of the libraries below them.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
#ifdef MERCALIS_TEST_FORM_CLASSES
    RegisterApplicationClasses();
#endif
    return RUN_ALL_TESTS();
}
