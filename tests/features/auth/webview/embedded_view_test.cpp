// The embedded views of the web view library: our own page served from its folder with
// its bridge, and a page of outside content that keeps its hands off the app.

#include "tests/features/auth/webview/embedded_view_support.h"
#include "app/core/webview/webview_environment.h"
#include "tests/support/async_test.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorin::test {
namespace {

using webview::EmbeddedView;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class EmbeddedViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = embeddedViewsUnavailable())
            GTEST_SKIP() << *reason;
        host.resize(400, 300);
        host.show();
    }

    std::unique_ptr<EmbeddedView> make(EmbeddedView::Kind kind, EmbeddedView::Handlers handlers)
    {
        QString error;
        auto view = webview::createEmbeddedView(kind, &host, std::move(handlers), &error);
        EXPECT_TRUE(view) << error.toStdString();
        if (view) {
            view->widget()->resize(400, 300);
            view->widget()->show();
        }
        return view;
    }

    QWidget host;
};

TEST_F(EmbeddedViewTest, OurOwnPageLoadsFromItsFolderAndCallsOnlyTheNamedHandlers)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("page")));
    // A script from beside the page calls one name that is not registered and one that
    // is; scripts from outside the folder (plainly, with an encoded ".." or through a
    // link) are refused.
    writeFile(root.filePath(QStringLiteral("outside.js")), "window.quorinBridge.callHandler('outside', 'served', 7);");
    writeFile(root.filePath(QStringLiteral("page/editor.html")),
              "<html><head><script src=\"editor.js\"></script>"
              "<script src=\"../outside.js\" onerror=\"quorinBridge.callHandler('outside', 'refused', 7)\"></script>"
              "<script src=\"%2e%2e/outside.js\" onerror=\"quorinBridge.callHandler('outside', 'refused', 8)\"></script>"
              "<script src=\"link.js\" onerror=\"quorinBridge.callHandler('outside', 'refused', 9)\"></script>"
              "</head><body>editor</body></html>");
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.js")), root.filePath(QStringLiteral("page/link.js"))));
    writeFile(root.filePath(QStringLiteral("page/editor.js")),
              "window.quorinBridge.callHandler('unknown', 'x');\n"
              "window.quorinBridge.callHandler('beside', 'served', {a: 1});\n");

    QList<std::pair<QString, QStringList>> calls;
    EmbeddedView::Handlers handlers;
    handlers.handlerCalled = [&calls](const QString &name, const QStringList &arguments) { calls.append({name, arguments}); };
    auto view = make(EmbeddedView::Kind::ownPage, std::move(handlers));
    ASSERT_TRUE(view);
    view->setHandlerNames({QStringLiteral("beside"), QStringLiteral("outside")});
    ASSERT_TRUE(view->loadFile(root.filePath(QStringLiteral("page/editor.html"))));

    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 4, 20000);
    test::spin(std::chrono::milliseconds(200));
    std::sort(calls.begin(), calls.end());
    const QList<std::pair<QString, QStringList>> expected{
        {QStringLiteral("beside"), {QStringLiteral("served"), QStringLiteral("{\"a\":1}")}},
        {QStringLiteral("outside"), {QStringLiteral("refused"), QStringLiteral("7")}},
        {QStringLiteral("outside"), {QStringLiteral("refused"), QStringLiteral("8")}},
        {QStringLiteral("outside"), {QStringLiteral("refused"), QStringLiteral("9")}},
    };
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(view->loadFile(root.filePath(QStringLiteral("page/missing.html"))));
}

TEST_F(EmbeddedViewTest, OutsideContentRunsNoneOfItsScriptsAndOpensLinksOnlyThroughTheHandler)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("local.html")), "<p>local</p>");
    QList<std::pair<QUrl, EmbeddedView::NavigationKind>> navigations;
    bool pressed = false;
    EmbeddedView::Handlers handlers;
    handlers.navigationRequested = [&navigations](const QUrl &url, EmbeddedView::NavigationKind kind, bool) {
        navigations.append({url, kind});
        return false;
    };
    handlers.pressed = [&pressed] { pressed = true; };
    bool finished = false;
    handlers.loadFinished = [&finished](bool) { finished = true; };
    auto view = make(EmbeddedView::Kind::outsideContent, std::move(handlers));
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->loadFile(root.filePath(QStringLiteral("local.html"))));
    const QByteArray page = "<html><body style=\"margin:0\">"
                            "<script>document.title = 'ran'; location.href = 'https://example.invalid/moved';</script>"
                            "<img src=\"x\" onerror=\"document.title = 'onerror'\">"
                            "<a id=\"js\" href=\"javascript:document.title='clicked'\" "
                            "style=\"display:block;height:40px\">js</a>"
                            "<a id=\"web\" href=\"https://example.invalid/page\" target=\"_blank\" "
                            "style=\"display:block;height:40px\">web</a>"
                            "<iframe src=\"" + QUrl::fromLocalFile(root.filePath(QStringLiteral("local.html"))).toEncoded() +
                            "\"></iframe></body></html>";
    view->loadHtml(page);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);

    // Our own script still runs, in its own world.
    QVariant bridge;
    bool answered = false;
    view->runScript(QStringLiteral("String(typeof window.quorinBridge) + ' ' + (document.title || 'untitled')"),
                    [&](const QVariant &value) {
                        bridge = value;
                        answered = true;
                    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    EXPECT_EQ(bridge.toString(), QStringLiteral("undefined untitled"));

    // A click on the javascript: link runs nothing; a click on the web link reaches the
    // handler as a link activation, and no window opens.
    QWidget *input = view->widget()->focusProxy() ? view->widget()->focusProxy() : view->widget();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_TRUE(pressed);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(10, 60));
    QTRY_VERIFY_WITH_TIMEOUT(!navigations.isEmpty(), 10000);
    test::spin(std::chrono::milliseconds(300));
    answered = false;
    view->runScript(QStringLiteral("document.title || 'untitled'"), [&](const QVariant &value) {
        bridge = value;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    EXPECT_EQ(bridge.toString(), QStringLiteral("untitled"));
    QList<QUrl> links;
    for (const auto &[url, kind] : navigations) {
        if (kind == EmbeddedView::NavigationKind::linkActivated)
            links.append(url);
    }
    EXPECT_EQ(links, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/page"))});
}

} // namespace
} // namespace quorin::test
