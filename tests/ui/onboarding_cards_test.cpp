// The welcome card and the connect card: their look, their button and the welcome's
// seen-marker.
#include "ui_fixture.h"

#include "app/ui/onboarding_cards.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

namespace quorin::ui::test {
namespace {

class FakeWelcomeHost : public FirstRunPromptHost {
public:
    bool isRealUser() const override { return realUser; }
    void markDesktopAppOpened() override { ++marked; }
    bool realUser = true;
    int marked = 0;
};

class OnboardingCardsTest : public UiTest {};

TEST_F(OnboardingCardsTest, TheConnectCardIs236WideCentredAndOpensTheSettings)
{
    int opened = 0;
    auto *placeholder = new IntegrationConnectPlaceholder(
        QStringLiteral("Access and manage your emails"),
        QStringLiteral("Read, reply, forward, compose, search, and archive your emails."),
        QStringLiteral("Connect Mail"), [&] { ++opened; }, page);
    placeholder->setGeometry(0, 0, 600, 400);
    placeholder->show();
    flush();
    const QRect card(placeholder->card()->mapTo(root.get(), QPoint()), placeholder->card()->size());
    EXPECT_EQ(card.width(), 236);
    EXPECT_NEAR(card.center().x(), 300, 1);
    EXPECT_NEAR(card.center().y(), 200, 1);
    const QImage frame = grabRoot();
    EXPECT_TRUE(colorNear(frame.pixelColor(card.left() + 4, card.center().y()), themeOutlineColor(), 3));
    QStringList texts;
    for (TextLabel *label : placeholder->findChildren<TextLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Access and manage your emails")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect Mail")));
    QTest::mouseClick(placeholder->button(), Qt::LeftButton, {}, placeholder->button()->rect().center());
    advance(300);
    EXPECT_EQ(opened, 1);
}

TEST_F(OnboardingCardsTest, AnyWayOfClosingTheWelcomeMarksItSeenAfterTheFrame)
{
    enum class Close { getStarted, fromOutside };
    for (Close how : {Close::getStarted, Close::fromOutside}) {
        auto host = std::make_shared<FakeWelcomeHost>();
        auto *holder = new QWidget;
        auto *prompt = new FirstRunPrompt(440, host, holder);
        Route *dialog = root->pushPage(holder, QStringLiteral("welcome"));
        flush();
        EXPECT_EQ(prompt->width(), 440);
        if (how == Close::getStarted) {
            QTest::mouseClick(prompt->button(), Qt::LeftButton, {}, prompt->button()->rect().center());
            advance(300);
            EXPECT_TRUE(dialog->isClosed()) << "Get started closes the top route";
        } else {
            dialog->close();
        }
        flush();
        advance(16);
        EXPECT_EQ(host->marked, 1);
        EXPECT_EQ(root->topRoute(), firstRoute);
    }
}

TEST_F(OnboardingCardsTest, TheWelcomeMarksNothingForThePlaceholderUser)
{
    auto host = std::make_shared<FakeWelcomeHost>();
    host->realUser = false;
    delete new FirstRunPrompt(440, host, page);
    advance(50);
    EXPECT_EQ(host->marked, 0);
}

} // namespace
} // namespace quorin::ui::test
