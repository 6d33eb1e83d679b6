// Mail bodies in real web views: the box fitted to the page, wide mails shrunk to fit, a
// tall mail's view moved and scrolled along with the column, and a mail's own scripts and
// links kept from doing anything but opening web and mail addresses outside.

#include "tests/features/auth/webview/embedded_view_support.h"
#include "app/core/webview/webview_environment.h"
#include "app/core/webview/webview_module.h"
#include "app/features/mail/ui/body/mail_body_web_view.h"
#include "app/features/mail/ui/body/mail_html_document.h"
#include "app/ui/ui_globals.h"
#include "tests/support/async_test.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorin::test {
namespace {

using namespace std::chrono_literals;

QVariant evaluate(mail_ui::MailBodyWebView *view, const QString &script)
{
    return scriptValue(view->embeddedView(), script);
}

// A column of the given viewport size holding one body view, as the thread pane holds it.
class MailBodyWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = embeddedViewsUnavailable())
            GTEST_SKIP() << *reason;
        ui::UiGlobals::setOpenUrlHandler([this](const QUrl &url) { opened << url; });
    }
    void TearDown() override { ui::UiGlobals::setOpenUrlHandler({}); }

    mail_ui::MailBodyHtmlView *show(const QString &body, int viewportHeight = 400)
    {
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 100, 0, 100);
        layout->setSpacing(0);
        auto *view = new mail_ui::MailBodyHtmlView(TabType::mail, column);
        layout->addWidget(view);
        layout->addStretch();
        area.setWidget(column);
        area.resize(600, viewportHeight);
        area.show();
        view->setBody(body, false);
        EXPECT_TRUE(spinUntil([&] { return view->webView()->isLoaded(); }, 20s)) << "the page did not load";
        return view;
    }

    QScrollArea area;
    QList<QUrl> opened;
};

TEST_F(MailBodyWebViewTest, ShortAndWideBodiesGetBoxesFittedToThem)
{
    mail_ui::MailBodyHtmlView *view = show(QStringLiteral("<p style=\"margin:0;height:40px\">short</p>"));
    mail_ui::MailBodyWebView *web = view->webView();
    ASSERT_TRUE(spinUntil([&] { return std::abs(web->contentHeight() - 40) < 1; }, 10s)) << web->contentHeight();
    EXPECT_EQ(web->widthRatio(), 1.0);
    EXPECT_EQ(view->height(), 40);
    EXPECT_EQ(web->webViewGeometry(), QRect(0, 0, 600, 40));

    // Twice as wide as the box: laid out at its width and shown at half the size.
    view->setBody(QStringLiteral("<div style=\"width:1200px;height:600px\">wide</div>"), false);
    ASSERT_TRUE(spinUntil([&] { return web->isLoaded() && std::abs(web->widthRatio() - 2) < 0.001; }, 20s)) << web->widthRatio();
    ASSERT_TRUE(spinUntil([&] { return std::abs(web->contentHeight() - 300) < 1; }, 10s)) << web->contentHeight();
    EXPECT_EQ(evaluate(web, QStringLiteral("document.body.style.zoom")).toString(), QStringLiteral("0.5"));
    EXPECT_EQ(evaluate(web, QStringLiteral("document.body.style.width")).toString(), QStringLiteral("1200px"));
    EXPECT_EQ(view->pagesBuilt(), 2);
    // The same body again builds and loads nothing.
    view->setBody(QStringLiteral("<div style=\"width:1200px;height:600px\">wide</div>"), false);
    EXPECT_EQ(view->pagesBuilt(), 2);
    EXPECT_TRUE(web->isLoaded());
}

TEST_F(MailBodyWebViewTest, ATallBodysViewStaysInTheVisiblePartAndScrollsItsPage)
{
    mail_ui::MailBodyHtmlView *view = show(QStringLiteral("<div style=\"height:3000px\">tall</div>"));
    mail_ui::MailBodyWebView *web = view->webView();
    ASSERT_TRUE(spinUntil([&] { return std::abs(web->contentHeight() - 3000) < 1; }, 10s)) << web->contentHeight();
    EXPECT_EQ(web->webViewGeometry(), QRect(0, 0, 600, 400));

    // The column scrolled so that the box's top is 500 above the visible part (it starts
    // 100 below the column's top).
    ASSERT_TRUE(spinUntil([&] { return area.verticalScrollBar()->maximum() == 2800; }, 5s)) << area.verticalScrollBar()->maximum();
    area.verticalScrollBar()->setValue(600);
    ASSERT_TRUE(spinUntil([&] { return web->webViewGeometry().top() == 500; }, 5s)) << web->webViewGeometry().top();
    ASSERT_TRUE(spinUntil([&] { return evaluate(web, QStringLiteral("document.scrollingElement.scrollTop")).toInt() == 500; }, 5s));
    // Past the end the view stops at the box's foot.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    ASSERT_TRUE(spinUntil([&] { return web->webViewGeometry().top() == 2600; }, 5s)) << web->webViewGeometry().top();
}

TEST_F(MailBodyWebViewTest, AMailsScriptsRunNoneAndOnlyWebAndMailLinksOpenOutside)
{
    const QString links = QStringLiteral(
        "<script>document.title = 'script';</script>"
        "<img src=\"missing.png\" onerror=\"document.title = 'onerror'\" style=\"display:block;width:1px;height:1px\">"
        "<a href=\"javascript:document.title='javascript'\" style=\"display:block;height:40px\">a</a>"
        "<a href=\"https://mail.example/news\" style=\"display:block;height:40px\">b</a>"
        "<a href=\"mailto:anna@example.com\" style=\"display:block;height:40px\">c</a>"
        "<a href=\"ftp://files.example/x\" style=\"display:block;height:40px\">d</a>"
        "<a href=\"file:///etc/passwd\" target=\"_blank\" style=\"display:block;height:40px\">e</a>"
        "<a href=\"http://plain.example/page\" target=\"_blank\" style=\"display:block;height:40px\">f</a>"
        "<div onclick=\"document.title = 'onclick'\" style=\"height:40px\">g</div>");
    mail_ui::MailBodyHtmlView *view = show(QStringLiteral("<body style=\"margin:0\">") + links + QStringLiteral("</body>"));
    mail_ui::MailBodyWebView *web = view->webView();
    ASSERT_TRUE(spinUntil([&] { return web->contentHeight() > 270; }, 10s)) << web->contentHeight();
    int taps = 0;
    web->onTap = [&taps] { ++taps; };

    QWidget *input = web->embeddedView()->widget()->focusProxy();
    ASSERT_TRUE(input);
    for (int row = 0; row < 7; ++row) {
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(10, 1 + 40 * row + 20));
        spin(150ms);
    }
    // The links that lead somewhere a person can go, in the order clicked; the plain
    // http link asks for https.
    ASSERT_TRUE(spinUntil([&] { return opened.size() >= 3; }, 10s))
        << QUrl::toStringList(opened).join(QLatin1Char(' ')).toStdString();
    spin(300ms);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://mail.example/news")), QUrl(QStringLiteral("mailto:anna@example.com")),
                                   QUrl(QStringLiteral("https://plain.example/page"))}));
    EXPECT_EQ(taps, 7);
    EXPECT_EQ(evaluate(web, QStringLiteral("document.title || 'untitled'")).toString(), QStringLiteral("untitled"));
    // The page is still the mail's: nothing navigated it away.
    EXPECT_EQ(evaluate(web, QStringLiteral("document.body.innerText.indexOf('g') >= 0")).toBool(), true);
}

} // namespace
} // namespace quorin::test
