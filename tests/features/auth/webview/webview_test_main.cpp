// main() of the web view tests: real Qt WebEngine pages need a display, so these run
// under Xvfb (CTest wraps them in xvfb-run) on the xcb platform; with no display they
// skip.

#include "app/core/webview/webview_module.h"
#include "tests/support/build_paths.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    else
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    setenv("LC_ALL", "C.UTF-8", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Xvfb has no GPU; software drawing keeps the browser's GPU process out of the way.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    tzset();

    ::testing::InitGoogleTest(&argc, argv);
    // Qt WebEngine needs one OpenGL context shared by every window, set before the
    // application object exists (linking Qt WebEngine into this binary asks for it too;
    // the program instead makes it before it loads its web view library).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The web view library of the bundle: the fixtures' data folders are temporary ones.
    quorin::webview::setWebViewModulePath(quorin::test::buildPath("QUORIN_DATA_DIR", "/webview.so"));
    QApplication::setApplicationName(QStringLiteral("QuorinWebViewTests"));
    return RUN_ALL_TESTS();
}
