#include "app/ui/keyed_item_list_view.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/ui_metrics.h"
#include "ui_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <optional>

namespace quorin::ui::test {
namespace {

constexpr double kRow = 40;
constexpr double kGap = 12;

class KeyedListTest : public UiTest {
protected:
    // A view of `count` rows "k0".."kN" in the root page, `width` × 412 (viewport 400 + gap).
    KeyedItemListView *makeView(int count, int width = 700, int breakpoint = 600)
    {
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new KeyedItemListView;
        view->setBreakpoint(breakpoint);
        view->setMasterWidth(280);
        view->setRowExtent(kRow);
        view->setTopGap(kGap);
        QList<ListSection> items;
        for (int i = 0; i < count; ++i)
            items << section(QStringLiteral("k%1").arg(i));
        view->setItems(items);
        layout->addWidget(view);
        root->resize(width, 400);
        flush();
        return view;
    }
    ListSection section(const QString &key)
    {
        ListSection s;
        s.key = key;
        s.paintTile = [this, key](QPainter &p, const QRectF &r, const ListTileState &) {
            ++painted;
            p.drawText(r, Qt::AlignVCenter, key);
        };
        s.detailsBuilder = [key](bool) { return new QLabel(QStringLiteral("details of ") + key); };
        return s;
    }
    std::optional<QString> selectedKey() const
    {
        return view->selectedSection() ? std::optional(view->selectedSection()->key) : std::nullopt;
    }
    int scroll() const { return view->listArea()->verticalScrollBar()->value(); }
    int viewportHeight() const { return view->listArea()->viewport()->height(); }
    QPoint rowCentre(int index) const
    {
        return QPoint(40, int(kGap + index * kRow + kRow / 2) - scroll());
    }

    KeyedItemListView *view = nullptr;
    int painted = 0;
};

struct StepCase {
    const char *name;
    std::optional<int> start;
    bool next;
    std::optional<QString> returned;
    std::optional<QString> selectedAfter;
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyedListStepTest : public KeyedListTest, public ::testing::WithParamInterface<StepCase> {};

// selectNext/selectPrevious return the key they moved to (none only when nothing moved).
TEST_P(KeyedListStepTest, StepsTheSelectionAndReturnsTheNewKey)
{
    const StepCase &c = GetParam();
    makeView(5);
    if (c.start) {
        ASSERT_TRUE(view->openDetails(QStringLiteral("k%1").arg(*c.start)));
    }
    const std::optional<QString> got = c.next ? view->selectNext() : view->selectPrevious();
    EXPECT_EQ(got, c.returned);
    EXPECT_EQ(selectedKey(), c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, KeyedListStepTest,
    ::testing::Values(StepCase{"NextWithNothingSelectedOpensTheSecond", std::nullopt, true, "k1", "k1"},
                      StepCase{"NextFromTheMiddle", 2, true, "k3", "k3"},
                      StepCase{"NextOnTheLastStays", 4, true, std::nullopt, "k4"},
                      StepCase{"PreviousOnTheFirstStays", 0, false, std::nullopt, "k0"},
                      StepCase{"PreviousWithNothingSelected", std::nullopt, false, std::nullopt, std::nullopt},
                      StepCase{"PreviousFromTheLast", 4, false, "k3", "k3"}),
    [](const auto &info) { return std::string(info.param.name); });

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
    makeView(1000);
    const auto [first, last] = view->listArea()->visibleRange();
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(view->openDetails(QStringLiteral("k%1").arg(last)));
    ASSERT_EQ(view->selectNext(), QStringLiteral("k%1").arg(last + 1));
    EXPECT_EQ(scroll(), int(kGap + (last + 2) * kRow) - viewportHeight());
    EXPECT_EQ(view->listArea()->visibleRange().second, last + 1);

    view->listArea()->verticalScrollBar()->setValue(int(kGap + 500 * kRow));
    ASSERT_TRUE(view->openDetails(QStringLiteral("k500")));
    ASSERT_EQ(view->selectPrevious(), QStringLiteral("k499"));
    EXPECT_EQ(scroll(), int(kGap + 499 * kRow));
}

TEST_F(KeyedListTest, OpenWithScrollToItemAnimatesTheRowToNinetyFivePercentIn200Ms)
{
    makeView(1000);
    ASSERT_TRUE(view->openDetails(QStringLiteral("k600"), true));
    advance(100);
    const int midway = scroll();
    EXPECT_GT(midway, 0);
    advance(120);
    const double expected = kGap + 600 * kRow - 0.95 * (viewportHeight() - kRow);
    EXPECT_NEAR(scroll(), expected, 1);
    EXPECT_LT(midway, scroll());
    EXPECT_FALSE(view->listArea()->isScrollAnimating());
}

// 100,000 keyed rows: a frame paints only the rows in the viewport.
TEST_F(KeyedListTest, AHundredThousandRowsPaintOnlyTheVisibleOnes)
{
    makeView(100000);
    painted = 0;
    (void)view->listArea()->viewport()->grab();
    const auto [first, last] = view->listArea()->visibleRange();
    EXPECT_EQ(painted, last - first + 1);
    EXPECT_LE(painted, viewportHeight() / int(kRow) + 2);

    view->listArea()->verticalScrollBar()->setValue(view->listArea()->verticalScrollBar()->maximum());
    painted = 0;
    (void)view->listArea()->viewport()->grab();
    EXPECT_EQ(view->listArea()->visibleRange().second, 99999);
    EXPECT_LE(painted, viewportHeight() / int(kRow) + 2);
}

TEST_F(KeyedListTest, BothPanesFromExactlyTheBreakpointOnePaneBelowIt)
{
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
    auto *page = qobject_cast<QLabel *>(view->currentDetailsPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), QStringLiteral("details of k3"));
    KeyedItemListScope::of(page).closeDetails();
    flush();
    EXPECT_TRUE(view->masterPane()->isVisible());
    EXPECT_FALSE(view->detailsPane()->isVisible());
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
    view->onBeforeOpen = [&](const QString &key) { calls << QStringLiteral("before ") + key; };
    view->onOpened = [&](const QString &key) { calls << QStringLiteral("opened ") + key; };
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseClick(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(calls, (QStringList{"before k2", "opened k2"}));
    EXPECT_EQ(selectedKey(), QStringLiteral("k2"));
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
    view->setItems(fewer);
    EXPECT_EQ(selectedKey(), QStringLiteral("k2"));
    advance(16);
    EXPECT_EQ(selectedKey(), QStringLiteral("k3"));

    // Shorter than the index: the selection stays on the removed entry and the details
    // pane shows the empty details.
    view->setEmptyDetails([] { return new QLabel(QStringLiteral("No email selected.")); });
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
    QuorinButtonStyle style;
    style.selectedColor = ThemeColor(QColor(255, 0, 0));
    style.hoverColor = ThemeColor(QColor(0, 0, 255));
    style.backgroundColor = ThemeColor(QColor(0, 255, 0));
    view->setRowStyle(style);
    view->setMasterColor(ThemeColor(QColor(255, 255, 255)));
    ASSERT_TRUE(view->openDetails(QStringLiteral("k1")));
    QTest::mouseMove(view->listArea()->viewport(), rowCentre(3));
    flush();
    QImage image = view->listArea()->viewport()->grab().toImage();
    const auto at = [&](int row, int x) { return image.pixelColor(x, rowCentre(row).y()); };
    EXPECT_TRUE(colorNear(at(1, 200), QColor(255, 0, 0)));
    EXPECT_TRUE(colorNear(at(3, 200), QColor(0, 0, 255)));
    EXPECT_TRUE(colorNear(at(5, 200), QColor(0, 255, 0)));

    // Press row 5 and hold: after the press animation its left edge pulls in.
    QTest::mousePress(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(5));
    advance(300);
    image = view->listArea()->viewport()->grab().toImage();
    EXPECT_GT(view->listArea()->pressProgressOf(QStringLiteral("k5")), 0.99);
    EXPECT_TRUE(colorNear(at(5, 0), QColor(255, 255, 255)));
    EXPECT_TRUE(colorNear(at(4, 0), QColor(0, 255, 0)));
    QTest::mouseRelease(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(5));
    advance(300);
    EXPECT_EQ(view->listArea()->pressProgressOf(QStringLiteral("k5")), 0.0);
    EXPECT_EQ(selectedKey(), QStringLiteral("k5"));
}

TEST_F(KeyedListTest, ZoomScalesTheRowsLive)
{
    makeView(100);
    const auto before = view->listArea()->visibleRange();
    UiMetrics::instance().setZoom(2.0);
    flush();
    const auto after = view->listArea()->visibleRange();
    UiMetrics::instance().setZoom(1.0);
    EXPECT_LT(after.second - after.first, before.second - before.first);
    EXPECT_NEAR(after.second - after.first + 1, (before.second - before.first + 1) / 2.0, 1.5);
}

// Gallery PNGs in both themes; the panes follow a theme change live.
TEST_F(KeyedListTest, GalleryInBothThemes)
{
    makeView(40);
    view->setHeader(new QLabel(QStringLiteral("Inbox")));
    ASSERT_TRUE(view->openDetails(QStringLiteral("k2")));
    QTest::mouseMove(view->listArea()->viewport(), rowCentre(4));
    QDir().mkpath(QStringLiteral(QUORIN_GALLERY_DIR));
    QColor master[2];
    int n = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        flush();
        const QImage image = view->grab().toImage();
        master[n++] = image.pixelColor(2, view->listArea()->y() + 4);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(image.save(QStringLiteral(QUORIN_GALLERY_DIR "/keyed_item_list_") + theme + QStringLiteral(".png")));
    }
    UiGlobals::setThemeMode(ThemeMode::light);
    EXPECT_NE(master[0], master[1]);
}

} // namespace
} // namespace quorin::ui::test
