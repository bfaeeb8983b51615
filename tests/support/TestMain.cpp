// The main of core test binaries: a QCoreApplication (for Qt's event loop and timers),
// then GoogleTest. Core tests start no widget application.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
