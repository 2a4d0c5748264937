// main() of the GoogleTest programs over the viewer's code: the application object first, as
// the program makes it, so that the locale, and with it the encoding a mesh file is decoded in,
// comes from the environment as it does for the program.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
