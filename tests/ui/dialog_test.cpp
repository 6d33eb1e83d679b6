/*
 * Checks the dialogs from the outside: the geometry function is called with plain sizes, while the
 * other tests show real routes in the fixture's window and send mouse and key events to them. A
 * test shows a dialog, calls flush() or advance() so that pending work is done, acts, flushes
 * again and then looks at pixels, callbacks or route state. Closing may delete a route at once or
 * later, so tests hold it through a QPointer and mostly accept either null or isClosed() as
 * closed. Callbacks capture the test's locals by reference, so a route must not use them after the
 * test body ends.
 */
#include "ui_fixture.h"

#include "app/core/errors.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

#include "tests/support/async_test.h"

#include <qcoro/qcorotimer.h>

#include <QLineEdit>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

class DialogTest : public UiTest {};

// A plain content widget that fills what it is given with one colour.
QWidget *solid(QColor color)
{
    // A plain QWidget does not paint its palette's Window colour as a child unless
    // autoFillBackground is on. Without it the pixel checks would see whatever lies behind the
    // content.
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, color);
    w->setPalette(palette);
    return w;
}

TEST(DialogGeometry, MarginsAndLimitsTable)
{
    // An empty size leaves the option unset, so the default box applies. contentHeight is what the
    // measuring callback returns, and it matters just for the rows with fit set: the others return
    // 0 and still expect a box of full height.
    struct Case {
        const char *name;
        QSizeF window;
        std::optional<QSizeF> size;
        bool fit;
        double contentHeight;
        QMarginsF margins;
        QRectF box;
    };
    // Boxes are centred. With no size, 440 x 560 in 1280 x 720 gives x = (1280 - 440) / 2 = 420
    // and y = (720 - 560) / 2 = 80. A 320 wide dialog does not fit in 300, so 16 px side margins
    // leave 300 - 32 = 268, and the measured height of 200 puts the top at (700 - 200) / 2 = 250.
    // Measured content of 900 is cut to the window's height of 300.
    const Case cases[] = {
        {"no size in a large window", {1280, 720}, std::nullopt, false, 0, {0, 0, 0, 0}, {420, 80, 440, 560}},
        {"320x0 fitted in a 300 wide window", {300, 700}, QSizeF(320, 0), true, 200, {16, 0, 16, 0}, {16, 250, 268, 200}},
        {"settings window in a small window", {600, 500}, QSizeF(640, 560), false, 0, {16, 16, 16, 16}, {16, 16, 568, 468}},
        {"fitted content taller than the window", {800, 300}, QSizeF(440, 100), true, 900, {0, 0, 0, 0}, {180, 0, 440, 300}},
    };
    for (const Case &c : cases) {
        AppDialogOptions options;
        options.size = c.size;
        options.fitContent = c.fit;
        const DialogGeometry g = appDialogGeometry(c.window, options, [&](double) { return c.contentHeight; });
        EXPECT_EQ(g.margins, c.margins) << c.name;
        EXPECT_EQ(g.box, c.box) << c.name;
        EXPECT_DOUBLE_EQ(g.radius, 12) << c.name;
    }
    // A frameless dialog takes the whole window with square corners. The measuring callback is
    // null here, so this path has to work without calling it.
    AppDialogOptions frameless;
    frameless.frameless = true;
    EXPECT_EQ(appDialogGeometry({1000, 800}, frameless, nullptr).box, QRectF(0, 0, 1000, 800));
    EXPECT_DOUBLE_EQ(appDialogGeometry({1000, 800}, frameless, nullptr).radius, 0);
}

TEST_F(DialogTest, DialogIsCentredAtItsSizeAndClippedToTheWindow)
{
    AppDialogOptions options;
    options.size = QSizeF(400, 300);
    ModalDialogRoute *dialog = showAppDialog([] { return solid(QColor(0x11, 0x22, 0x33)); }, options);
    flush();
    const QImage image = grabRoot();
    // 800 x 600 window: the box is 400 x 300 at (200, 150).
    EXPECT_EQ(dialog->frame()->geometry(), QRect(200, 150, 400, 300));
    // The expected colour is computed from the default barrier colour over the white page, so the
    // test still holds if that colour changes.
    const QColor barrierOverWhite = blendOver(QColor(Qt::white), defaultBarrierColor());
    EXPECT_TRUE(colorNear(image.pixelColor(400, 300), QColor(0x11, 0x22, 0x33)));
    EXPECT_TRUE(colorNear(image.pixelColor(190, 300), barrierOverWhite)) << "left of the box";
    EXPECT_TRUE(colorNear(image.pixelColor(400, 455), barrierOverWhite)) << "below the box";
    // Rounded corners: the corner pixel shows the barrier, a pixel 12 in shows the content.
    EXPECT_TRUE(colorNear(image.pixelColor(200, 150), barrierOverWhite, 20)) << "corner clipped";
    // The point (212, 162) is 12 px in from both edges of the corner, which is the corner radius,
    // so the rounding no longer cuts it.
    EXPECT_TRUE(colorNear(image.pixelColor(212, 162), QColor(0x11, 0x22, 0x33)));

    // A window smaller than the dialog keeps it inside with 16 px margins.
    root->resize(300, 200);
    // The resize must be laid out before the geometry is read. The box then measures 300 - 32 =
    // 268 by 200 - 32 = 168.
    flush();
    EXPECT_EQ(dialog->frame()->geometry(), QRect(16, 16, 268, 168));
    const QImage small = grabRoot();
    EXPECT_EQ(small.size(), QSize(300, 200));
    EXPECT_TRUE(colorNear(small.pixelColor(150, 100), QColor(0x11, 0x22, 0x33)));
    // x = 8 is the middle of the 16 px left margin, so the barrier must still show there.
    EXPECT_TRUE(colorNear(small.pixelColor(8, 100), blendOver(QColor(Qt::white), defaultBarrierColor())));
}

TEST_F(DialogTest, DragOnTheTopBandMovesTheWindowAndATapClosesTheDialog)
{
    int drags = 0;
    QWidget *dragged = nullptr;
    // The handler counts calls and keeps the widget it was given, so the test can tell one drag
    // per gesture from one call per mouse event.
    UiGlobals::setWindowDragHandler([&](QWidget *w) {
        ++drags;
        dragged = w;
    });
    ModalDialogRoute *dialog = showAppDialog([] { return new QWidget; });
    QPointer<ModalDialogRoute> guard(dialog);
    flush();
    QWidget *band = dialog->dragBand();
    EXPECT_EQ(band->geometry(), QRect(0, 0, 800, 40));
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(300, 20));
    // The move is built by hand so that it reports the left button as held. It travels 40 px
    // across and 5 px down from the press at (300, 20), far enough to count as a drag and not as a
    // shaky tap.
    QMouseEvent move(QEvent::MouseMove, QPointF(340, 25), band->mapToGlobal(QPointF(340, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &move);
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(340, 25));
    flush();
    EXPECT_EQ(drags, 1);
    // Just the top-level windows are compared, because the handler may be given any widget inside
    // the window that is to move.
    EXPECT_EQ(dragged ? dragged->window() : nullptr, root->window());
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(guard->isClosed()) << "a drag leaves the dialog open";

    // The same band now gets a press and release without movement. That must close the dialog and
    // leave the drag count at 1, so the two gestures exclude each other.
    QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(300, 20));
    flush();
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
    EXPECT_EQ(drags, 1);
}

TEST_F(DialogTest, FocusMovesIntoTheDialogAfterItIsShown)
{
    QLineEdit *field = nullptr;
    // The builder creates the field, so the pointer is filled in when the dialog builds its
    // content. That is why it is checked for null before use.
    showAppDialog([&] {
        auto *content = new QWidget;
        field = new QLineEdit(content);
        return content;
    });
    advance(40);
    ASSERT_NE(field, nullptr);
    // The window's focusWidget() is asked instead of the field's hasFocus(), since hasFocus() also
    // needs the window to be active, which a test run cannot count on.
    EXPECT_EQ(field->window()->focusWidget(), field);
}

TEST_F(DialogTest, BarrierTapClosesAndResultReachesTheAwaiter)
{
    ModalDialogRoute *dialog = showAppDialog([] { return new QWidget; });
    QPointer<Route> guard(dialog);
    flush();
    // The default box is 440 wide, so in the 800 wide window it starts at x = 180 and x = 5 hits
    // the barrier. y = 300 is also well below the 40 px drag band.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 300));
    flush();
    EXPECT_TRUE(guard.isNull() || guard->isClosed());

    ModalDialogRoute *second = showAppDialog([] { return new QWidget; });
    QVariant result;
    // The route and the output pointer are parameters, not captures, because a coroutine copies
    // its parameters into its own frame, while captures live in the lambda object.
    auto waiter = [](QPointer<Route> route, QVariant *out) -> QCoro::Task<> {
        auto value = routeResult(route);
        *out = co_await value;
    };
    // A QCoro task starts running when it is called, so the waiter is already suspended on the
    // result before close() supplies it. The task is kept in a variable until the value has
    // arrived.
    auto running = waiter(QPointer<Route>(second), &result);
    second->close(QStringLiteral("chosen"));
    flush();
    EXPECT_EQ(result.toString(), QStringLiteral("chosen"));
}

TEST_F(DialogTest, ConfirmDialogRunsOnceWhileBusyAndClosesAfterSuccess)
{
    int runs = 0;
    bool release = false;
    // This confirm action stays pending until the test sets release. It checks the flag every 5 ms
    // through a timer, which lets the event loop run in between.
    auto onConfirm = [&]() -> QCoro::Task<void> {
        ++runs;
        while (!release) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await timer;
        }
    };
    ModalDialogRoute *route = showConfirmDialog(QStringLiteral("Delete event"), QStringLiteral("Are you sure?"), onConfirm);
    QPointer<Route> guard(route);
    flush();
    auto *dialog = route->findChild<ConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->okButton()->sizeHint(), QSize(288, 36));
    QTest::keyClick(root.get(), Qt::Key_Return);
    // There is no flush() before this check: the dialog must be busy as soon as the key press
    // returns, or a quick second press could start another run.
    EXPECT_TRUE(dialog->isBusy());
    // Both ways to confirm are tried while the first run is pending, the button and the Return
    // key, and neither may raise the count above 1.
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(root.get(), Qt::Key_Return);
    EXPECT_EQ(runs, 1) << "a second OK while busy does not start it again";
    release = true;
    // The action notices release at its next timer tick, so closing takes real time. The wait ends
    // as soon as the route is closed or gone, with a limit of 2000 ms.
    quorin::test::spinUntil([&] { return guard.isNull() || guard->isClosed(); }, std::chrono::milliseconds(2000));
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
}

TEST_F(DialogTest, FailedConfirmClearsBusyShowsTheFailureAndAllowsARetry)
{
    int runs = 0;
    // The first run fails and the second succeeds. The co_return makes this lambda a coroutine, so
    // the exception is stored in the task and reaches the dialog when it awaits, instead of
    // leaving the call itself.
    auto onConfirm = [&]() -> QCoro::Task<void> {
        ++runs;
        if (runs == 1)
            throw quorin::StateError(QStringLiteral("network down"));
        co_return;
    };
    ModalDialogRoute *route = showConfirmDialog(QStringLiteral("Send"), QStringLiteral("Send now?"), onConfirm);
    QPointer<Route> guard(route);
    flush();
    auto *dialog = route->findChild<ConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    // After a failure the dialog must stay open, drop its busy state and show the error's text. If
    // busy stayed set, the second click below would be ignored and runs would stay at 1.
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->failureText().contains(QStringLiteral("network down")));
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(guard->isClosed());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
}

TEST_F(DialogTest, CancelClosesWithoutRunningAndEscapeActsAsCancel)
{
    int runs = 0;
    auto onConfirm = [&]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    ModalDialogRoute *route = showConfirmDialog(QStringLiteral("T"), QStringLiteral("M"), onConfirm);
    QPointer<Route> guard(route);
    flush();
    // The key goes to the root, not to the dialog, so this also checks that keys are passed on to
    // the top route.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    flush();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
}

TEST_F(DialogTest, AppDialogButtonsCloseThenRunTheirCallback)
{
    AppDialog dialog = initDialogDefaults();
    dialog.width = 280;
    dialog.cornerRadius = 12;
    AppDialog::TextOptions text;
    text.text = QStringLiteral("Are you sure you want to proceed? Deleting your account will permanently remove all your "
                               "task data and account information from our system. This action is irreversible.");
    text.padding = QMarginsF(12, 12, 12, 12);
    dialog.addDialogText(text);
    QStringList calls;
    // Each callback adds its own word, so the list shows which one ran and how many times.
    dialog.addDialogActions(currentPrimaryColor(), 11, 11, [&] { calls << QStringLiteral("cancel"); },
                            [&] { calls << QStringLiteral("delete"); });
    Route *route = showDialogFromBuilder(dialog);
    QPointer<Route> guard(route);
    flush();
    EXPECT_TRUE(dialog.isShowing());
    TextLabel *body = nullptr;
    // The button captions are TextLabels too, so the body is picked by how its text starts.
    for (TextLabel *label : route->findChildren<TextLabel *>()) {
        if (label->text().startsWith(QStringLiteral("Are you sure")))
            body = label;
    }
    ASSERT_NE(body, nullptr);
    // The limit is 280 - 16 - 24 = 240, where 24 is the text's own left and right padding of 12
    // each.
    EXPECT_LE(body->width(), 280 - 16 - 24);
    EXPECT_GT(body->height(), 3 * 14) << "the text wraps onto several lines inside the 280 wide box";
    QList<QuorinButton *> buttons = route->findChildren<QuorinButton *>();
    ASSERT_EQ(buttons.size(), 2);
    QuorinButton *deleteButton = nullptr;
    // The button is found by its caption, so the test does not depend on the order in which
    // findChildren() returns the two.
    for (QuorinButton *b : buttons) {
        if (auto *label = b->findChild<TextLabel *>(); label && label->text() == QStringLiteral("Delete"))
            deleteButton = b;
    }
    ASSERT_NE(deleteButton, nullptr);
    QTest::mouseClick(deleteButton, Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    // Exactly one entry is expected: the cancel callback must not run as a side effect of closing.
    EXPECT_EQ(calls, QStringList{QStringLiteral("delete")});
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
    EXPECT_FALSE(dialog.isShowing());
}

TEST_F(DialogTest, TransparentBarrierStillClosesOnATap)
{
    AppDialog dialog = initDialogDefaults();
    dialog.width = 200;
    dialog.barrierColor = QColor(0, 0, 0, 0);
    Route *route = showDialogFromBuilder(dialog);
    QPointer<Route> guard(route);
    flush();
    const QImage image = grabRoot();
    // The page behind is white, so an unchanged white pixel shows that nothing was painted. The
    // tap below uses the same point, which proves that the barrier takes input even when it is
    // invisible.
    EXPECT_TRUE(colorNear(image.pixelColor(5, 300), QColor(Qt::white))) << "no barrier drawn";
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 300));
    flush();
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
}

TEST_F(DialogTest, DismissBarrierRouteClosesOnOutsideTapUnlessNotDismissible)
{
    DismissBarrier barrier;
    EXPECT_EQ(barrier.barrierLabel, QStringLiteral("Dismiss"));
    EXPECT_EQ(barrier.transitionMs, 150);
    DismissBarrierRoute *route = pushDismissBarrierRoute(barrier, [] { return new QWidget; });
    QPointer<Route> guard(route);
    flush();
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    // Closing and deleting are separate steps here. Right after the tap the route is closed and no
    // longer on top, but the object must live on for its 150 ms transition. The advance of 200
    // goes past that, and then the pointer must be null.
    ASSERT_FALSE(guard.isNull()) << "it fades out first";
    EXPECT_TRUE(guard->isClosed());
    EXPECT_NE(root->topRoute(), guard.data());
    advance(200);
    flush();
    EXPECT_TRUE(guard.isNull());
    // The same settings are reused with one field changed, so the differing outcome can come from
    // dismissible alone.
    barrier.dismissible = false;
    DismissBarrierRoute *fixed = pushDismissBarrierRoute(barrier, [] { return new QWidget; });
    QPointer<Route> fixedGuard(fixed);
    flush();
    QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    ASSERT_FALSE(fixedGuard.isNull());
    EXPECT_FALSE(fixedGuard->isClosed());
}

TEST_F(DialogTest, FirstRouteIsNeverPoppedAndPopUntilStopsAtIt)
{
    EXPECT_TRUE(isFirstRoute(firstRoute));
    EXPECT_FALSE(root->pop()) << "the first route is never popped";
    Route *second = root->pushPage(new QWidget);
    EXPECT_FALSE(isFirstRoute(second));
    // The predicate is false for the pushed page and true for the first route, so one route is
    // popped and one is left.
    root->popUntil([](Route *r) { return isFirstRoute(r); });
    flush();
    EXPECT_EQ(root->routes().size(), 1);
}

} // namespace
