// The manual clock the UI tests run on: an animation started at any moment starts at
// its beginning, however long the clock ran idle before.
#include "ui_fixture.h"

#include "app/ui/dialogs.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace quorin::ui::test {
namespace {

class UiClockTest : public UiTest {};

TEST_F(UiClockTest, AnAnimationStartedAfterAnIdleSpellStartsAtItsBeginning)
{
    // Idle spells before each start: none, shorter than a frame, off the frame grid,
    // longer than the animation; each start follows the previous animation's end.
    for (int idle : {0, 5, 37, 5000, 16, 90000}) {
        SCOPED_TRACE(idle);
        advance(idle);
        QWidget target;
        QPropertyAnimation animation(&target, "minimumWidth");
        animation.setDuration(1000);
        animation.setStartValue(0);
        animation.setEndValue(1000);
        animation.start();
        EXPECT_EQ(target.minimumWidth(), 0);
        advance(16);
        EXPECT_NEAR(target.minimumWidth(), 16, 2) << "one frame in";
        advance(484);
        EXPECT_NEAR(target.minimumWidth(), 500, 2) << "half way";
        advance(500);
        EXPECT_EQ(target.minimumWidth(), 1000);
        EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
        advance(100);
    }
}

TEST_F(UiClockTest, APopupBarrierFadesInFromClearWhenOpenedAfterAnIdleSpell)
{
    advance(5000);
    DismissBarrier barrier;
    barrier.transitionMs = 160;
    DismissBarrierRoute *route = pushDismissBarrierRoute(barrier, [] { return new QWidget; });
    auto opacity = [route] {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(route->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_EQ(opacity(), 0.0);
    advance(16);
    EXPECT_NEAR(opacity(), 0.1, 0.02) << "one frame into the fade";
    advance(64);
    EXPECT_NEAR(opacity(), 0.5, 0.02);
    advance(100);
    EXPECT_EQ(opacity(), 1.0);
}

// Back on real time (as every UI test ends, so a program started later in the same
// process runs on real time) timers run on Qt's own; manual ones still pending are dropped.
TEST_F(UiClockTest, RealTimeAgainRunsTimersOnQtsOwnAndDropsTheManualOnes)
{
    QObject context;
    bool manualRan = false;
    bool realRan = false;
    UiClock::instance().singleShot(50, &context, [&] { manualRan = true; });
    UiClock::instance().useRealTime();
    EXPECT_FALSE(UiClock::instance().isManual());
    UiClock::instance().singleShot(10, &context, [&] { realRan = true; });
    for (int i = 0; i < 500 && !realRan; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(realRan);
    QTest::qWait(60);
    EXPECT_FALSE(manualRan);
    // A property animation runs on Qt's driver again.
    QObject target;
    target.setProperty("value", 0.0);
    QPropertyAnimation animation(&target, "value");
    animation.setDuration(30);
    animation.setEndValue(1.0);
    animation.start();
    for (int i = 0; i < 500 && animation.state() == QAbstractAnimation::Running; ++i)
        QTest::qWait(10);
    EXPECT_EQ(target.property("value").toDouble(), 1.0);
}

} // namespace
} // namespace quorin::ui::test
