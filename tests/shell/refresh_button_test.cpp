// The refresh button as a person sees it: spinner, offline sign, failure flash, Ctrl+R.

#include "app/core/network/connectivity.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/state/provider.h"
#include "app/shell/refresh_button.h"
#include "app/ui/quorin_button.h"
#include "tests/ui/ui_fixture.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace quorin::shell {
namespace {

using namespace quorin::ui;
using ui::test::colorNear;

class RefreshButtonTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        resetShellGlobals();
        Connectivity::instance().setCurrentForTesting({ConnectionKind::ethernet});
        auto *column = new QVBoxLayout(page);
        field = new QLineEdit(page);
        button = new RefreshButton(providers, page);
        column->addWidget(field);
        column->addWidget(button);
        column->addStretch();
        flush();
    }
    void TearDown() override
    {
        Connectivity::instance().setCurrentForTesting({ConnectionKind::other});
        UiTest::TearDown();
    }
    void pressCtrlR()
    {
        QWidget *focus = QApplication::focusWidget();
        QWidget *target = focus && focus->window() == root.get() ? focus : root.get();
        QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(target, Qt::Key_R, Qt::ControlModifier);
        QTest::keyRelease(target, Qt::Key_R, Qt::ControlModifier);
        QTest::keyRelease(target, Qt::Key_Control);
        flush();
    }
    QColor resting() const { return UiGlobals::lightTheme().colorScheme.shadow; }

    state::ProviderContainer providers;
    QLineEdit *field = nullptr;
    RefreshButton *button = nullptr;
};

TEST_F(RefreshButtonTest, ShowsTheSpinnerOnlyWhileTheCurrentTabsDataLoads)
{
    shellNotifiers().currentTab.setValue(TabType::task);
    EXPECT_EQ(button->look(), RefreshLook::idle);
    shellNotifiers().loads.taskList.begin();
    EXPECT_EQ(button->look(), RefreshLook::busy);
    // Another tab's load does not make the task tab busy.
    shellNotifiers().currentTab.setValue(TabType::mail);
    EXPECT_EQ(button->look(), RefreshLook::idle);
    shellNotifiers().currentTab.setValue(TabType::task);
    shellNotifiers().loads.taskList.end(true);
    EXPECT_EQ(button->look(), RefreshLook::idle);
    EXPECT_TRUE(colorNear(button->iconColor(), resting()));
}

TEST_F(RefreshButtonTest, ShowsTheOfflineSignWhileOnlyABluetoothLinkIsLeft)
{
    Connectivity::instance().setCurrentForTesting({ConnectionKind::bluetooth});
    EXPECT_FALSE(button->isOnline());
    EXPECT_EQ(button->look(), RefreshLook::offline);
    EXPECT_TRUE(colorNear(button->iconColor(), schemeAccentColor()));
    // The offline sign is painted in the error colour.
    const QImage image = button->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            red += colorNear(image.pixelColor(x, y), schemeAccentColor(), 40) ? 1 : 0;
    }
    EXPECT_GT(red, 10);
    // Still a button: offline it reloads all the same.
    EXPECT_TRUE(button->button()->isButtonEnabled());

    Connectivity::instance().setCurrentForTesting({ConnectionKind::wifi});
    EXPECT_TRUE(button->isOnline());
    EXPECT_EQ(button->look(), RefreshLook::idle);
}

TEST_F(RefreshButtonTest, TheFlashTurnsRedHoldsAndFadesBack)
{
    struct Step {
        int at; // ms after the failure
        RefreshLook look;
        double towardsRed; // 0 resting colour, 1 error colour
    };
    const QList<Step> steps = {
        {0, RefreshLook::flashing, 0.0},
        {450, RefreshLook::flashing, 1.0},   // red within the first 390 ms
        {1900, RefreshLook::flashing, 1.0},  // held until 1.3 s and 0.7 s more
        {2500, RefreshLook::flashing, 0.0},  // back within 390 ms of the reverse run
        {3450, RefreshLook::idle, 0.0},      // the reverse run has ended
    };
    button->showRefreshFailure();
    int now = 0;
    for (const Step &step : steps) {
        advance(step.at - now);
        now = step.at;
        EXPECT_EQ(button->look(), step.look) << step.at;
        const QColor expected = step.towardsRed > 0.5 ? schemeAccentColor() : resting();
        EXPECT_TRUE(colorNear(button->iconColor(), expected, 6)) << step.at;
    }
}

TEST_F(RefreshButtonTest, ControlRReloadsFromAnyTabUnlessAFieldIsBeingEdited)
{
    struct Case {
        const char *name;
        bool editing;
        bool flashes;
    };
    const QList<Case> cases = {{"nothing focused", false, true}, {"a text field focused", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        advance(5000);
        resetShellGlobals();
        delete button;
        button = new RefreshButton(providers, page);
        page->layout()->addWidget(button);
        // The task list failed before; with no task controller the reload changes nothing.
        shellNotifiers().currentTab.setValue(TabType::task);
        shellNotifiers().loads.taskList.end(false);
        if (c.editing)
            field->setFocus();
        else
            field->clearFocus();
        flush();
        pressCtrlR();
        advance(500);
        EXPECT_EQ(button->look() == RefreshLook::flashing, c.flashes);
    }
}

TEST(RefreshFlashCurve, EasesInAtTheStartAndOutAtTheEnd)
{
    struct Case {
        double value;
        bool reverse;
        double progress;
    };
    const QList<Case> cases = {
        {0.0, false, 0.0}, {0.15, false, 0.5}, {0.3, false, 1.0}, {0.8, false, 1.0},
        {1.0, true, 1.0},  {0.85, true, 0.5},  {0.7, true, 0.0},  {0.2, true, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(refreshFlashProgress(c.value, c.reverse), c.progress, 1e-6) << c.value << " " << c.reverse;
}

} // namespace
} // namespace quorin::shell
