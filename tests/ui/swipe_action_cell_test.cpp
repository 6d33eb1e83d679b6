/*
 * Drives a SwipeActionCell with synthetic mouse events and checks how it opens, springs back,
 * closes and collapses after a delete. The fixture builds rows that count taps and actions that
 * store their completion handlers, so a test decides when an action finishes and with what answer.
 * A negative offset reveals the trailing actions, a positive one the leading actions. Animations
 * follow advance(), so a swipe needs an advance before the resting offset is checked.
 */
#include "ui_fixture.h"

#include "app/ui/quorin_button.h"
#include "app/ui/swipe_action_cell.h"
#include "app/ui/text_label.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

// rowTaps and completions are shared by the cells a test makes, so with two cells the count does
// not tell which row was tapped.
class SwipeCellTest : public UiTest {
protected:
    // A mail-like row: a button that counts its taps.
    SwipeActionCell *make(QList<SwipeAction> trailing, QList<SwipeAction> leading, QWidget *parent = nullptr)
    {
        QuorinButtonStyle style;
        style.backgroundColor = ThemeColor(&themeSurfaceColor);
        auto *row = new QuorinButton(style, QuorinButtonAnimationType::none);
        row->setChild(new TextLabel(QStringLiteral("Quarterly report"), [] { return bodyLargeTextStyle(); },
                                    ThemeColor(&themeOutlineVariantColor)));
        row->onTap = [this] { ++rowTaps; };
        // Without a parent the cell goes on the page at 0,0, so a second cell covers the first
        // until one is moved. Expected positions are worked out from the 400 px width.
        auto *cell = new SwipeActionCell(row, std::move(trailing), std::move(leading), ThemeColor(Qt::transparent),
                                         parent ? parent : page);
        cell->setGeometry(0, 0, 400, 60);
        cell->show();
        flush();
        return cell;
    }
    SwipeAction action(const QString &title, const QColor &color, std::optional<QString> subtitle = std::nullopt)
    {
        SwipeAction a;
        a.title = title;
        a.subtitle = subtitle;
        a.color = ThemeColor(color);
        // A tap just stores the handler. The cell gets its answer when the test calls it: false
        // closes, true deletes.
        a.onTap = [this](SwipeCompletionHandler done) { completions.push_back(std::move(done)); };
        return a;
    }
    // Presses the row at x = 300 of the cell and moves the pointer by `dx` in steps of
    // 10, then lets go. The row moves under the pointer, so each position is given in
    // the row's own coordinates at that moment.
    static void swipe(SwipeActionCell *cell, int dx, bool release = true)
    {
        QWidget *row = cell->child();
        const QPoint at(300, 30);
        QTest::mousePress(row, Qt::LeftButton, {}, row->mapFrom(cell, at));
        // The remainder is dropped: -40 gives four moves, to x = 290, 280, 270 and 260. Under 10
        // px there are no moves, so the loop never divides by zero.
        const int steps = std::abs(dx) / 10;
        for (int i = 1; i <= steps; ++i) {
            advance(16);
            QTest::mouseMove(row, row->mapFrom(cell, at + QPoint(dx * i / steps, 0)));
        }
        if (release)
            QTest::mouseRelease(row, Qt::LeftButton, {}, row->mapFrom(cell, at + QPoint(dx, 0)));
    }

    int rowTaps = 0;
    std::vector<SwipeCompletionHandler> completions;
};

TEST_F(SwipeCellTest, AClosedCellIsTheBareRow)
{
    auto *cell = make({action("Archive", Qt::darkGreen)}, {action("Read", Qt::blue)});
    QTest::mouseClick(cell->child(), Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(rowTaps, 1);
    EXPECT_EQ(cell->offset(), 0);
    EXPECT_TRUE(cell->actionButtons().isEmpty()) << "no panel while closed";
    EXPECT_EQ(cell->trailingWidth(), 100);
    cell->setActions({action("A", Qt::red), action("B", Qt::red), action("C", Qt::red)}, {});
    EXPECT_EQ(cell->trailingWidth(), 300) << "100 per action";
    EXPECT_EQ(cell->leadingWidth(), 0);
}

TEST_F(SwipeCellTest, ScrollingWithEveryCellClosedChangesNothing)
{
    auto *area = new QScrollArea(page);
    area->setGeometry(0, 0, 420, 120);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    QList<SwipeActionCell *> cells;
    for (int i = 0; i < 5; ++i) {
        // The layout overrides the geometry that make() sets. With a fixed height of 60, five rows
        // need at least 300 px, more than the 120 px area, so it can scroll.
        auto *cell = make({action("Archive", Qt::darkGreen)}, {}, list);
        cell->setFixedHeight(60);
        column->addWidget(cell);
        cells << cell;
    }
    area->setWidget(list);
    area->show();
    flush();
    area->verticalScrollBar()->setValue(80);
    advance(500);
    for (SwipeActionCell *cell : cells) {
        EXPECT_EQ(cell->offset(), 0);
        EXPECT_FALSE(cell->isClosing());
    }
    // An open cell closes when its list scrolls.
    swipe(cells[2], -80);
    // The 80 px drag passed half of the 100 px side, so the release carries the cell on to -100.
    advance(500);
    ASSERT_EQ(cells[2]->offset(), -100);
    area->verticalScrollBar()->setValue(20);
    advance(500);
    EXPECT_EQ(cells[2]->offset(), 0);
}

TEST_F(SwipeCellTest, ADragRevealsTheActionAndTheReleaseSettlesIt)
{
    auto *cell = make({action("Archive", Qt::darkGreen, QStringLiteral("Swipe to archive"))}, {action("Read", Qt::blue)});
    swipe(cell, -40, false);
    EXPECT_EQ(cell->offset(), -40);
    ASSERT_EQ(cell->actionButtons().size(), 1);
    EXPECT_EQ(cell->actionButtons()[0]->geometry().x(), 400 - 40) << "exactly the revealed strip shows";
    EXPECT_EQ(cell->child()->geometry().x(), -40);
    // Short of half the side: it springs back closed.
    QTest::mouseRelease(cell->child(), Qt::LeftButton, {}, cell->child()->mapFrom(cell, QPoint(260, 30)));
    EXPECT_EQ(rowTaps, 0) << "a press that became a drag is no tap";
    // The way back takes more than 200 ms and at most 450 ms. This first look finds the cell
    // between -40 and 0, the one after 250 ms more finds it at rest.
    advance(200);
    EXPECT_TRUE(cell->isClosing());
    EXPECT_LT(cell->offset(), 0);
    EXPECT_GT(cell->offset(), -40);
    advance(250);
    EXPECT_EQ(cell->offset(), 0);
    EXPECT_FALSE(cell->isClosing());
    EXPECT_TRUE(cell->actionButtons().isEmpty());

    // Past half: it opens fully and the row stops taking pointers.
    swipe(cell, -70);
    advance(450);
    EXPECT_EQ(cell->offset(), -100);
    // With the row transparent to the mouse, real pointer events reach the cell around it, which
    // can then treat a tap as a close.
    EXPECT_TRUE(cell->child()->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage image = cell->grab().toImage();
    EXPECT_TRUE(colorNear(image.pixelColor(395, 5), QColor(Qt::darkGreen))) << "the trailing panel shows";
    EXPECT_FALSE(colorNear(image.pixelColor(250, 5), QColor(Qt::darkGreen)));
    // The other way past zero reveals the leading side.
    swipe(cell, 180);
    // From -100, a drag of 180 px leads to 80, past half of the leading side, so it settles at
    // 100.
    advance(450);
    EXPECT_EQ(cell->offset(), 100);
    ASSERT_EQ(cell->actionButtons().size(), 1);
    // QRect::right() is x + width - 1, so a strip from 0 that is 100 wide ends at 99.
    EXPECT_EQ(cell->actionButtons()[0]->geometry().right(), 100 - 1);
}

TEST_F(SwipeCellTest, ATapOnAnOpenCellClosesIt)
{
    auto *cell = make({action("Archive", Qt::darkGreen)}, {});
    swipe(cell, -80);
    advance(450);
    ASSERT_EQ(cell->offset(), -100);
    // QTest sends the click to the widget it is given, without looking for the one under the
    // point, so the cell is named here.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(rowTaps, 0) << "the tap goes to the cell, not the row";
    EXPECT_TRUE(cell->isClosing());
    advance(420);
    EXPECT_EQ(cell->offset(), 0);
    QTest::mouseClick(cell->child(), Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(rowTaps, 1) << "closed again, taps reach the row";
}

TEST_F(SwipeCellTest, OneActionShowsTwoLinesAndSeveralSplitTheOpening)
{
    auto *single = make({action("Archive", Qt::darkGreen, QStringLiteral("and mark read"))}, {});
    swipe(single, -80);
    advance(450);
    ASSERT_EQ(single->actionButtons().size(), 1);
    EXPECT_EQ(single->actionButtons()[0]->child()->findChildren<TextLabel *>().size(), 2) << "title and subtitle";
    delete single;

    auto *multi = make({action("Delete", Qt::red, QStringLiteral("ignored")), action("Archive", Qt::darkGreen),
                        action("Snooze until tomorrow morning", Qt::darkYellow)},
                       {});
    swipe(multi, -300);
    advance(450);
    ASSERT_EQ(multi->offset(), -300);
    const QList<QuorinButton *> buttons = multi->actionButtons();
    ASSERT_EQ(buttons.size(), 3);
    // (i + 1)/n of the offset: strips of 100, action 0 outermost and on top.
    EXPECT_EQ(buttons[0]->geometry().x(), 400 - 100);
    EXPECT_EQ(buttons[1]->geometry().x(), 400 - 200);
    EXPECT_EQ(buttons[2]->geometry().x(), 400 - 300);
    EXPECT_EQ(multi->childAt(350, 30)->window(), multi->window());
    // childAt() returns the deepest child, which may lie inside the button, so a descendant counts
    // too. x = 350 is in the outermost strip, from 300 to 399.
    EXPECT_TRUE(buttons[0]->isAncestorOf(multi->childAt(350, 30)) || multi->childAt(350, 30) == buttons[0]);
    // Delete was given a subtitle, so a single label shows that several actions drop it.
    for (QuorinButton *button : buttons)
        EXPECT_EQ(button->child()->findChildren<TextLabel *>().size(), 1) << "only the title";
}

TEST_F(SwipeCellTest, ActionsCloseOrDeleteAndADeleteBlocksEveryCellUntilTheRowCollapsed)
{
    auto *other = make({action("Archive", Qt::darkGreen)}, {});
    other->move(0, 100);
    auto *cell = make({action("Archive", Qt::darkGreen)}, {});
    swipe(cell, -80);
    advance(450);
    QTest::mouseClick(cell->actionButtons()[0], Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_EQ(completions.size(), 1u);
    completions[0](false);
    advance(420);
    EXPECT_EQ(cell->offset(), 0) << "false closes";

    swipe(cell, -80);
    advance(450);
    QTest::mouseClick(cell->actionButtons()[0], Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_EQ(completions.size(), 2u);
    completions[1](true);
    EXPECT_FALSE(other->ignoresPointer()) << "bus events arrive after the sender's step";
    // The block reaches the other cells as events, so the event loop must run once before they
    // ignore the pointer.
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->ignoresPointer());
    EXPECT_TRUE(cell->ignoresPointer());
    QTest::mouseClick(other->child(), Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(rowTaps, 0) << "blocked while the row collapses";
    // The times add up: by 80 ms the button has grown from x = 300 to the left edge, at 280 ms the
    // height is partly gone, and at 530 ms it is 0.
    advance(80);
    EXPECT_LE(cell->actionButtons()[0]->geometry().x(), 0) << "the pressed action covers the row";
    EXPECT_EQ(cell->offset(), -100) << "held open while deleting";
    advance(200);
    EXPECT_GT(cell->heightFactor(), 0);
    EXPECT_LT(cell->heightFactor(), 1);
    advance(250);
    EXPECT_EQ(cell->heightFactor(), 0);
    EXPECT_EQ(cell->height(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(other->ignoresPointer()) << "the end of the collapse lifts the block";
    QTest::mouseClick(other->child(), Qt::LeftButton, {}, QPoint(50, 30));
    // The click made during the block was dropped, not kept for later, so the count is 1 and not
    // 2.
    EXPECT_EQ(rowTaps, 1);
}

TEST_F(SwipeCellTest, WritesGalleryPngs)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        advance(kThemeAnimationMs + 20);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto *single = make({action("Archive", QColor(0x4C, 0xAF, 0x50), QStringLiteral("Swipe left"))},
                            {action("Read / Unread", QColor(0x03, 0xA9, 0xF4))});
        auto *multi = make({action("Delete", QColor(0xF4, 0x43, 0x36)), action("Report spam", QColor(0xFF, 0x98, 0x00))}, {});
        multi->move(0, 70);
        // Both drags pass half of their side, 70 of 100 px and 150 of 200 px, so both cells end
        // fully open.
        swipe(single, -70);
        swipe(multi, -150);
        advance(450);
        auto *sheet = new QWidget(page);
        sheet->setGeometry(0, 0, 400, 130);
        // setParent() hides a widget and moves it to 0,0 of its new parent, so position and
        // visibility are set again below.
        single->setParent(sheet);
        multi->setParent(sheet);
        single->move(0, 0);
        multi->move(0, 70);
        sheet->setAutoFillBackground(true);
        sheet->setPalette(QPalette(schemeBackgroundColor()));
        sheet->show();
        single->show();
        multi->show();
        flush();
        // save() returns a bool that adds 1 on success, so one failed write leaves the total below
        // 2.
        written += sheet->grab().save(dir + QStringLiteral("/swipe_cell_") + theme + QStringLiteral(".png"));
        delete sheet;
    }
    UiGlobals::setThemeMode(ThemeMode::light);
    advance(kThemeAnimationMs + 20);
    EXPECT_EQ(written, 2);
}

} // namespace
