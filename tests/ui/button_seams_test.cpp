// The button's seams for later screens: clipped content, focus, grown hit areas, press
// groups, drag tracking and drag start, the row painter, and the component settings
// that controls read.

#include "ui_fixture.h"

#include "app/ui/button_painter.h"
#include "app/ui/dialogs.h"
#include "app/ui/hit_area_scope.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/ui_metrics.h"

#include <QLineEdit>
#include <QPainter>

namespace quorin::ui::test {
namespace {

// Zoom and themes are shared by the whole process, and tests here change both. Tear-down restores
// them even when a test stops early.
class ButtonSeamsTest : public UiTest {
protected:
    void TearDown() override
    {
        UiMetrics::instance().setZoom(1.0);
        UiGlobals::setThemes(buildAppTheme({Brightness::light}), buildAppTheme({Brightness::dark}));
        UiTest::TearDown();
    }

    // The parent widget owns the button, so a test deletes one only when it must be gone sooner.
    // Geometry is relative to that parent, the page by default.
    QuorinButton *button(QRect geometry, QuorinButtonStyle style = {}, QWidget *parent = nullptr)
    {
        auto *b = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, parent ? parent : page);
        b->setGeometry(geometry);
        b->show();
        return b;
    }
};

// Paints its whole rectangle with square corners and expands to fill the button. Any rounding seen
// in a grab therefore comes from the button and not from the content.
class Filled : public QWidget {
public:
    explicit Filled(QColor color) : m_color(color) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

TEST_F(ButtonSeamsTest, ContentIsClippedToTheRoundedShape)
{
    QuorinButtonStyle style;
    // A corner arc of radius 12 is centred 12 pixels in from both edges. Pixel (1, 1) lies about
    // 15 from that centre, so it must show the page although it is inside the box.
    style.borderRadius = 12;
    QuorinButton *b = button(QRect(100, 100, 80, 40), style);
    b->onTap = [] {};
    b->setChild(new Filled(Qt::red));
    flush();
    const QImage image = grabRoot();
    // The grab is of the root window, so the button's own coordinates need this offset before they
    // can index the image.
    const QPoint origin = b->mapTo(root.get(), QPoint(0, 0));
    EXPECT_TRUE(colorNear(image.pixelColor(origin + QPoint(40, 20)), Qt::red));
    // Inside the box but outside the rounded corners, the page shows.
    for (QPoint corner : {QPoint(0, 0), QPoint(79, 0), QPoint(0, 39), QPoint(79, 39), QPoint(1, 1)})
        EXPECT_FALSE(colorNear(image.pixelColor(origin + corner), Qt::red, 60)) << corner.x() << "," << corner.y();
}

TEST_F(ButtonSeamsTest, TakesFocusByTabButNotFromAClick)
{
    // Qt's tab order follows creation by default. The edit is made before the button, so Tab from
    // the edit lands on the button.
    auto *edit = new QLineEdit(page);
    edit->setGeometry(60, 10, 100, 30);
    edit->show();
    QuorinButton *b = button(QRect(10, 10, 40, 40));
    QList<bool> changes;
    b->onTap = [] {};
    b->onFocusChange = [&](bool focused) { changes << focused; };
    // Keyboard focus takes effect only in an active window.
    root->activateWindow();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(b->hasFocus());
    edit->setFocus(Qt::OtherFocusReason);
    flush();
    QTest::keyClick(edit, Qt::Key_Tab);
    flush();
    EXPECT_TRUE(b->hasFocus());
    edit->setFocus(Qt::OtherFocusReason);
    flush();
    // The list holds just the Tab and the return to the edit, which also shows that the earlier
    // click reported no focus change.
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST_F(ButtonSeamsTest, GrownHitAreaTakesPressesJustOutsideTheBoxAtTheZoom)
{
    UiMetrics::instance().setZoom(1.25);
    // The scope covers the page and is the button's parent, so both share one coordinate system.
    // The clicks below go to the scope itself, because a press outside the button's box never
    // reaches the button directly.
    auto *scope = new HitAreaScope(nullptr, page);
    scope->setGeometry(page->rect());
    scope->show();
    QuorinButtonStyle style;
    style.hitExtension = QMarginsF(4, 4, 4, 4);
    QuorinButton *b = button(QRect(100, 100, 40, 40), style, scope);
    int taps = 0;
    b->onTap = [&] { ++taps; };
    flush();
    advance(16); // it registers after its first frame
    // 4 logical pixels at zoom 1.25 reach 5 pixels out.
    QTest::mouseClick(scope, Qt::LeftButton, {}, QPoint(95, 120));
    // x = 95 is exactly 5 left of the box, which starts at 100.
    EXPECT_EQ(taps, 1);
    // The box ends at y = 140, so 145 is 5 below it.
    QTest::mouseClick(scope, Qt::LeftButton, {}, QPoint(120, 145));
    EXPECT_EQ(taps, 2);
    // 7 pixels out is beyond the grown area, so the count stays at 2.
    QTest::mouseClick(scope, Qt::LeftButton, {}, QPoint(93, 120));
    EXPECT_EQ(taps, 2);

    // The counterpart: without an extension, and straight on the page, a click 2 pixels outside
    // the box does nothing.
    QuorinButton *plain = button(QRect(200, 100, 40, 40));
    int plainTaps = 0;
    plain->onTap = [&] { ++plainTaps; };
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(198, 120));
    EXPECT_EQ(plainTaps, 0);
}

// One notification carries a set of ids, and each row decides from its own pressGroupId whether to
// animate. Row b is the control: it shares the callbacks but is not named.
TEST_F(ButtonSeamsTest, PressGroupAnimatesExactlyTheNamedRows)
{
    auto callbacks = std::make_shared<PointerGestureCallbacks>();
    QList<QuorinButton *> rows;
    for (const char *id : {"a", "b", "c"}) {
        // The number of rows so far gives the position, so the tops are at 0, 40 and 80.
        QuorinButton *row = button(QRect(0, 40 * int(rows.size()), 200, 40));
        row->onTap = [] {};
        row->pressGroupId = QString::fromLatin1(id);
        row->setGestureCallbacks(callbacks);
        rows << row;
    }
    callbacks->notifyPress({QStringLiteral("a"), QStringLiteral("c")});
    // Long enough for the press animation to reach its end, which lets the progress be compared
    // exactly.
    advance(300);
    EXPECT_EQ(rows[0]->pressProgress(), 1.0);
    EXPECT_EQ(rows[1]->pressProgress(), 0.0);
    EXPECT_EQ(rows[2]->pressProgress(), 1.0);
    callbacks->notifyRelease({QStringLiteral("a"), QStringLiteral("c")});
    advance(300);
    for (QuorinButton *row : rows)
        EXPECT_EQ(row->pressProgress(), 0.0);
    // A destroyed row leaves the callbacks.
    const int before = callbacks->listenerCount();
    // takeLast() removes the pointer from the list as the row is deleted, so no dangling entry
    // stays behind.
    delete rows.takeLast();
    // A row with these callbacks holds four listeners, and its destruction must take out all four.
    // A change to what a button registers changes this number.
    EXPECT_EQ(callbacks->listenerCount(), before - 4);
}

// Drives the same progress as a pointer press, down to the 0.95 scale, but without going through
// the tap callbacks.
TEST_F(ButtonSeamsTest, PublicPressAnimationRunsWithoutATap)
{
    QuorinButton *b = button(QRect(0, 0, 40, 40));
    int taps = 0;
    b->onTap = [&] { ++taps; };
    b->runPressAnimation(true);
    advance(300);
    EXPECT_EQ(b->pressProgress(), 1.0);
    EXPECT_DOUBLE_EQ(b->currentScale(), 0.95);
    b->runPressAnimation(false);
    advance(300);
    EXPECT_EQ(b->pressProgress(), 0.0);
    EXPECT_EQ(taps, 0);
}

TEST_F(ButtonSeamsTest, TwoPointerDragEntersAndLeavesRows)
{
    auto callbacks = std::make_shared<PointerGestureCallbacks>();
    // The tracker turns raw pointer events into notifications on these callbacks, and the rows
    // listen to the same object. None of the rows gets a mouse event of its own here.
    PointerGestureTracker tracker(*callbacks);
    QStringList log;
    QList<QuorinButton *> rows;
    // Rows 1 to 3 cover y = 0 to 40, 40 to 80 and 80 to 120, and the log names them from 1.
    for (int i = 0; i < 3; ++i) {
        QuorinButton *row = button(QRect(0, 40 * i, 200, 40));
        row->onTap = [] {};
        row->onDragEnter = [&log, i] { log << QStringLiteral("enter %1").arg(i + 1); };
        row->onDragLeave = [&log, i] { log << QStringLiteral("leave %1").arg(i + 1); };
        row->setGestureCallbacks(callbacks);
        rows << row;
    }
    flush();
    const QPointF top = rows[0]->mapToGlobal(QPointF(100, 0));
    QPointF last = top + QPointF(0, 20);
    // `y` is measured from the top of row 1. The tracker wants a position and the step since the
    // previous one, so `last` is kept here. It is shared by all pointers and must be set back by
    // hand when another pointer starts moving.
    const auto moveTo = [&](int pointer, double y) {
        const QPointF at = top + QPointF(0, y);
        tracker.pointerMove(pointer, at, at - last);
        last = at;
    };
    // One pointer (a mouse) sends nothing.
    tracker.pointerDown(1);
    moveTo(1, 60);
    EXPECT_TRUE(log.isEmpty());
    tracker.pointerDown(2);
    moveTo(1, 70); // the first of two pointers is ignored
    EXPECT_TRUE(log.isEmpty());
    // Pointer 2 is taken to start at y = 20, so its first move to 30 is a step of 10 downwards.
    last = top + QPointF(0, 20);
    // 30 is in row 1, 50 and 70 are in row 2, 90 and 110 in row 3. No leave is logged on the way
    // down, although the pointer has passed out of rows 1 and 2.
    for (double y : {30.0, 50.0, 70.0, 90.0, 110.0})
        moveTo(2, y);
    // The drag starts in row 1, so row 1 is entered too.
    EXPECT_EQ(log, (QStringList{"enter 1", "enter 2", "enter 3"}));
    log.clear();
    // Back up inside row 3, then on up through row 2 into row 1 (one move notifies the
    // rows in the order they joined).
    for (double y : {100.0, 75.0, 60.0, 45.0, 30.0})
        moveTo(2, y);
    // The move to 75 crosses from row 3 into row 2, and the move to 30 from row 2 into row 1. In
    // each case the upper row joined earlier, so its enter is logged before the lower row's leave.
    EXPECT_EQ(log, (QStringList{"enter 2", "leave 3", "enter 1", "leave 2"}));
    // A third pointer does nothing while two are down.
    log.clear();
    // Pointers 1 and 2 are still down. The moves to 50 and 90 would cross rows if this pointer
    // counted.
    tracker.pointerDown(3);
    last = top + QPointF(0, 20);
    for (double y : {50.0, 90.0})
        moveTo(3, y);
    EXPECT_TRUE(log.isEmpty());
}

// Changes the listener list from inside a notification, in both ways: it removes a listener not
// yet reached and adds a new one.
TEST_F(ButtonSeamsTest, GestureListenerMayLeaveWhileNotified)
{
    PointerGestureCallbacks callbacks;
    QStringList calls;
    // Declared before the first listener, which captures it by reference. Its real value arrives
    // from the second addReset(), before anything is notified.
    int second = 0;
    callbacks.addReset([&] {
        calls << "first";
        callbacks.remove(second);
        callbacks.addReset([&] { calls << "added"; });
    });
    second = callbacks.addReset([&] { calls << "second"; });
    callbacks.notifyReset();
    // The removed listener must not run, and the one added during the round must not join that
    // same round.
    EXPECT_EQ(calls, QStringList{"first"});
}

TEST_F(ButtonSeamsTest, PressThatBecomesADragIsNotATap)
{
    QuorinButton *b = button(QRect(0, 0, 200, 40));
    int taps = 0, cancels = 0, drags = 0;
    b->onTap = [&] { ++taps; };
    b->onTapCancel = [&] { ++cancels; };
    // The drag reports the point of the press, (10, 20), and not the place the pointer had reached
    // when the drag was recognised.
    b->onDragStart = [&](const TapDetails &d) {
        ++drags;
        EXPECT_EQ(d.localPosition, QPointF(10, 20));
    };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 20));
    // Built by hand so that the event says the left button is held: NoButton is the button that
    // changed, LeftButton the one that is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 20), b->mapToGlobal(QPointF(40, 20)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(b, &move);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(40, 20));
    // The 30 pixel move ends the press as a drag: it cancels the tap once, and the later release
    // adds nothing.
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(b->isHighlighted());
    // A small wobble stays a tap.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 20));
    // A move of 1 pixel must not start a drag, so the release still counts as a tap.
    QMouseEvent wobble(QEvent::MouseMove, QPointF(11, 20), b->mapToGlobal(QPointF(11, 20)), Qt::NoButton,
                       Qt::LeftButton, {});
    QApplication::sendEvent(b, &wobble);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(11, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(drags, 1);
}

// The row painter draws what the widget draws, for each state a delegate paints.
TEST_F(ButtonSeamsTest, RowPainterMatchesTheWidget)
{
    struct Case {
        const char *name;
        bool selected, highlighted, enabled;
        double progress;
    };
    const Case cases[] = {
        {"rest", false, false, true, 0},
        {"selected", true, false, true, 0},
        {"hovered", false, true, true, 0},
        {"disabled selected", true, false, false, 0},
    };
    QuorinButtonStyle style;
    // Fill, radius, border and margin are all set, so a difference in how either side places any
    // of them shows up as differing pixels.
    style.backgroundColor = ThemeColor(&themeScrimColor);
    style.borderRadius = 10;
    style.borderTop = ButtonBorder{ThemeColor(&currentPrimaryColor), 2};
    style.margin = QMarginsF(2, 2, 2, 2);
    for (const Case &c : cases) {
        QuorinButton *b = button(QRect(0, 0, 120, 40), style);
        b->onTap = [] {};
        b->setSelected(c.selected);
        b->setButtonEnabled(c.enabled);
        if (c.highlighted)
            hover(b);
        flush();
        QImage widget(b->size(), QImage::Format_ARGB32_Premultiplied);
        widget.fill(Qt::white);
        // DrawChildren alone leaves out the window background, so the white fill stays behind the
        // button just as it does in the painted image.
        b->render(&widget, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage painted(b->size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        {
            QPainter painter(&painted);
            // The state comes from the widget itself, so both sides draw from the same input and
            // only the drawing is compared.
            paintButton(painter, QRectF(painted.rect()), style, b->animationType(), b->paintState());
        }
        int differing = 0;
        for (int y = 0; y < widget.height(); ++y)
            for (int x = 0; x < widget.width(); ++x)
                differing += !colorNear(widget.pixelColor(x, y), painted.pixelColor(x, y), 3);
        // Each pixel may be off by the small tolerance of 3, but not one may exceed it.
        EXPECT_EQ(differing, 0) << c.name;
        delete b;
    }
}

TEST_F(ButtonSeamsTest, RowPainterClipsAndFadesContent)
{
    QuorinButtonStyle style;
    style.borderRadius = 12;
    QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
    // Starts from white each time, so nothing of the previous state shines through a half
    // transparent one.
    const auto paint = [&](ButtonPaintState state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        paintButton(painter, QRectF(image.rect()), style, QuorinButtonAnimationType::scaleAndOpacity, state,
                    [](QPainter &p, const QRectF &r) { p.fillRect(r, Qt::red); });
    };
    paint({});
    EXPECT_TRUE(colorNear(image.pixelColor(40, 20), Qt::red));
    EXPECT_TRUE(colorNear(image.pixelColor(0, 0), Qt::white));
    ButtonPaintState disabled;
    disabled.enabled = false;
    paint(disabled);
    // Red at half opacity over white keeps red at 255 and brings green and blue to about 255 / 2.
    EXPECT_TRUE(colorNear(image.pixelColor(40, 20), QColor(255, 128, 128), 3));
    ButtonPaintState pressed;
    pressed.pressProgress = 1;
    paint(pressed);
    // Shrunk to 0.95 about the centre and faded to half.
    EXPECT_TRUE(colorNear(image.pixelColor(40, 20), QColor(255, 128, 128), 3));
    // 40 pixels shrunk to 0.95 are 38, which leaves one white row at the top and one at the
    // bottom.
    EXPECT_TRUE(colorNear(image.pixelColor(40, 0), Qt::white));
}

// Each control reads its row of the theme's component settings when it is built.
TEST_F(ButtonSeamsTest, ControlsShowAChangedComponentSetting)
{
    // `change` edits the settings of a theme, and `shown` builds a new control and reads the value
    // back from it. It has to build anew at each call because a control that exists already keeps
    // what it read.
    struct Case {
        const char *name;
        std::function<void(ComponentSettings &)> change;
        std::function<double()> shown;
        double expected;
    };
    const Case cases[] = {
        {"dialog corner radius", [](ComponentSettings &s) { s.dialog.radius = 30; },
         [] {
             return appDialogGeometry(QSizeF(800, 600), AppDialogOptions{}, {}).radius;
         },
         30},
        {"tooltip padding", [](ComponentSettings &s) { s.tooltip.paddingH = 20; s.tooltip.paddingV = 9; },
         [this] {
             QuorinButton *b = button(QRect(10, 10, 40, 40));
             b->onTap = [] {};
             QuorinButtonTooltip options;
             options.title = QStringLiteral("Close");
             b->setOptions(options);
             hover(b);
             // The sum covers both settings at once: 20 from the left and 9 from the top give 29.
             // A missing tooltip gives -1, which matches no expected value.
             const double shown = b->tooltip() ? b->tooltip()->padding.left() + b->tooltip()->padding.top() : -1;
             unhover(b);
             delete b;
             return shown;
         },
         29},
        {"tooltip corner radius", [](ComponentSettings &s) { s.tooltip.radius = 9; },
         [this] {
             QuorinButton *b = button(QRect(10, 10, 40, 40));
             b->onTap = [] {};
             QuorinButtonTooltip options;
             options.title = QStringLiteral("Close");
             b->setOptions(options);
             hover(b);
             const double shown = b->tooltip() ? b->tooltip()->radius : -1;
             unhover(b);
             delete b;
             return shown;
         },
         9},
    };
    for (const Case &c : cases) {
        ThemeData light = buildAppTheme({Brightness::light});
        c.change(light.components);
        // Only the light theme is changed, and it is the one in use here.
        UiGlobals::setThemes(light, buildAppTheme({Brightness::dark}));
        EXPECT_EQ(c.shown(), c.expected) << c.name;
        UiGlobals::setThemes(buildAppTheme({Brightness::light}), buildAppTheme({Brightness::dark}));
        // Repeats the reading with the stock theme. If the expected value were also the default,
        // the check above would pass without the setting being read at all.
        EXPECT_NE(c.shown(), c.expected) << c.name << " (stock theme)";
    }
}

} // namespace
} // namespace quorin::ui::test
