#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Qt needs a platform before any font or pixmap is touched; offscreen has a font
// database, "minimal" does not.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
