/*
 * Drives a keyed master/details list widget through real Qt events and checks the selection,
 * scroll offsets, geometry and painted pixels that result. A shared fixture builds the view inside
 * the test window, with sections whose painter counts its calls and whose details page is a label
 * naming the key, so the tests can tell what was drawn and what was opened. Tests change the view,
 * then flush or advance the clock, and only then read geometry or state that settles later. Most
 * expected positions are computed from one row height and one top gap, so those constants and the
 * fixture's setup must stay in step. Settings shared by the whole process, such as zoom and theme,
 * are put back by the test that changes them.
 */
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/refresh_indicators.h"
#include "app/ui/ui_metrics.h"
#include "ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

#include <stdexcept>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <optional>

namespace quorin::ui::test {
namespace {

// Row i of an unscrolled, unreversed list spans kGap + i * kRow to kGap + (i + 1) * kRow, so row 2
// covers 92 to 132. The scroll and hit positions below are built from this.
constexpr double kRow = 40;
constexpr double kGap = 12;

// The helpers below dereference `view`, so a test has to call makeView before using selectedKey,
// scroll, viewportHeight or rowCentre.
class KeyedListTest : public UiTest {
protected:
    // A view of `count` rows "k0".."kN" in the root page, `width` × 412 (viewport 400 + gap).
    KeyedItemListView *makeView(int count, int width = 700, int breakpoint = 600)
    {
        // Without margins the view is exactly as wide as the page, which the breakpoint and pane
        // width tests rely on to the pixel.
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new KeyedItemListView;
        // The default width of 700 lies above the default breakpoint of 600, so a test that passes
        // neither gets both panes.
        view->setBreakpoint(breakpoint);
        view->setMasterWidth(280);
        view->setRowExtent(kRow);
        view->setTopGap(kGap);
        QList<ListSection> items;
        for (int i = 0; i < count; ++i)
            items << section(QStringLiteral("k%1").arg(i));
        view->setItems(items);
        // The layout makes the page the view's parent, so the page deletes the view unless a test
        // deletes it first.
        layout->addWidget(view);
        root->resize(width, 400);
        // The resize and layout have to be processed before a test reads the viewport height or
        // the visible range.
        flush();
        return view;
    }
    // Makes one entry whose row text and details text both derive from the key. The painter
    // captures the fixture, so a section must not be painted after the fixture is gone; the key is
    // captured by value and needs no such care.
    ListSection section(const QString &key)
    {
        ListSection s;
        s.key = key;
        // One call stands for one painted row, which is what lets `painted` be compared with the
        // length of the visible range.
        s.paintTile = [this, key](QPainter &p, const QRectF &r, const ListTileState &) {
            ++painted;
            p.drawText(r, Qt::AlignVCenter, key);
        };
        // The bool argument is ignored, so the page is the same in wide and narrow layouts. The
        // label is created without a parent and handed to the caller.
        s.detailsBuilder = [key](bool) { return new QLabel(QStringLiteral("details of ") + key); };
        return s;
    }
    // Copies the key out of the selected section, and turns a null section into nullopt so that
    // "nothing selected" can be compared like a value.
    std::optional<QString> selectedKey() const
    {
        return view->selectedSection() ? std::optional(view->selectedSection()->key) : std::nullopt;
    }
    int scroll() const { return view->listArea()->verticalScrollBar()->value(); }
    int viewportHeight() const { return view->listArea()->viewport()->height(); }
    // Gives a point in viewport coordinates, so the scroll offset is taken off: row 2 is at y = 12
    // + 80 + 20 = 112 when unscrolled and at 72 after scrolling by 40. It assumes the first row is
    // at the top, so the reversed list test works out its own point.
    QPoint rowCentre(int index) const
    {
        return QPoint(40, int(kGap + index * kRow + kRow / 2) - scroll());
    }

    // Null until makeView runs, and owned by its parent widget rather than by the fixture.
    KeyedItemListView *view = nullptr;
    // Runs on through every repaint, so a test sets it to zero just before the paint it wants to
    // measure.
    int painted = 0;
};

// `returned` and `selectedAfter` are separate because they differ at the ends: a step that cannot
// move returns nothing while the selection stays. An empty `start` means that no entry is opened
// first.
struct StepCase {
    const char *name;
    std::optional<int> start;
    bool next;
    std::optional<QString> returned;
    std::optional<QString> selectedAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase. Failure output then shows the case's name instead of its raw bytes.
void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds the parameter to the shared fixture through WithParamInterface, so plain TEST_F tests and
// parameterised ones use the same helpers.
class KeyedListStepTest : public KeyedListTest, public ::testing::WithParamInterface<StepCase> {};

// selectNext/selectPrevious return the key they moved to (none only when nothing moved).
TEST_P(KeyedListStepTest, StepsTheSelectionAndReturnsTheNewKey)
{
    const StepCase &c = GetParam();
    makeView(5);
    if (c.start) {
        // An ASSERT rather than an EXPECT, since a step from a start that never opened would test
        // a different case.
        ASSERT_TRUE(view->openDetails(QStringLiteral("k%1").arg(*c.start)));
    }
    const std::optional<QString> got = c.next ? view->selectNext() : view->selectPrevious();
    EXPECT_EQ(got, c.returned);
    EXPECT_EQ(selectedKey(), c.selectedAfter);
}

// With five rows k4 is the last. With nothing selected, "next" acts as if the first entry were
// current and goes to k1, whereas "previous" has nowhere to go and leaves the selection empty. The
// names feed the lambda at the end, so they must be unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Ends, KeyedListStepTest,
    ::testing::Values(StepCase{"NextWithNothingSelectedOpensTheSecond", std::nullopt, true, "k1", "k1"},
                      StepCase{"NextFromTheMiddle", 2, true, "k3", "k3"},
                      StepCase{"NextOnTheLastStays", 4, true, std::nullopt, "k4"},
                      StepCase{"PreviousOnTheFirstStays", 0, false, std::nullopt, "k0"},
                      StepCase{"PreviousWithNothingSelected", std::nullopt, false, std::nullopt, std::nullopt},
                      StepCase{"PreviousFromTheLast", 4, false, "k3", "k3"}),
    [](const auto &info) { return std::string(info.param.name); });

// `keys` are pressed in order with no check in between, so only the selection after the last one
// counts.
struct KeyCase {
    const char *name;
    std::optional<int> start;
    QList<Qt::Key> keys;
    std::optional<QString> selectedAfter;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyedListKeysTest : public KeyedListTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyedListKeysTest, ArrowKeysMoveTheSelection)
{
    const KeyCase &c = GetParam();
    makeView(30);
    if (c.start) {
        ASSERT_TRUE(view->openDetails(QStringLiteral("k%1").arg(*c.start)));
    }
    view->listArea()->setFocus();
    for (Qt::Key key : c.keys)
        QTest::keyClick(view->listArea(), key);
    EXPECT_EQ(selectedKey(), c.selectedAfter);
}

// The list has 30 rows, so k29 is the last. "UpThenDown" goes 3, 2, 1, 2; "DownStopsAtTheEnd" goes
// 28, 29 and then stays through two more presses, which shows that surplus presses neither wrap
// around nor clear the selection.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeyedListKeysTest,
    ::testing::Values(KeyCase{"DownFromNothing", std::nullopt, {Qt::Key_Down}, "k1"},
                      KeyCase{"DownTwice", 3, {Qt::Key_Down, Qt::Key_Down}, "k5"},
                      KeyCase{"UpThenDown", 3, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}, "k2"},
                      KeyCase{"UpStopsAtTheTop", 1, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, "k0"},
                      KeyCase{"DownStopsAtTheEnd", 28, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "k29"}),
    [](const auto &info) { return std::string(info.param.name); });

// Stepping past the viewport's last row jumps so the row's bottom meets the viewport's
// bottom; stepping above the first, so its top meets the top.
TEST_F(KeyedListTest, SteppingOutOfViewRevealsTheRowAtTheEdgeItLeftBy)
{
    // A thousand rows make 12 + 40000 pixels of content, so neither reveal below is cut short by
    // the ends of the scroll range.
    makeView(1000);
    const auto [first, last] = view->listArea()->visibleRange();
    ASSERT_EQ(first, 0);
    // Starting on the last visible row makes the very next step leave the viewport.
    ASSERT_TRUE(view->openDetails(QStringLiteral("k%1").arg(last)));
    ASSERT_EQ(view->selectNext(), QStringLiteral("k%1").arg(last + 1));
    // The bottom of row last + 1 is at kGap + (last + 2) * kRow. With last = 9 and a 400-pixel
    // viewport, that is 452, so the list scrolls to 52.
    EXPECT_EQ(scroll(), int(kGap + (last + 2) * kRow) - viewportHeight());
    EXPECT_EQ(view->listArea()->visibleRange().second, last + 1);

    // Puts the top of k500 exactly at the viewport's top, 12 + 20000 = 20012, so that k499 lies
    // wholly above it. Stepping back then has to scroll by one row, to 19972.
    view->listArea()->verticalScrollBar()->setValue(int(kGap + 500 * kRow));
    ASSERT_TRUE(view->openDetails(QStringLiteral("k500")));
    ASSERT_EQ(view->selectPrevious(), QStringLiteral("k499"));
    EXPECT_EQ(scroll(), int(kGap + 499 * kRow));
}

// keyAfter/keyBefore name the neighbour and scroll it into view at the edge it lies beyond,
// leaving the selection alone; reaching the last entry, by them or by selectNext, asks for more.
TEST_F(KeyedListTest, NeighbourKeysRevealTheNeighbourWithoutSelectingIt)
{
    makeView(1000);
    int loads = 0;
    view->setOnLoadMore([&]() -> QCoro::Task<std::optional<bool>> {
        ++loads;
        // Returning true leaves the list open to further loads, which the second count at the end
        // of this test depends on. The coroutine finishes without suspending, so no load is left
        // pending between the steps.
        co_return true;
    });
    ASSERT_TRUE(view->openDetails(QStringLiteral("k3")));
    const auto [first, last] = view->listArea()->visibleRange();
    ASSERT_EQ(first, 0);

    struct Case {
        const char *name;
        bool after;
        QString key;
        std::optional<QString> neighbour;
    };
    // The expected neighbour is empty both at the ends and for a key that is not in the list, so a
    // caller cannot tell the two apart from the result. k4 and k2 are already in view, so finding
    // them must not scroll.
    const Case ends[] = {
        {"before the first", false, QStringLiteral("k0"), std::nullopt},
        {"after the last", true, QStringLiteral("k999"), std::nullopt},
        {"after an absent key", true, QStringLiteral("nope"), std::nullopt},
        {"before an absent key", false, QStringLiteral("nope"), std::nullopt},
        {"after, in view", true, QStringLiteral("k3"), QStringLiteral("k4")},
        {"before, in view", false, QStringLiteral("k3"), QStringLiteral("k2")},
    };
    for (const Case &c : ends) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.after ? view->keyAfter(c.key) : view->keyBefore(c.key), c.neighbour);
        EXPECT_EQ(scroll(), 0) << "nothing in view moves the list";
    }

    // Uses the same arithmetic as a selection step: the neighbour of the last visible row is
    // brought in at the bottom edge, even though k3 remains selected.
    EXPECT_EQ(view->keyAfter(QStringLiteral("k%1").arg(last)), QStringLiteral("k%1").arg(last + 1));
    EXPECT_EQ(scroll(), int(kGap + (last + 2) * kRow) - viewportHeight()) << "revealed at the bottom";
    view->listArea()->verticalScrollBar()->setValue(int(kGap + 500 * kRow));
    EXPECT_EQ(view->keyBefore(QStringLiteral("k500")), QStringLiteral("k499"));
    EXPECT_EQ(scroll(), int(kGap + 499 * kRow)) << "revealed at the top";
    EXPECT_EQ(selectedKey(), QStringLiteral("k3")) << "the selection stays";
    EXPECT_EQ(loads, 0);

    // The neighbour is the final entry here, so this lookup alone triggers a load although nothing
    // was selected. The flush gives the request a chance to run before it is counted.
    EXPECT_EQ(view->keyAfter(QStringLiteral("k998")), QStringLiteral("k999"));
    flush();
    EXPECT_EQ(loads, 1) << "the last entry asks for more";
    ASSERT_TRUE(view->openDetails(QStringLiteral("k997")));
    // Moves the list away from its end, where the previous lookup left it, so that the next two
    // steps show by themselves which one asks for more.
    view->listArea()->verticalScrollBar()->setValue(0);
    // k998 is revealed with its bottom at the viewport's bottom, which leaves the row of k999
    // still below; the list's end is not reached and the count holds.
    EXPECT_EQ(view->selectNext(), QStringLiteral("k998"));
    flush();
    EXPECT_EQ(loads, 1) << "not before the last";
    EXPECT_EQ(view->selectNext(), QStringLiteral("k999"));
    flush();
    EXPECT_EQ(loads, 2);
}

TEST_F(KeyedListTest, OpenWithScrollToItemAnimatesTheRowToNinetyFivePercentIn200Ms)
{
    makeView(1000);
    // The second argument asks for the animated scroll.
    ASSERT_TRUE(view->openDetails(QStringLiteral("k600"), true));
    // At 100 ms the 200 ms animation is half over, so the offset must have left zero without
    // having arrived; the further 120 ms brings the total to 220 and past its end.
    advance(100);
    const int midway = scroll();
    EXPECT_GT(midway, 0);
    advance(120);
    // The row's top is placed at 95% of the free height, that is the viewport less one row. With a
    // 400-pixel viewport this is 24012 - 0.95 * 360 = 23670. One pixel of tolerance covers
    // rounding to the integer scroll value.
    const double expected = kGap + 600 * kRow - 0.95 * (viewportHeight() - kRow);
    EXPECT_NEAR(scroll(), expected, 1);
    EXPECT_LT(midway, scroll());
    EXPECT_FALSE(view->listArea()->isScrollAnimating());
}

// 100,000 keyed rows: a frame paints only the rows in the viewport.
TEST_F(KeyedListTest, AHundredThousandRowsPaintOnlyTheVisibleOnes)
{
    makeView(100000);
    // Building and showing the view may already have painted rows, so the count starts afresh
    // before the grab forces one paint.
    painted = 0;
    (void)view->listArea()->viewport()->grab();
    const auto [first, last] = view->listArea()->visibleRange();
    EXPECT_EQ(painted, last - first + 1);
    // The two extra rows allow for one cut off at the top and one at the bottom: 400 / 40 + 2 =
    // 12. This limit is worked out independently of visibleRange, so a range that is too long
    // would fail as well.
    EXPECT_LE(painted, viewportHeight() / int(kRow) + 2);

    // The far end is checked too, since an offset of about four million pixels would expose a cost
    // or an error that grows with the row index.
    view->listArea()->verticalScrollBar()->setValue(view->listArea()->verticalScrollBar()->maximum());
    painted = 0;
    (void)view->listArea()->viewport()->grab();
    EXPECT_EQ(view->listArea()->visibleRange().second, 99999);
    EXPECT_LE(painted, viewportHeight() / int(kRow) + 2);
}

TEST_F(KeyedListTest, BothPanesFromExactlyTheBreakpointOnePaneBelowIt)
{
    // Width and breakpoint are both 600, which fixes the comparison as inclusive; the resize to
    // 599 below is the nearest width on the other side.
    makeView(10, 600, 600);
    ASSERT_EQ(view->width(), 600);
    EXPECT_TRUE(view->isWide());
    EXPECT_TRUE(view->masterPane()->isVisible());
    EXPECT_TRUE(view->detailsPane()->isVisible());
    EXPECT_EQ(view->masterPane()->width(), 280);

    root->resize(599, 400);
    flush();
    EXPECT_FALSE(view->isWide());
    EXPECT_TRUE(view->masterPane()->isVisible());
    EXPECT_FALSE(view->detailsPane()->isVisible());
    // Narrow: opening replaces the list with the page, closing brings the list back.
    ASSERT_TRUE(view->openDetails(QStringLiteral("k3")));
    flush();
    EXPECT_FALSE(view->masterPane()->isVisible());
    ASSERT_TRUE(view->detailsPane()->isVisible());
    // This local hides the fixture's `page`; from here on the name means the details page built
    // for k3.
    auto *page = qobject_cast<QLabel *>(view->currentDetailsPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), QStringLiteral("details of k3"));
    // Closes from inside the page, through the scope found from the page's own widget, as a back
    // button there would do. The page pointer is not used again afterwards.
    KeyedItemListScope::of(page).closeDetails();
    flush();
    EXPECT_TRUE(view->masterPane()->isVisible());
    EXPECT_FALSE(view->detailsPane()->isVisible());
    // Closing clears the selection as well as switching panes; otherwise k3 would still count as
    // open.
    EXPECT_FALSE(view->selectedSection());
}

// The pane with a pixel width keeps it within its bounds (a minimum above the maximum
// wins); without one the panes share the width.
TEST_F(KeyedListTest, PaneWidthsFollowTheirBounds)
{
    struct Case {
        const char *name;
        std::optional<double> master, details, minimum, maximum;
        int masterWidth, detailsWidth;
    };
    // The view is 700 wide and the divider takes 2, leaving 698 for the panes. A master of 280
    // leaves 418; 200 is raised to 240 and leaves 458; with bounds 360 and 200 the width becomes
    // 360 and leaves 338; with no fixed width each pane gets 349.
    const Case cases[] = {
        {"master as given", 280, std::nullopt, 240, 440, 280, 418},
        {"master clamped up", 200, std::nullopt, 240, 440, 240, 458},
        {"minimum above maximum", 300, std::nullopt, 360, 200, 360, 338},
        {"details as given", std::nullopt, 300, 240, 360, 398, 300},
        {"details clamped down", std::nullopt, 500, 240, 360, 338, 360},
        {"shared", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 349, 349},
    };
    makeView(10, 700, 600);
    for (const Case &c : cases) {
        // All the widths and bounds are set in each round, including the empty ones, because the
        // view is reused and a value from the previous case would otherwise carry over.
        view->setMasterWidth(c.master);
        view->setDetailsWidth(c.details);
        view->setPaneBounds(c.minimum, c.maximum);
        flush();
        EXPECT_EQ(view->masterPane()->width(), c.masterWidth) << c.name;
        EXPECT_EQ(view->detailsPane()->width(), c.detailsWidth) << c.name;
    }
}

TEST_F(KeyedListTest, TappingARowOpensItOnceAndTheSelectedRowAgainDoesNothing)
{
    makeView(10);
    QStringList calls;
    // Both callbacks write to one list, so the comparison checks their order as well as how often
    // they ran.
    view->onBeforeOpen = [&](const QString &key) { calls << QStringLiteral("before ") + key; };
    view->onOpened = [&](const QString &key) { calls << QStringLiteral("opened ") + key; };
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(calls, (QStringList{"before k2", "opened k2"}));
    EXPECT_EQ(selectedKey(), QStringLiteral("k2"));
    // An unknown key is refused with false and must leave the current selection as it was.
    EXPECT_FALSE(view->openDetails(QStringLiteral("missing")));
    EXPECT_EQ(selectedKey(), QStringLiteral("k2"));
}

TEST_F(KeyedListTest, RemovedSelectionReopensTheEntryAtItsIndexAfterTheFrame)
{
    makeView(5);
    view->setReselectByIndex(true);
    ASSERT_TRUE(view->openDetails(QStringLiteral("k2")));
    QList<ListSection> fewer;
    for (const char *key : {"k0", "k1", "k3", "k4"})
        fewer << section(QString::fromLatin1(key));
    // k2 was at index 2, and in the new list index 2 holds k3. Right after this call the removed
    // key is still reported, because the reselection waits for the next frame.
    view->setItems(fewer);
    EXPECT_EQ(selectedKey(), QStringLiteral("k2"));
    advance(16);
    EXPECT_EQ(selectedKey(), QStringLiteral("k3"));

    // Shorter than the index: the selection stays on the removed entry and the details
    // pane shows the empty details.
    view->setEmptyDetails([] { return new QLabel(QStringLiteral("No email selected.")); });
    // k4 is at index 3 now, while the list set next has only index 0, so there is no entry to
    // reselect.
    ASSERT_TRUE(view->openDetails(QStringLiteral("k4")));
    view->setItems({section(QStringLiteral("k0"))});
    advance(16);
    EXPECT_EQ(selectedKey(), QStringLiteral("k4"));
    auto *empty = qobject_cast<QLabel *>(view->currentDetailsPage());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No email selected."));
}

// Rows are painted by the button's row painter: the selected row (wide) carries the
// selected fill, a hovered row the hover tint, and a pressed row shrinks.
TEST_F(KeyedListTest, RowsPaintSelectedHoverAndPressWithTheButtonLook)
{
    makeView(10);
    // Three pure colours, one for each state, let a single pixel tell which fill a row was painted
    // with.
    QuorinButtonStyle style;
    style.selectedColor = ThemeColor(QColor(255, 0, 0));
    style.hoverColor = ThemeColor(QColor(0, 0, 255));
    style.backgroundColor = ThemeColor(QColor(0, 255, 0));
    view->setRowStyle(style);
    // White stands for the pane behind the rows, so that a row which has shrunk away from its edge
    // can be recognised by it.
    view->setMasterColor(ThemeColor(QColor(255, 255, 255)));
    ASSERT_TRUE(view->openDetails(QStringLiteral("k1")));
    // Straight to the viewport: the window system drops a move to where the cursor already
    // is, and an earlier test may have left it there.
    QWidget *viewport = view->listArea()->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(rowCentre(3)), QPointF(viewport->mapToGlobal(rowCentre(3))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    flush();
    QImage image = view->listArea()->viewport()->grab().toImage();
    // Reads one pixel on a row's middle line. `image` is captured by reference, so after the
    // second grab the same lambda reads the new picture. An x of 200 is well clear of the short
    // key text at the left.
    const auto at = [&](int row, int x) { return image.pixelColor(x, rowCentre(row).y()); };
    EXPECT_TRUE(colorNear(at(1, 200), QColor(255, 0, 0)));
    EXPECT_TRUE(colorNear(at(3, 200), QColor(0, 0, 255)));
    EXPECT_TRUE(colorNear(at(5, 200), QColor(0, 255, 0)));

    // Press row 5 and hold: after the press animation its left edge pulls in.
    QTest::mousePress(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(5));
    // The button stays down while time passes, so the press animation can run to its end and the
    // shrunken row can be grabbed.
    advance(300);
    image = view->listArea()->viewport()->grab().toImage();
    EXPECT_GT(view->listArea()->pressProgressOf(QStringLiteral("k5")), 0.99);
    EXPECT_TRUE(colorNear(at(5, 0), QColor(255, 255, 255)));
    // The row above is the control: its edge is still filled, so the white pixel in row 5 comes
    // from the press and not from a general inset.
    EXPECT_TRUE(colorNear(at(4, 0), QColor(0, 255, 0)));
    QTest::mouseRelease(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(5));
    advance(300);
    EXPECT_EQ(view->listArea()->pressProgressOf(QStringLiteral("k5")), 0.0);
    // The selection moves to k5 because press and release on the same row make a click.
    EXPECT_EQ(selectedKey(), QStringLiteral("k5"));
}

TEST_F(KeyedListTest, ZoomScalesTheRowsLive)
{
    makeView(100);
    const auto before = view->listArea()->visibleRange();
    UiMetrics::instance().setZoom(2.0);
    flush();
    const auto after = view->listArea()->visibleRange();
    // The metrics object is shared by the whole process, so the zoom is put back as soon as the
    // range is read and before anything is checked.
    UiMetrics::instance().setZoom(1.0);
    EXPECT_LT(after.second - after.first, before.second - before.first);
    // At double size about half as many rows fit. Rows cut off at the edges make the count
    // inexact, hence the tolerance: ten rows before allow four to six after.
    EXPECT_NEAR(after.second - after.first + 1, (before.second - before.first + 1) / 2.0, 1.5);
}

// Created on first use and kept for the rest of the run, so the separate touch events of a test
// come from the same device and their point ids refer to the same fingers.
QPointingDevice *touchscreen()
{
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

// Sends a wheel event straight to the viewport. Qt counts 120 units to a notch, and a negative y
// scrolls towards the end, so a positive `notches` raises the scroll value.
void wheel(QWidget *viewport, int notches)
{
    const QPointF at(40, 100);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Two fingers on the master pane (as in a pinch) hold the list: neither a drag nor the
// wheel scrolls it; with one lifted, a drag and the wheel scroll again. The count of
// pointers never goes below zero.
TEST_F(KeyedListTest, TwoPointersDownHoldTheListAndOneLiftedLetsItScroll)
{
    makeView(1000);
    // Touches go to the top-level widget in its own coordinates, so Qt decides which widget lies
    // under a finger. That is why the start points are mapped from the viewport to the window.
    QWidget *w = root.get();
    QWidget *viewport = view->listArea()->viewport();
    const QPoint a = viewport->mapTo(w, QPoint(40, 300));
    const QPoint b = viewport->mapTo(w, QPoint(120, 300));

    // The temporary that touchEvent returns sends its points when it is destroyed, so each
    // statement here is one touch event holding the fingers it names.
    QTest::touchEvent(w, touchscreen()).press(0, a);
    QTest::touchEvent(w, touchscreen()).move(0, a - QPoint(0, 80));
    EXPECT_EQ(scroll(), 80) << "one finger drags the list";

    // The first finger is listed as stationary so that the event describes both fingers as being
    // down.
    QTest::touchEvent(w, touchscreen()).stationary(0).press(1, b);
    EXPECT_EQ(view->scrollState().pointerCount, 2);
    EXPECT_TRUE(view->scrollState().isScrollLocked());
    // Both fingers move far enough to scroll and the wheel turns three notches as well, so the
    // unchanged 80 shows that both ways of scrolling are held.
    QTest::touchEvent(w, touchscreen()).move(0, a - QPoint(0, 200)).move(1, b - QPoint(0, 120));
    wheel(viewport, 3);
    EXPECT_EQ(scroll(), 80) << "held while two are down";

    QTest::touchEvent(w, touchscreen()).stationary(0).release(1, b - QPoint(0, 120));
    EXPECT_EQ(view->scrollState().pointerCount, 1);
    // The finger goes from 200 to 260 above its start, which adds 60 to the 80 from before and
    // gives 140. The 120 pixels it travelled while the list was held are not made up for.
    QTest::touchEvent(w, touchscreen()).move(0, a - QPoint(0, 260));
    EXPECT_EQ(scroll(), 140);
    wheel(viewport, 1);
    EXPECT_GT(scroll(), 140);
    QTest::touchEvent(w, touchscreen()).release(0, a - QPoint(0, 260));
    EXPECT_EQ(view->scrollState().pointerCount, 0);

    // A finger that came down elsewhere neither counts nor drags the list.
    const int before = scroll();
    const QPoint outside = view->detailsPane()->mapTo(w, QPoint(20, 100));
    // A fresh id marks a new finger. It starts in the details pane, so its press, move and release
    // must all leave the count at zero.
    QTest::touchEvent(w, touchscreen()).press(2, outside);
    QTest::touchEvent(w, touchscreen()).move(2, outside - QPoint(0, 50));
    QTest::touchEvent(w, touchscreen()).release(2, outside - QPoint(0, 50));
    EXPECT_EQ(view->scrollState().pointerCount, 0);
    EXPECT_EQ(scroll(), before);

    // The lock can be switched off.
    view->scrollState().scrollLockEnabled = false;
    QTest::touchEvent(w, touchscreen()).press(0, a);
    QTest::touchEvent(w, touchscreen()).stationary(0).press(1, b);
    // The same two-finger hold as before, but now the wheel gets through.
    wheel(viewport, 1);
    EXPECT_GT(scroll(), before);
    // Both fingers are lifted so that no touch stays open on the shared device for later tests.
    QTest::touchEvent(w, touchscreen()).release(0, a).release(1, b);
}

// Files dropped from the desktop on the master pane reach onDrop; other drags and a
// disabled target are refused. A drop target stands alone until an entry is selected.
TEST_F(KeyedListTest, TheMasterPaneTakesDroppedFilesAndStandsAloneUntilASelection)
{
    makeView(20, 900);
    // One inner list per drop, so a file delivered twice would show as well as a wrong one.
    QList<QList<QUrl>> dropped;
    view->onDrop = [&dropped](const QList<QUrl> &files) { dropped << files; };
    view->setMasterIsDropTarget(true);
    flush();
    EXPECT_FALSE(view->detailsPane()->isVisible());
    // With nothing selected the details pane is hidden and the master ignores its set width of
    // 280, filling the 900-pixel view until an entry is opened.
    EXPECT_EQ(view->masterPane()->width(), view->width());

    ASSERT_TRUE(view->openDetails(QStringLiteral("k1")));
    flush();
    EXPECT_TRUE(view->detailsPane()->isVisible());
    EXPECT_EQ(view->masterPane()->width(), 280);
    view->closeDetails();
    flush();
    EXPECT_FALSE(view->detailsPane()->isVisible());

    struct Case {
        const char *name;
        QList<QUrl> urls;
        QString text;
        bool enabled;
        bool accepted;
        QList<QUrl> delivered;
    };
    const QUrl report = QUrl::fromLocalFile(QStringLiteral("/home/ada/Quarterly report.pdf"));
    const QUrl photo = QUrl::fromLocalFile(QStringLiteral("/home/ada/team.jpg"));
    // A drag is accepted when at least one of its URLs is a local file, and only the local ones
    // are delivered: the web link is left out and the photo still arrives. Text alone carries no
    // file and is refused.
    const Case cases[] = {
        {"two files", {report, photo}, {}, true, true, {report, photo}},
        {"a web link among them", {QUrl(QStringLiteral("https://example.com/a.pdf")), photo}, {}, true, true, {photo}},
        {"plain text", {}, QStringLiteral("hello"), true, false, {}},
        {"target switched off", {report}, {}, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropped.clear();
        view->setDropEnabled(c.enabled);
        // The drag events keep only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (!c.text.isEmpty())
            data.setText(c.text);
        const QPoint at(50, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->masterPane(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // The drop is sent even after a refused enter. A real drag would not get that far, so this
        // shows that the drop handler also checks the data and the enabled flag for itself.
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->masterPane(), &drop);
        if (c.delivered.isEmpty())
            EXPECT_TRUE(dropped.isEmpty());
        else
            EXPECT_EQ(dropped, QList<QList<QUrl>>{c.delivered});
    }
}

// Labels of the master pane and of a details page can be selected; a selection begun in
// one pane ends the other's, and a press on the list ends both.
TEST_F(KeyedListTest, TextSelectionInOnePaneClearsTheOther)
{
    makeView(20, 900);
    auto *header = new QLabel(QStringLiteral("Inbox of Ada Lovelace"));
    view->setHeader(header);
    view->setSelectableMaster(true);
    view->setSelectableDetails(true);
    ASSERT_TRUE(view->openDetails(QStringLiteral("k3")));
    flush();
    // findChild looks only below a widget and never returns the widget itself, so a page that is a
    // bare label, as here, needs the cast that follows.
    auto *details = view->currentDetailsPage()->findChild<QLabel *>();
    if (!details)
        details = qobject_cast<QLabel *>(view->currentDetailsPage());
    ASSERT_TRUE(details);
    EXPECT_TRUE(header->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The two panes differ on purpose: labels in the master leave a context menu request to their
    // parent, while those in the details page keep their own menu.
    EXPECT_EQ(header->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(details->contextMenuPolicy(), Qt::DefaultContextMenu);

    // Drag across the details text, then begin a selection in the header.
    QTest::mousePress(details, Qt::LeftButton, {}, QPoint(2, details->height() / 2));
    // Goes from two pixels inside the left edge to two inside the right, so the drag crosses the
    // text and the check below can require a selection.
    QTest::mouseMove(details, QPoint(details->width() - 2, details->height() / 2));
    QTest::mouseRelease(details, Qt::LeftButton, {}, QPoint(details->width() - 2, details->height() / 2));
    ASSERT_TRUE(details->hasSelectedText());
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(2, header->height() / 2));
    QTest::mouseMove(header, QPoint(header->width() / 2, header->height() / 2));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(header->width() / 2, header->height() / 2));
    flush();
    EXPECT_TRUE(header->hasSelectedText());
    EXPECT_FALSE(details->hasSelectedText());

    // k3 is already open, so this click opens nothing and does not replace the details page. It is
    // the press that ends both selections, and `details` still points to a live label.
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    EXPECT_FALSE(header->hasSelectedText());
    EXPECT_FALSE(details->hasSelectedText());
}

// A reversed list grows from the bottom: a short list sits at the bottom with its first
// entry lowest; a long one opens scrolled to its first entry, loads more at the top, and
// stepping reveals entries along the list.
TEST_F(KeyedListTest, AReversedListGrowsFromTheBottom)
{
    makeView(3, 900);
    view->setReverse(true);
    flush();
    const int height = viewportHeight();
    // Measured from the bottom: in a 400-pixel viewport k0 starts at 400 - 12 - 40 = 348 and k2,
    // two rows higher, at 268.
    EXPECT_EQ(view->listArea()->displayTop(0), height - kGap - kRow);
    EXPECT_EQ(view->listArea()->displayTop(2), height - kGap - 3 * kRow);
    // Ten pixels above the gap at the bottom, y = 378 in that viewport, which falls inside k0 at
    // 348 to 388.
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, QPoint(40, height - int(kGap) - 10));
    EXPECT_EQ(selectedKey(), QStringLiteral("k0"));

    QList<ListSection> items;
    for (int i = 0; i < 1000; ++i)
        items << section(QStringLiteral("k%1").arg(i));
    int loads = 0;
    view->setOnLoadMore([&loads]() -> QCoro::Task<std::optional<bool>> {
        ++loads;
        co_return true;
    });
    view->setItems(items);
    // Reverse is switched off and on again with the long list in place, so the check covers
    // entering the mode with more rows than fit, where the list must start at its first entry.
    view->setReverse(false);
    view->setReverse(true);
    flush();
    // In reverse the first entry is at the bottom, so the list's beginning corresponds to the
    // largest scroll value and its end to zero.
    EXPECT_EQ(scroll(), view->listArea()->verticalScrollBar()->maximum());
    EXPECT_EQ(view->listArea()->visibleRange().first, 0);

    ASSERT_TRUE(view->openDetails(QStringLiteral("k0")));
    // The second number of the range is still the highest index, but in reverse that row is at the
    // top of the viewport. The next step therefore leaves by the top edge.
    const int last = view->listArea()->visibleRange().second;
    ASSERT_TRUE(view->openDetails(QStringLiteral("k%1").arg(last)));
    ASSERT_EQ(view->selectNext(), QStringLiteral("k%1").arg(last + 1));
    // The new entry's far edge (its top on screen) meets the viewport's top.
    EXPECT_EQ(scroll(), int(view->listArea()->displayTop(last + 1)));
    EXPECT_EQ(view->listArea()->visibleRange().second, last + 1);

    // More rows keep the view where it was from the bottom.
    const int fromBottom = view->listArea()->verticalScrollBar()->maximum() - scroll();
    items << section(QStringLiteral("k1000"));
    // The new row is added above what is shown and makes the content 40 pixels taller. The scroll
    // value has to grow by the same 40, or the rows in view would appear to slip.
    view->setItems(items);
    EXPECT_EQ(view->listArea()->verticalScrollBar()->maximum() - scroll(), fromBottom);

    EXPECT_EQ(loads, 0);
    view->listArea()->verticalScrollBar()->setValue(0);
    flush();
    EXPECT_EQ(loads, 1) << "the list's end is at the top";
}

// The view paints its rows again whenever one of its triggers notifies, and lets go of
// the triggers when it goes.
TEST_F(KeyedListTest, RebuildTriggersRepaintTheRowsWhileTheViewLives)
{
    // Both notifiers are locals that outlive the view, because the view is deleted further down in
    // this test. Their listener counts can therefore still be read after it is gone.
    ValueNotifier<int> unread(0);
    ValueNotifier<QString> filter;
    // A value that `unread` never takes, so the first check proves that the row was painted and
    // read the notifier.
    int shownUnread = -1;
    makeView(5);
    QList<ListSection> items = view->items();
    // Replaces the painter of the first row only. It reads the notifier while painting, so the
    // number changes only if the row is really drawn again, and it does not add to `painted`.
    items[0].paintTile = [&](QPainter &p, const QRectF &r, const ListTileState &) {
        shownUnread = unread.value();
        p.drawText(r, Qt::AlignVCenter, QString::number(shownUnread));
    };
    items[0].extent = 0;
    view->setItems(items);
    view->addRebuildTrigger(unread);
    view->addRebuildTrigger(filter);
    flush();
    EXPECT_EQ(shownUnread, 0);
    EXPECT_EQ(unread.listenerCount(), 1);

    unread.setValue(7);
    flush();
    EXPECT_EQ(shownUnread, 7);
    // Counts the four rows that kept the fixture's painter. The filter is not read by a row, so
    // the repaint has to come from its notification alone.
    painted = 0;
    filter.setValue(QStringLiteral("from:ada"));
    flush();
    EXPECT_GT(painted, 0);

    delete view;
    // Cleared because the fixture's helpers would otherwise follow a dangling pointer.
    view = nullptr;
    EXPECT_EQ(unread.listenerCount(), 0);
    EXPECT_EQ(filter.listenerCount(), 0);
    // Notifies once more after the view's death; a listener left behind would now be called on a
    // deleted object.
    unread.setValue(8);
}

// With load-more the footer stays at the end of the rows; reaching the end loads once at
// a time, and the footer shows the outcome: waiting again, no more data, or a failure
// for its completion time.
TEST_F(KeyedListTest, TheLoadMoreFooterSitsAtTheListsEndAndShowsTheOutcome)
{
    // `after` is the footer's state once the load has ended and `settled` its state after the
    // completion time has passed. They differ only for a failure, which is shown for a while and
    // then gives way to idle.
    struct Case {
        const char *name;
        std::optional<bool> result;
        bool fails;
        LoadMoreFooter::State after;
        LoadMoreFooter::State settled;
    };
    const Case cases[] = {
        {"loaded", true, false, LoadMoreFooter::State::idle, LoadMoreFooter::State::idle},
        {"no more", false, false, LoadMoreFooter::State::noMore, LoadMoreFooter::State::noMore},
        {"no answer", std::nullopt, false, LoadMoreFooter::State::noMore, LoadMoreFooter::State::noMore},
        {"failed", true, true, LoadMoreFooter::State::failed, LoadMoreFooter::State::idle},
    };
    makeView(50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Started by hand further down, so a load stays pending for as long as the test needs it
        // to. The loader refers to this timer and to the counter below, both local to the round,
        // so no load may be left running when the round ends.
        QTimer answer;
        answer.setSingleShot(true);
        int loads = 0;
        // Installing a loader also starts the footer afresh: the round after "no more" expects
        // loading again although the entries are the same.
        view->setOnLoadMore([&]() -> QCoro::Task<std::optional<bool>> {
            ++loads;
            co_await qCoro(&answer, &QTimer::timeout);
            // The exception leaves through the awaited task, so the failure reaches the list the
            // way an asynchronous error in a real loader would.
            if (c.fails)
                throw std::runtime_error("offline");
            co_return c.result;
        });
        flush();
        LoadMoreFooter *footer = view->listArea()->loadMoreFooter();
        ASSERT_TRUE(footer);
        QScrollBar *bar = view->listArea()->verticalScrollBar();
        // At offset zero the footer's position in the viewport equals its position in the content:
        // 12 + 50 * 40 = 2012, right below the last row. The footer's height counts towards the
        // scroll range too.
        bar->setValue(0);
        EXPECT_EQ(footer->y(), int(kGap + 50 * kRow));
        EXPECT_EQ(footer->height(), int(LoadMoreFooter::kHeight));
        EXPECT_EQ(bar->maximum(), int(kGap + 50 * kRow + LoadMoreFooter::kHeight) - viewportHeight());

        bar->setValue(bar->maximum());
        EXPECT_EQ(footer->y() + footer->height(), viewportHeight()) << "the footer ends the list";
        EXPECT_EQ(footer->state(), LoadMoreFooter::State::loading);
        // Leaves the end by one pixel and comes back while the first load is still waiting, which
        // must not start a second one.
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        EXPECT_EQ(loads, 1) << "one load at a time";

        // A timeout of zero fires once the event loop runs, which happens inside the wait below.
        answer.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return footer->state() != LoadMoreFooter::State::loading; }, 2000));
        EXPECT_EQ(footer->state(), c.after);
        advance(LoadMoreFooter::kCompletionMs + 10);
        EXPECT_EQ(footer->state(), c.settled);

        // After "no more" the end asks again only once the entries change.
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        // Coming back to the end loads a second time after a success or a failure, but after false
        // or no answer the count stays at 1.
        EXPECT_EQ(loads, c.after == LoadMoreFooter::State::noMore ? 1 : 2);
        // Finishes the second load, where there is one, before the locals it uses go out of scope.
        // Without one the footer is not loading and the wait returns at once.
        answer.start(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return footer->state() != LoadMoreFooter::State::loading; }, 2000));
    }
    // An empty loader switches the feature off and takes the footer away.
    view->setOnLoadMore({});
    flush();
    EXPECT_EQ(view->listArea()->loadMoreFooter(), nullptr);
}

// The header bar holds its leading elements, the header and its trailing elements in a
// 47-pixel row, with a 1-pixel line under it only when asked; the panes are parted by a
// 2-pixel divider in its colour.
TEST_F(KeyedListTest, TheHeaderBarAndTheDividersTakeTheirElementsAndColours)
{
    makeView(10);
    auto *leading = new QWidget;
    leading->setFixedSize(30, 20);
    auto *title = new QLabel(QStringLiteral("Inbox"));
    auto *trailing = new QWidget;
    trailing->setFixedSize(40, 20);
    // The three widgets have no parent yet; setting the header moves them into the bar, as the
    // parent check below confirms.
    view->setHeader(title, {leading}, {trailing});
    view->setMasterColor(ThemeColor(QColor(255, 255, 255)));
    flush();
    QWidget *bar = view->headerBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 47);
    EXPECT_EQ(bar->width(), 280);
    for (QWidget *element : {leading, static_cast<QWidget *>(title), trailing})
        ASSERT_EQ(element->parentWidget(), bar);
    EXPECT_EQ(leading->mapTo(bar, QPoint()).x(), 0);
    EXPECT_EQ(title->mapTo(bar, QPoint()).x(), 30);
    // The leading 30 and trailing 40 come off the pane's 280, so the title is 210 wide and the
    // trailing element starts at 30 + 210 = 240.
    EXPECT_EQ(title->width(), 280 - 30 - 40) << "the header takes the remaining width";
    EXPECT_EQ(trailing->mapTo(bar, QPoint()).x(), 240);
    EXPECT_EQ(view->headerDivider(), nullptr);
    EXPECT_EQ(view->listArea()->mapTo(view->masterPane(), QPoint()).y(), 47);

    view->setShowHeaderDivider(true);
    view->setHeaderDividerColor(ThemeColor(QColor(200, 0, 0)));
    view->setPaneDividerColor(ThemeColor(QColor(0, 0, 200)));
    flush();
    ASSERT_TRUE(view->headerDivider());
    // The line adds its one pixel to the 47 of the bar, so the list starts at 48.
    EXPECT_EQ(view->listArea()->mapTo(view->masterPane(), QPoint()).y(), 48);
    const QImage image = view->grab().toImage();
    // Pixel row 47 is the line itself; rows 46 and 48 are read next to show that it is neither
    // thicker nor shifted.
    EXPECT_TRUE(colorNear(image.pixelColor(100, 47), QColor(200, 0, 0))) << "the line under the header";
    EXPECT_TRUE(colorNear(image.pixelColor(100, 46), QColor(255, 255, 255)));
    EXPECT_TRUE(colorNear(image.pixelColor(100, 48), QColor(255, 255, 255)));
    // The master covers columns 0 to 279, so the divider is at 280 and 281, and column 282 already
    // belongs to the details pane.
    for (int x : {280, 281})
        EXPECT_TRUE(colorNear(image.pixelColor(x, 200), QColor(0, 0, 200))) << "divider column " << x;
    EXPECT_FALSE(colorNear(image.pixelColor(282, 200), QColor(0, 0, 200)));

    // Without header, leading and trailing elements there is no bar and no line.
    view->setHeader(nullptr);
    flush();
    EXPECT_EQ(view->headerBar(), nullptr);
    // The divider setting is still on here, but the line goes with the bar it belongs to, and the
    // list moves back up to 0.
    EXPECT_EQ(view->headerDivider(), nullptr);
    EXPECT_EQ(view->listArea()->mapTo(view->masterPane(), QPoint()).y(), 0);
}

// A wrapper shows the list inside what it returns; the list keeps working in it.
TEST_F(KeyedListTest, AMasterWrapperShowsTheListInsideItsOwnElement)
{
    makeView(10);
    QWidget *wrapped = nullptr;
    // Takes the list widget and returns the widget to show in its place. The list is put into the
    // new widget's layout, which makes that widget its parent.
    view->setMasterWrapper([&](QWidget *list) {
        wrapped = new QWidget;
        auto *column = new QVBoxLayout(wrapped);
        // The 10-pixel top margin gives the wrapper a visible effect, so the list's offset proves
        // that its layout is in use.
        column->setContentsMargins(0, 10, 0, 0);
        column->addWidget(list);
        return wrapped;
    });
    flush();
    ASSERT_TRUE(wrapped);
    EXPECT_TRUE(wrapped->isVisible());
    EXPECT_EQ(view->listArea()->parentWidget(), wrapped);
    EXPECT_EQ(view->listArea()->mapTo(view->masterPane(), QPoint()).y(), 10);
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(selectedKey(), QStringLiteral("k1"));

    // A wrapper that returns nothing shows the list as it is.
    view->setMasterWrapper([](QWidget *) { return nullptr; });
    flush();
    // The list has to outlive its former wrapper and go back to the pane. `wrapped` is not used
    // after the change, since the wrapper may be gone.
    EXPECT_EQ(view->listArea()->parentWidget(), view->masterPane());
    EXPECT_TRUE(view->listArea()->isVisible());
    EXPECT_EQ(view->listArea()->mapTo(view->masterPane(), QPoint()).y(), 0);
}

// The initial entry opens after the first frame, not while the view is built; an index
// past the items opens nothing.
TEST_F(KeyedListTest, TheInitialEntryOpensAfterTheFirstFrame)
{
    // Of the five entries, index 3 opens k3, while index 12 lies past the end and must open
    // nothing and report nothing.
    for (const auto &[index, opened] : {std::pair{3, std::optional<QString>(QStringLiteral("k3"))},
                                        std::pair{12, std::optional<QString>()}}) {
        // Built by hand instead of through makeView, which flushes and would let the first frame
        // pass before the unopened state could be checked.
        auto *fresh = new KeyedItemListView(page);
        fresh->setBreakpoint(600);
        QList<ListSection> items;
        for (int i = 0; i < 5; ++i)
            items << section(QStringLiteral("k%1").arg(i));
        fresh->setItems(items);
        fresh->setInitialIndex(index);
        QStringList calls;
        fresh->onOpened = [&](const QString &key) { calls << key; };
        // No layout manages this view, so its size is set directly; 700 is above the breakpoint,
        // so both panes show.
        fresh->setGeometry(0, 0, 700, 400);
        fresh->show();
        EXPECT_EQ(fresh->selectedSection(), nullptr) << "nothing opens before the frame";
        advance(16);
        flush();
        EXPECT_EQ(fresh->selectedSection() ? std::optional(fresh->selectedSection()->key) : std::nullopt, opened);
        EXPECT_EQ(calls.size(), opened ? 1 : 0);
        // Shown again later, it opens nothing again.
        fresh->closeDetails();
        fresh->hide();
        // Showing the view again gives it another frame, and the initial index must count as used
        // up by then.
        fresh->show();
        advance(16);
        EXPECT_EQ(fresh->selectedSection(), nullptr);
        // Deleted inside the loop because onOpened refers to `calls`, which ends with this round.
        delete fresh;
    }
}

// Dragging the divider reports the pane with a pixel width.
TEST_F(KeyedListTest, DraggingTheDividerReportsThePaneWithAPixelWidth)
{
    makeView(10);
    ASSERT_TRUE(view->openDetails(QStringLiteral("k1")));
    flush();
    QList<double> reported;
    view->onPaneResized = [&](double width) { reported << width; };
    // QSplitter's handle 0 is always hidden; handle 1 is the one between the first and second
    // pane.
    QSplitterHandle *handle = view->splitter()->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Sent straight to the handle with the left button held, so the drag does not depend on where
    // the real cursor is.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)), QPointF(handle->mapToGlobal(start + QPoint(40, 0))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(40, 0));
    flush();
    ASSERT_FALSE(reported.isEmpty());
    // Dragging by 40 from the width of 280 gives 320; the tolerance covers rounding of the
    // handle's position. A drag may report more than once, so only the last value counts, and it
    // must equal the width the pane really has.
    EXPECT_NEAR(reported.last(), 320, 2);
    EXPECT_DOUBLE_EQ(reported.last(), view->masterPane()->width());
}

// Gallery PNGs in both themes; the panes follow a theme change live.
TEST_F(KeyedListTest, GalleryInBothThemes)
{
    makeView(40);
    view->setHeader(new QLabel(QStringLiteral("Inbox")));
    ASSERT_TRUE(view->openDetails(QStringLiteral("k2")));
    QTest::mouseMove(view->listArea()->viewport(), rowCentre(4));
    // QImage::save does not create directories, so the target has to exist first.
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    QColor master[2];
    int n = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        flush();
        const QImage image = view->grab().toImage();
        // Four pixels below the list's top is inside the 12-pixel gap above the first row, so the
        // sample is the pane's own colour and not that of a row.
        master[n++] = image.pixelColor(2, view->listArea()->y() + 4);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(image.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/keyed_item_list_") + theme + QStringLiteral(".png")));
    }
    // The theme is global, so it is set back to light for the tests that run after this one.
    UiGlobals::setThemeMode(ThemeMode::light);
    EXPECT_NE(master[0], master[1]);
}

} // namespace
} // namespace quorin::ui::test
