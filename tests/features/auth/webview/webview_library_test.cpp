// The web view library as the program uses it: a process that links no Qt WebEngine and
// asked for no shared OpenGL context at start loads both only for its first web view,
// and the view works.

#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(WebViewLibrary, IsLoadedWithItsOpenGLContextOnlyForTheFirstWebViewAndServesLargePagesWithoutTheirScripts)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no display: the web view tests run under xvfb-run";
    quorin::test::TempHome home;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(quorin::test::buildPath("QUORIN_WEBVIEW_PROBE"),
                {quorin::test::buildPath("QUORIN_DATA_DIR"), home.filePath(QStringLiteral("support"))});
    ASSERT_TRUE(probe.waitForFinished(110000)) << "the probe did not finish";
    const QString output = QString::fromUtf8(probe.readAll());
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("before: share context 0, Qt WebEngine loaded 0"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("after: share context 1, Qt WebEngine loaded 1"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("script: 42"))) << output.toStdString();
    // 3 MiB of text with the rest of the body, and the page's own title never set.
    EXPECT_TRUE(output.contains(QLatin1String("embedded: 3145794 untitled"))) << output.toStdString();
    // Where OpenGL is Mesa's software rasteriser (as under Xvfb), the page's frames reach
    // the screen without it compiling shaders: of its compiler's code only what loading it
    // touched is resident (about 44 MB here; drawing through OpenGL makes it about 58 MB).
    const QRegularExpressionMatch compiler = QRegularExpression(QStringLiteral("rasteriser compiler: (\\d+) kB")).match(output);
    ASSERT_TRUE(compiler.hasMatch()) << output.toStdString();
    EXPECT_LT(compiler.captured(1).toLong(), 51000) << output.toStdString();
}

} // namespace
