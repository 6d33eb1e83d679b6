// The interface zoom and the pinch that reports a scaled value.
#include "app/ui/pinch_zoom_scale.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"
#include "app/ui/zoom_scope.h"
#include "ui_fixture.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quorin::ui::test {
namespace {

class ZoomTest : public UiTest {
protected:
    void TearDown() override
    {
        UiMetrics::instance().setZoom(1.0);
        UiTest::TearDown();
    }
};

TEST(ZoomFactor, IsThePreferredRatioOverTheDisplays)
{
    struct Case {
        std::optional<double> preferred;
        double window, display, factor;
    };
    const Case cases[] = {
        {2.0, 1.0, 1.0, 2.0},   // the user asks for twice the size
        {1.25, 2.0, 2.0, 0.625}, // on a high-density display the ratio is relative to it
        {std::nullopt, 1.0, 1.0, 1.0},
        {std::nullopt, 2.0, 1.0, 2.0}, // no preference: the window's ratio over the display's
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(zoomFactorFor(c.preferred, c.window, c.display), c.factor);
}

// With a preference of 2.0 the interface lays out in half the window and is drawn twice
// as large; the web view (a plain widget stands in for it: no web engine offscreen) keeps
// the display's scale.
TEST_F(ZoomTest, PreferenceTwoHalvesTheLaidOutWidthButNotInsideANeutralScope)
{
    std::optional<double> preference;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *zoomable = new QWidget;
    auto *fixed = new QWidget;
    styleFixedSize(fixed, 100, 20);
    auto *webView = new QWidget;
    auto *neutral = new ZoomNeutralScope(webView);
    column->addWidget(zoomable);
    column->addWidget(fixed);
    column->addWidget(neutral);
    auto *scope = new AppZoomScope(content, page);
    scope->preferredRatio = [&] { return preference; };
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    flush();
    const double zoomableAtOne = laidOutWidth(zoomable);
    EXPECT_DOUBLE_EQ(zoomableAtOne, 800);
    EXPECT_DOUBLE_EQ(laidOutWidth(webView), 800);

    preference = 2.0;
    scope->refresh();
    flush();
    EXPECT_DOUBLE_EQ(currentZoomFactor(), 2.0);
    EXPECT_DOUBLE_EQ(laidOutWidth(zoomable), zoomableAtOne / 2);
    EXPECT_EQ(fixed->width(), 200) << "a 100-pixel control is drawn twice as large";
    EXPECT_DOUBLE_EQ(laidOutWidth(webView), 800) << "the web view keeps its size";
    EXPECT_DOUBLE_EQ(neutralPx(webView, 14), 14);
    EXPECT_DOUBLE_EQ(neutralPx(zoomable, 14), 28);

    preference.reset();
    scope->refresh();
    flush();
    EXPECT_DOUBLE_EQ(currentZoomFactor(), 1.0) << "removing the preference returns the factor to 1";
    EXPECT_EQ(fixed->width(), 100);
}

class PinchTest : public UiTest {
protected:
    void makeScale(double base, double min, double held)
    {
        value = held;
        child = new QWidget;
        pinch = new PinchZoomScale(child, base, min, [this] { return value; },
                                   [this](double v) {
                                       value = v;
                                       reported << v;
                                   },
                                   page);
        pinch->setGeometry(0, 0, 200, 200);
        pinch->show();
    }
    void gesture(Qt::NativeGestureType type, double increment = 0)
    {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(50, 50), QPointF(50, 50),
                                  QPointF(pinch->mapToGlobal(QPoint(50, 50))), increment, QPointF());
        QApplication::sendEvent(child, &event); // the child leaves it to the scale
    }
    // A pinch whose increments multiply to `factor`.
    void pinchBy(double factor)
    {
        gesture(Qt::BeginNativeGesture);
        const double step = std::sqrt(factor);
        gesture(Qt::ZoomNativeGesture, step - 1);
        gesture(Qt::ZoomNativeGesture, step - 1);
        gesture(Qt::EndNativeGesture);
    }
    bool wheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(20, 20), QPointF(target->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    double value = 0;
    QList<double> reported;
    QWidget *child = nullptr;
    PinchZoomScale *pinch = nullptr;
};

TEST_F(PinchTest, PinchesReportTheBaseTimesTheScaleAndStopAtTheMinimum)
{
    struct Step {
        double factor, expected;
    };
    // Base 40, minimum 20: each gesture continues from the scale the previous one reached.
    const Step steps[] = {
        {1.5, 60},   // pinch out
        {2.0, 120},  // continues from 1.5: no upper bound
        {0.1, 20},   // pinch in below the minimum: exactly the minimum
        {1.5, 30},   // the next gesture starts from the bound
    };
    makeScale(40, 20, 40);
    for (const Step &step : steps) {
        pinchBy(step.factor);
        EXPECT_NEAR(value, step.expected, 1e-9) << "factor " << step.factor;
    }
    EXPECT_NEAR(pinch->scale(), 0.75, 1e-9);
}

TEST_F(PinchTest, AControlCreatedWhileTheOwnerHoldsTwiceItsBaseContinuesFromIt)
{
    makeScale(1, 1, 2);
    EXPECT_DOUBLE_EQ(pinch->scale(), 2);
    pinchBy(1.5);
    EXPECT_NEAR(value, 3, 1e-9);
}

TEST_F(PinchTest, CtrlWheelIsAPinchWhereNoGestureArrives)
{
    makeScale(10, 5, 10);
    EXPECT_FALSE(wheel(child, 120, Qt::NoModifier)) << "a plain wheel is left to others";
    EXPECT_TRUE(reported.isEmpty());
    // Sent to the child, which leaves it: the scale takes what the child does not.
    EXPECT_TRUE(wheel(child, 120, Qt::ControlModifier));
    EXPECT_NEAR(value, 10 * PinchZoomScale::kWheelStepFactor, 1e-9);
    EXPECT_TRUE(wheel(child, -240, Qt::ControlModifier));
    EXPECT_NEAR(value, 10 / PinchZoomScale::kWheelStepFactor, 1e-9);
    for (int i = 0; i < 20; ++i)
        wheel(child, -120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(value, 5);

    // A child that scrolls takes the wheel first, Ctrl or not.
    struct Scroller : QWidget {
        int wheels = 0;
        void wheelEvent(QWheelEvent *event) override
        {
            ++wheels;
            event->accept();
        }
    };
    auto *scroller = new Scroller;
    double held = 10;
    PinchZoomScale taken(scroller, 10, 5, [&] { return held; }, [&](double v) { held = v; });
    EXPECT_TRUE(wheel(scroller, 120, Qt::ControlModifier));
    EXPECT_EQ(scroller->wheels, 1);
    EXPECT_DOUBLE_EQ(held, 10);
}

} // namespace
} // namespace quorin::ui::test
