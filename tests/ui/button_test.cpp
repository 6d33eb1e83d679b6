/*
 * Drives a button with simulated pointer, key and clock input and checks what it paints, which
 * callbacks run and where its tooltip goes. The fixture puts a button at a known place on the
 * page. A test then sends events, moves time on with advance(), and reads either the button's
 * animation values or pixels from a grab of the root window. Time matters throughout: presses,
 * long presses and tooltips pass through intermediate states, so a check must wait until the
 * animation has ended. Placement arithmetic is also tested by itself, without a widget.
 */
#include "ui_fixture.h"

#include "app/ui/key_router.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tooltip_overlay.h"

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

class ButtonTest : public UiTest {
protected:
    // The page owns the button. Its size of 80 by 40 is what makes (40, 20) the middle in the
    // mouse events below.
    QuorinButton *makeButton(QuorinButtonStyle style, QuorinButtonAnimationType type = QuorinButtonAnimationType::scaleAndOpacity)
    {
        auto *button = new QuorinButton(style, type, page);
        button->setGeometry(100, 100, 80, 40);
        button->show();
        return button;
    }
    // Uses the button's position on the page as a position in the root's image, so it relies on
    // the page lying at the root's origin. For the fixture's button it samples pixel (139, 119),
    // since QRect::center() rounds down.
    QColor centre(QuorinButton *button)
    {
        const QImage image = grabRoot();
        return image.pixelColor(button->geometry().center());
    }
};

// `name` becomes the last part of the test's name, so it may hold only letters and digits.
struct LookCase {
    const char *name;
    ThemeMode mode;
};

// Joins the fixture with the parameter interface, so a TEST_P body has both makeButton() and
// GetParam().
class ButtonLook : public ButtonTest, public ::testing::WithParamInterface<LookCase> {};

// Takes one button through its states in turn. Each stage undoes its own state first, because
// hover, press and selection would otherwise mix in the sampled colour.
TEST_P(ButtonLook, RestHoverPressedSelectedAndDisabledColoursComeFromTheTheme)
{
    UiGlobals::setThemeMode(GetParam().mode);
    advance(kThemeAnimationMs); // past the cross-fade from the old look
    QuorinButtonStyle style;
    style.backgroundColor = ThemeColor(&themeSurfaceColor);
    style.borderRadius = 0;
    QuorinButton *button = makeButton(style);
    int taps = 0;
    button->onTap = [&] { ++taps; };
    // Read after the cross-fade has ended. Taken earlier, these would be colours from between the
    // two themes.
    const QColor surface = themeSurfaceColor();
    const QColor background = schemeBackgroundColor();
    // The expected hover look: the outline variant colour at 5 percent, laid over the button's own
    // fill.
    const QColor tint = withAlpha(themeOutlineVariantColor(), 0.05);

    EXPECT_TRUE(colorNear(centre(button), surface)) << "rest";

    hover(button);
    EXPECT_TRUE(colorNear(centre(button), blendOver(surface, tint))) << "hover";

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 20));
    // Waits for the full press, as the fade would otherwise still be somewhere between 1 and 0.5.
    advance(260);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 1.0);
    // Fully pressed: the hovered fill at half opacity over the window background.
    EXPECT_TRUE(colorNear(centre(button), blendOver(background, withAlpha(blendOver(surface, tint), 0.5)), 3))
        << "pressed";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 20));
    advance(300);
    EXPECT_EQ(taps, 1);
    // Takes the hover tint away, so the selected colours below are measured alone.
    unhover(button);

    button->setSelected(true);
    // Without a selected colour the fallback is the same tint colour as for hover, but at 12
    // percent.
    EXPECT_TRUE(colorNear(centre(button), blendOver(surface, withAlpha(themeOutlineVariantColor(), 0.12))))
        << "selected without a selected colour";
    QuorinButtonStyle selectedStyle = style;
    selectedStyle.selectedColor = ThemeColor(&currentPrimaryColor);
    button->setStyle(selectedStyle);
    // A selected colour replaces the fill completely; nothing of the surface or the tint is mixed
    // in.
    EXPECT_TRUE(colorNear(centre(button), currentPrimaryColor())) << "selected colour";
    button->setSelected(false);
    button->setStyle(style);

    // Disabled: the content at half opacity; no tint on hover.
    auto *content = new QWidget;
    // A plain child widget paints no background by itself. With auto-fill and the Window role set,
    // the content becomes a solid block that can be sampled.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, currentPrimaryColor());
    content->setPalette(palette);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setChild(content);
    button->setButtonEnabled(false);
    hover(button);
    // Only the content fades: the fill behind it stays at full strength, so the result is half
    // primary colour and half surface.
    EXPECT_TRUE(colorNear(centre(button), blendOver(surface, withAlpha(currentPrimaryColor(), 0.5)))) << "disabled";
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 20));
    advance(300);
    // Still the one tap from the press stage, so the click on the disabled button was not counted.
    EXPECT_EQ(taps, 1);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, ButtonLook,
                         ::testing::Values(LookCase{"light", ThemeMode::light}, LookCase{"dark", ThemeMode::dark}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ButtonTest, PressAnimationEndsInTheRestState)
{
    QuorinButton *button = makeButton({});
    button->onTap = [] {};
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // Stops partway, so the progress is above 0 and the scale already below 1. The release then
    // has to bring back all the values from the middle of the animation.
    advance(100);
    EXPECT_GT(button->pressProgress(), 0.0);
    EXPECT_LT(button->currentScale(), 1.0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    advance(400);
    EXPECT_FALSE(button->isPressAnimating());
    EXPECT_DOUBLE_EQ(button->pressProgress(), 0.0);
    EXPECT_DOUBLE_EQ(button->currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(button->currentOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(button->currentRadius(), 0.0);
}

// Keeps the mouse button down throughout: the progress is full at 300 ms and back at 0 by 800 ms
// with no release in between.
TEST_F(ButtonTest, HeldPressSpringsBackAfterHalfASecond)
{
    QuorinButton *button = makeButton({});
    button->onTap = [] {};
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    advance(300);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 1.0);
    // Progress 1 stands for these end values: radius 6 from a style that sets none, scale 0.95 and
    // opacity 0.5.
    EXPECT_DOUBLE_EQ(button->currentRadius(), 6.0);
    EXPECT_DOUBLE_EQ(button->currentScale(), 0.95);
    EXPECT_DOUBLE_EQ(button->currentOpacity(), 0.5);
    advance(500);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 0.0);
    // Ends the press, so the button is not torn down with the mouse still held.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(ButtonTest, AnimationTypesDecideScaleAndFade)
{
    struct Case {
        QuorinButtonAnimationType type;
        double scale;
        double opacity;
        // The text toString() must return for the type; it also labels failures.
        const char *printable;
    };
    const Case cases[] = {
        {QuorinButtonAnimationType::none, 1.0, 1.0, "QuorinButtonAnimationType.none"},
        {QuorinButtonAnimationType::opacity, 1.0, 0.5, "QuorinButtonAnimationType.opacity"},
        {QuorinButtonAnimationType::scale, 0.95, 1.0, "QuorinButtonAnimationType.scale"},
        {QuorinButtonAnimationType::scaleAndOpacity, 0.95, 0.5, "QuorinButtonAnimationType.scaleAndOpacity"},
    };
    for (const Case &c : cases) {
        QuorinButton *button = makeButton({}, c.type);
        button->onTap = [] {};
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        advance(260);
        EXPECT_DOUBLE_EQ(button->currentScale(), c.scale) << c.printable;
        EXPECT_DOUBLE_EQ(button->currentOpacity(), c.opacity) << c.printable;
        EXPECT_EQ(toString(c.type), QString::fromLatin1(c.printable));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
        // Lets the release animation finish before the button is deleted and the next type takes
        // its place.
        advance(300);
        delete button;
    }
}

TEST_F(ButtonTest, ButtonWithOnlySecondaryTapIsInert)
{
    QuorinButtonStyle style;
    style.backgroundColor = ThemeColor(&themeSurfaceColor);
    QuorinButton *button = makeButton(style);
    int secondary = 0;
    button->onSecondaryTap = [&](const TapDetails &) { ++secondary; };
    // Without an onTap the button counts as inert: arrow cursor, no hover tint and no press
    // animation. The secondary tap alone does not change that, yet a right click must still reach
    // it.
    EXPECT_TRUE(button->isInert());
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    hover(button);
    EXPECT_TRUE(colorNear(centre(button), themeSurfaceColor())) << "no tint on an inert button";
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    advance(100);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 0.0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(secondary, 1);
}

TEST_F(ButtonTest, DisabledButtonReportsHoverButIgnoresTapsAndShortcuts)
{
    QuorinButton *button = makeButton({});
    int taps = 0;
    std::vector<bool> hovers;
    button->onTap = [&] { ++taps; };
    button->onHoverChanged = [&](bool h) { hovers.push_back(h); };
    QuorinButtonTooltip tip;
    // The items of a tooltip carry key combinations as well as text, and the button takes its
    // shortcuts from them. K is therefore a working shortcut apart from the button being disabled.
    tip.items = {QuorinButtonTooltipItem({characterKey(QLatin1Char('k'))}, QStringLiteral("Do"))};
    button->setOptions(tip);
    button->setButtonEnabled(false);
    EXPECT_FALSE(button->showsTooltip());
    hover(button);
    unhover(button);
    // Hover is still reported while disabled, one entry for each way.
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    // Sent to the root and not to the button, because shortcuts must work without the button
    // having focus.
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_EQ(taps, 0);
}

TEST_F(ButtonTest, LongPressRunsOnLongPressAndNotOnTap)
{
    QuorinButton *button = makeButton({});
    int taps = 0;
    int longPresses = 0;
    button->onTap = [&] { ++taps; };
    button->onLongPress = [&] { ++longPresses; };
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // Holds the press past the long press delay. The callback runs once, and the release that
    // follows must not count as a tap too.
    advance(600);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 0);
}

TEST_F(ButtonTest, ReleaseOutsideCancelsTheTap)
{
    QuorinButton *button = makeButton({});
    int taps = 0;
    int cancels = 0;
    button->onTap = [&] { ++taps; };
    button->onTapCancel = [&] { ++cancels; };
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The point is relative to the button, which is 80 wide, so x = 200 is well outside. The
    // button gets this release all the same, as the widget that took the press.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(cancels, 1);
}

TEST_F(ButtonTest, ShortcutRunsTapThenTapUpAtTheCentre)
{
    QuorinButton *button = makeButton({});
    QStringList calls;
    TapDetails upDetails;
    button->onTap = [&] { calls << QStringLiteral("tap"); };
    // Keeps a copy of the details, since a shortcut has no real pointer and the button has to make
    // them up.
    button->onTapUp = [&](const TapDetails &d) {
        calls << QStringLiteral("up");
        upDetails = d;
    };
    QuorinButtonTooltip tip;
    tip.items = {QuorinButtonTooltipItem({LogicalKey::control, characterKey(QLatin1Char('k'))}, QStringLiteral("Search"))};
    button->setOptions(tip);
    QTest::keyClick(root.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("tap"), QStringLiteral("up")}));
    EXPECT_EQ(upDetails.kind, PointerKind::touch);
    // Goes through QRectF to get the true centre (40, 20). QRect::center() would round it down to
    // (39, 19).
    EXPECT_EQ(upDetails.globalPosition, button->mapToGlobal(QRectF(button->rect()).center()));
    calls.clear();
    // The combination must match as a whole, so the key without its modifier runs nothing.
    QTest::keyClick(root.get(), Qt::Key_K);
    EXPECT_TRUE(calls.isEmpty()) << "K alone does not match Ctrl K";
}

TEST_F(ButtonTest, NoneAnimationShowsNoTooltipButItsShortcutsWork)
{
    QuorinButton *button = makeButton({}, QuorinButtonAnimationType::none);
    int taps = 0;
    button->onTap = [&] { ++taps; };
    QuorinButtonTooltip tip;
    tip.title = QStringLiteral("Close");
    tip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QStringLiteral("Close"))};
    button->setOptions(tip);
    // With animation type none the tooltip is not shown even though it has a title, but its items
    // still supply the Escape shortcut.
    EXPECT_FALSE(button->showsTooltip());
    hover(button);
    advance(400);
    EXPECT_TRUE(root->overlays().isEmpty());
    QTest::keyClick(root.get(), Qt::Key_Escape);
    EXPECT_EQ(taps, 1);
}

TEST_F(ButtonTest, TapOnMountCallsTapUpOnceAfterTheFirstFrame)
{
    QuorinButtonTooltip tip;
    tip.tapOnMount = true;
    // Created without a parent, so callbacks and options are in place before the button is first
    // shown on the page.
    auto *button = new QuorinButton({}, QuorinButtonAnimationType::scaleAndOpacity);
    int ups = 0;
    int taps = 0;
    button->onTapUp = [&](const TapDetails &) { ++ups; };
    button->onTap = [&] { ++taps; };
    button->setOptions(tip);
    button->setParent(page);
    button->setGeometry(10, 10, 30, 30);
    button->show();
    advance(20);
    EXPECT_EQ(ups, 1);
    // Only the tap-up callback runs on mount, unlike a shortcut, which runs the tap first and then
    // the tap-up.
    EXPECT_EQ(taps, 0);
}

TEST_F(ButtonTest, TooltipNearTheWindowEdgeStaysInsideTheWindow)
{
    struct Case {
        QRect geometry;
        QuorinButtonTooltipLocation location;
    };
    // Each button touches an edge of the 800 by 600 window: 780 + 20 and 785 + 15 reach the right
    // side, 585 + 15 the bottom. The box then lacks room on the side asked for, or would stick out
    // sideways when centred.
    const Case cases[] = {
        {QRect(0, 100, 20, 20), QuorinButtonTooltipLocation::bottom},
        {QRect(780, 100, 20, 20), QuorinButtonTooltipLocation::bottom},
        {QRect(400, 585, 20, 15), QuorinButtonTooltipLocation::bottom},
        {QRect(400, 0, 20, 20), QuorinButtonTooltipLocation::top},
        {QRect(785, 300, 15, 20), QuorinButtonTooltipLocation::right},
        {QRect(0, 300, 15, 20), QuorinButtonTooltipLocation::left},
    };
    for (const Case &c : cases) {
        auto *button = new QuorinButton({}, QuorinButtonAnimationType::scaleAndOpacity, page);
        button->setGeometry(c.geometry);
        button->show();
        button->onTap = [] {};
        QuorinButtonTooltip tip;
        tip.title = QStringLiteral("A tooltip with a fairly long title");
        tip.location = c.location;
        button->setOptions(tip);
        hover(button);
        // Gives the tooltip time to appear and fade in completely, which the exact opacity check
        // below needs.
        advance(320);
        ASSERT_NE(button->tooltip(), nullptr);
        TooltipBox *box = button->tooltip()->box();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(root->rect().contains(box->boxGeometry())) << box->boxGeometry().x() << "," << box->boxGeometry().y();
        EXPECT_DOUBLE_EQ(box->fadeOpacity(), 1.0);
        unhover(button);
        advance(320);
        // After the fade-out the box is gone, while the button's tooltip object remains for the
        // next hover.
        EXPECT_EQ(button->tooltip()->box(), nullptr);
        delete button;
    }
}

TEST_F(ButtonTest, BottomTooltipNearLeftEdgeKeepsSixPixels)
{
    TooltipPlacement p;
    p.target = QRectF(0, 100, 20, 20);
    p.box = QSizeF(100, 30);
    p.window = QSizeF(800, 600);
    p.direction = TooltipDirection::bottom;
    p.axis = Qt::Vertical;
    p.edgeMargin = QMarginsF(6, 16, 6, 16);
    // Centred under the target, the box would start at 10 - 50 = -40, so the left margin of 6
    // applies. Its top is the target's bottom at 120 plus a gap of 6.
    const QPointF topLeft = placeTooltip(p);
    EXPECT_DOUBLE_EQ(topLeft.x(), 6.0);
    EXPECT_DOUBLE_EQ(topLeft.y(), 126.0);
    // A target in the lower half with no fixed vertical side gets its box above.
    p.target = QRectF(400, 500, 20, 20);
    p.direction = TooltipDirection::left;
    p.axis = Qt::Horizontal;
    p.edgeMargin = QMarginsF(16, 0, 16, 0);
    const QPointF left = placeTooltip(p);
    // The box's right edge keeps a gap of 6 to the target: 400 - 100 - 6 = 294, far enough inside
    // that no margin comes into play.
    EXPECT_DOUBLE_EQ(left.x(), 400 - 100 - 6.0);
    EXPECT_DOUBLE_EQ(placeAtPointer(QPointF(2, 10), QSizeF(50, 20)).x(), 6.0);
    // Above the pointer the top would be 10 - 20 - 6 = -16, so it is held at 6. In the next check
    // there is room, and 200 - 20 - 6 gives 174.
    EXPECT_DOUBLE_EQ(placeAtPointer(QPointF(2, 10), QSizeF(50, 20)).y(), 6.0);
    EXPECT_DOUBLE_EQ(placeAtPointer(QPointF(100, 200), QSizeF(50, 20)).y(), 174.0);
}

} // namespace

namespace {

TEST_F(ButtonTest, BuilderIsGivenTheHighlightedFlag)
{
    QuorinButton *button = makeButton({});
    std::vector<bool> flags;
    button->setBuilder([&](bool highlighted) -> QWidget * {
        flags.push_back(highlighted);
        return new QWidget;
    });
    hover(button);
    unhover(button);
    // The first false comes from setting the builder, which builds the content at once. Entering
    // and leaving each build it again with the new flag.
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false}));
}

TEST_F(ButtonTest, CornersAreSquareAtRestAndRoundWhenFullyPressed)
{
    QuorinButtonStyle style;
    style.backgroundColor = ThemeColor(&currentPrimaryColor);
    // Type none keeps scale and opacity at 1, so a change in the corner pixel can come only from
    // the radius.
    QuorinButton *button = makeButton(style, QuorinButtonAnimationType::none);
    button->onTap = [] {};
    const QPoint corner = button->geometry().topLeft();
    EXPECT_TRUE(colorNear(grabRoot().pixelColor(corner), currentPrimaryColor()));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    advance(260);
    EXPECT_TRUE(colorNear(grabRoot().pixelColor(corner), schemeBackgroundColor())) << "radius 6 when pressed";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(ButtonTest, FixedSizeAndMarginMakeTheSizeHint)
{
    QuorinButtonStyle style;
    style.width = 288;
    style.height = 36;
    style.margin = QMarginsF(4, 2, 4, 2);
    QuorinButton button(style, QuorinButtonAnimationType::scale);
    // The margin is added outside the fixed size: 288 + 4 + 4 = 296 and 36 + 2 + 2 = 40.
    EXPECT_EQ(button.sizeHint(), QSize(296, 40));
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor) << "inert";
    button.onTap = [] {};
    // Applies the style again after onTap is set. The cursor is checked only after this call, now
    // that the button is no longer inert.
    button.setStyle(style);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

} // namespace

namespace {

TEST_F(ButtonTest, PointerTooltipWaitsForThePointerThenSitsAboveRightOfIt)
{
    QuorinButton *button = makeButton({});
    button->onTap = [] {};
    QuorinButtonTooltip tip;
    tip.title = QStringLiteral("Drag & drop");
    tip.location = QuorinButtonTooltipLocation::pointer;
    button->setOptions(tip);
    // Entering creates the box, but there is no pointer position to place it by yet, so it stays
    // fully transparent even after the usual fade time.
    hover(button);
    advance(320);
    TooltipBox *box = button->tooltip()->box();
    ASSERT_NE(box, nullptr);
    EXPECT_DOUBLE_EQ(box->fadeOpacity(), 0.0) << "invisible before the pointer moved";
    // A plain move with no button held. It supplies the position, and the box is at full opacity
    // at once, without another wait.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), button->mapToGlobal(QPointF(30, 20)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_DOUBLE_EQ(box->fadeOpacity(), 1.0);
    const QPoint pointer = button->mapTo(root.get(), QPoint(30, 20));
    EXPECT_EQ(box->boxGeometry().left(), pointer.x());
    // QRect::bottom() is the last row inside the box, so adding 1 gives its lower edge, which must
    // lie 6 pixels above the pointer.
    EXPECT_EQ(box->boxGeometry().bottom() + 1, pointer.y() - 6);
}

} // namespace
