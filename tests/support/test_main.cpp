// main() of every test binary: a pinned environment, an application object, then gtest.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    // Defaults a test run can still override from outside.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    setenv("LC_ALL", "C.UTF-8", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    tzset();

    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuorinTests"));
    return RUN_ALL_TESTS();
}
