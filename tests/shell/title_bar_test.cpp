// The title bar as a person uses it: who sees which buttons, the tour's start and list,
// the drag area and the window buttons.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/shell/refresh_button.h"
#include "app/shell/time_saved_summary.h"
#include "app/shell/title_bar.h"
#include "app/ui/dialogs.h"
#include "app/ui/global_key.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "tests/ui/ui_fixture.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace quorin::shell {
namespace {

using namespace quorin::ui;
using ui::test::colorNear;

class TitleBarTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        resetShellGlobals();
        root->resize(1000, 600);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        bar = new AppWindowTitleBar(
            providers, [this](const QStringList &keys) { tours << keys; }, page);
        column->addWidget(bar);
        column->addStretch();
        flush();
    }
    void TearDown() override
    {
        root->popUntil([](Route *r) { return isFirstRoute(r); });
        advance(2000);
        UiTest::TearDown();
    }
    void becomeRealUser()
    {
        UserEntity user = providers.read(authControllerProvider);
        user.id = QStringLiteral("7d2c61f0-5b1e-4c43-9a57-1f0e3c9b2a11");
        user.email = QStringLiteral("maya.lindqvist@northwind-studio.example");
        providers.notifier(authControllerProvider)->setUserState(user);
        flush();
    }
    static void doubleClick(QWidget *widget)
    {
        const QPoint at = widget->rect().center();
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        flush();
    }

    state::ProviderContainer providers;
    AppWindowTitleBar *bar = nullptr;
    QList<QStringList> tours;
};

TEST_F(TitleBarTest, ThePlaceholderUserGetsTheTourAndARealUserTheRefreshButton)
{
    EXPECT_EQ(bar->height(), 40);
    EXPECT_TRUE(bar->tourButtons()->isVisible());
    EXPECT_FALSE(bar->refreshButton()->isVisible());
    becomeRealUser();
    EXPECT_FALSE(bar->tourButtons()->isVisible());
    EXPECT_TRUE(bar->refreshButton()->isVisible());
}

TEST_F(TitleBarTest, SeeHowItWorksClosesTheDialogSelectsHomeAndStartsAtStepOne)
{
    shellNotifiers().currentTab.setValue(TabType::mail);
    AppDialogOptions options;
    options.size = QSizeF(300, 200);
    showAppDialog([] { return new QWidget; }, options);
    flush();
    ASSERT_EQ(root->routes().size(), 2);
    // The dialog's barrier takes the click, as it would from a person, so press it directly.
    bar->tourStartButton()->onTap();
    flush();
    advance(600);
    EXPECT_EQ(root->routes().size(), 1);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::home);
    ASSERT_EQ(tours.size(), 1);
    EXPECT_EQ(tours.first(), titleBarTourKeys());
    EXPECT_EQ(tours.first().size(), 14);
    EXPECT_EQ(tours.first().first(), QStringLiteral("inboxListDescriptionShowcaseKey"));
    EXPECT_EQ(tours.first().last(), QStringLiteral("calendarTabShowcaseKey"));
}

TEST_F(TitleBarTest, TheTourListShowsTheFourteenStepsInTheBarsOrder)
{
    QStringList asked;
    bar->setTutorialItems([&asked](const QString &key) -> std::optional<TutorialItem> {
        asked << key;
        TutorialItem item;
        item.title = key;
        item.shortText = QStringLiteral("Step ") + key;
        return item;
    });
    QTest::mouseClick(bar->tourListAnchor()->button(), Qt::LeftButton);
    flush();
    advance(600);
    ASSERT_EQ(root->routes().size(), 2);
    const QList<OnboardingProgress *> lists = root->findChildren<OnboardingProgress *>();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first()->playButtons().size(), 14);
    asked.removeDuplicates();
    EXPECT_EQ(asked, titleBarTourKeys());
}

TEST_F(TitleBarTest, DoubleClickingTheDragAreaMaximisesAndRestores)
{
    EXPECT_EQ(bar->maximizeGlyph(), WindowGlyph::maximize);
    doubleClick(bar->dragArea());
    EXPECT_TRUE(root->isMaximized());
    EXPECT_EQ(bar->maximizeGlyph(), WindowGlyph::restore);
    doubleClick(bar->dragArea());
    EXPECT_FALSE(root->isMaximized());
    EXPECT_EQ(bar->maximizeGlyph(), WindowGlyph::maximize);
}

TEST_F(TitleBarTest, DraggingTheDragAreaMovesTheWindow)
{
    QList<QWidget *> dragged;
    UiGlobals::setWindowDragHandler([&dragged](QWidget *widget) { dragged << widget; });
    QWidget *area = bar->dragArea();
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 12), area->mapToGlobal(QPointF(40, 12)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(40, 12));
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged.first()->window(), root.get());
}

TEST_F(TitleBarTest, TheWindowButtonsActOnTheWindow)
{
    bar->maximizeButton()->onTap();
    flush();
    EXPECT_TRUE(root->isMaximized());
    bar->maximizeButton()->onTap();
    flush();
    EXPECT_FALSE(root->isMaximized());
    bar->minimizeButton()->onTap();
    flush();
    EXPECT_TRUE(root->isMinimized());
    root->showNormal();
    flush();
    bar->closeButton()->onTap();
    flush();
    EXPECT_FALSE(root->isVisible());
}

TEST_F(TitleBarTest, HoveringCloseTurnsItRedWithAWhiteIcon)
{
    QuorinButton *close = bar->closeButton();
    EXPECT_TRUE(colorNear(bar->closeIconColor(), themeOnBackgroundColor()));
    hover(close);
    advance(300);
    EXPECT_TRUE(colorNear(bar->closeIconColor(), QColor(Qt::white)));
    const QImage image = close->grab().toImage();
    EXPECT_TRUE(colorNear(image.pixelColor(image.width() / 2, 3), QColor(0xFF, 0, 0), 8));
    unhover(close);
    advance(300);
    EXPECT_TRUE(colorNear(bar->closeIconColor(), themeOnBackgroundColor()));
}

// The first control of the row is the time-saved feature's "Saved $" button, under the
// key through which the time-saved tip finds it (its amounts are the feature's tests').
TEST_F(TitleBarTest, TheTimeSavedButtonComesFirstAndHoldsItsKey)
{
    EXPECT_EQ(timeSavedWidgetKey().currentWidget(), bar->timeSaved());
    EXPECT_TRUE(bar->timeSaved()->text().startsWith(QStringLiteral("Saved $")));
}

TEST(WindowGlyphs, TheMiddleButtonOffersRestoreOnlyWhenMaximised)
{
    EXPECT_EQ(maximizeGlyphFor(Qt::WindowNoState), WindowGlyph::maximize);
    EXPECT_EQ(maximizeGlyphFor(Qt::WindowMaximized), WindowGlyph::restore);
    EXPECT_EQ(maximizeGlyphFor(Qt::WindowMaximized | Qt::WindowActive), WindowGlyph::restore);
    EXPECT_EQ(maximizeGlyphFor(Qt::WindowMinimized), WindowGlyph::maximize);
}

} // namespace
} // namespace quorin::shell
