#include "app/ui/keyed_item_list_view.h"
#include "app/ui/pointer_gesture_listener.h"
#include "app/ui/quorin_button.h"
#include "ui_fixture.h"

#include <QPainter>
#include <QPointingDevice>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {

class PointerGestureTest : public UiTest {
protected:
    QPointingDevice *touchscreen()
    {
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }
};

// Real touches on the window: the listener feeds the second finger's drag to the rows
// and leaves the touches to the widgets (a one-finger tap still taps a row).
TEST_F(PointerGestureTest, ListenerTracksTheSecondFingerOverItsRowsAndLeavesTapsToThem)
{
    QStringList log;
    QList<QuorinButton *> rows;
    int taps = 0;
    auto *listener = new PointerGestureListener([&](const std::shared_ptr<PointerGestureCallbacks> &callbacks) {
        auto *list = new QWidget;
        auto *layout = new QVBoxLayout(list);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < 3; ++i) {
            QuorinButtonStyle style;
            style.height = 40;
            auto *row = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity);
            row->onTap = [&taps] { ++taps; };
            row->onDragEnter = [&log, i] { log << QStringLiteral("enter %1").arg(i + 1); };
            row->onDragLeave = [&log, i] { log << QStringLiteral("leave %1").arg(i + 1); };
            row->setGestureCallbacks(callbacks);
            layout->addWidget(row);
            rows << row;
        }
        return list;
    }, page);
    listener->setGeometry(0, 0, 200, 120);
    listener->show();
    flush();
    QWidget *w = root.get();
    const QPoint origin = listener->mapTo(w, QPoint(100, 0));
    const auto at = [&](int y) { return origin + QPoint(0, y); };

    // One finger: no drag notifications, and its tap reaches the row.
    QTest::touchEvent(w, touchscreen()).press(0, at(20));
    QTest::touchEvent(w, touchscreen()).move(0, at(60));
    QTest::touchEvent(w, touchscreen()).release(0, at(60));
    EXPECT_TRUE(log.isEmpty());
    QTest::touchEvent(w, touchscreen()).press(0, at(100));
    QTest::touchEvent(w, touchscreen()).release(0, at(100));
    EXPECT_EQ(taps, 1);

    // Two fingers: the one that came down last drags across rows 2 and 3, then back.
    QTest::touchEvent(w, touchscreen()).press(0, at(10));
    QTest::touchEvent(w, touchscreen()).stationary(0).press(1, at(20));
    QTest::touchEvent(w, touchscreen()).move(0, at(70)).stationary(1); // the first finger is ignored
    EXPECT_TRUE(log.isEmpty());
    for (int y : {30, 50, 70, 90, 110})
        QTest::touchEvent(w, touchscreen()).stationary(0).move(1, at(y));
    EXPECT_EQ(log, (QStringList{"enter 1", "enter 2", "enter 3"}));
    log.clear();
    for (int y : {100, 75})
        QTest::touchEvent(w, touchscreen()).stationary(0).move(1, at(y));
    // Row 2 is crossed again on the way back; row 3, turned back inside, is released.
    EXPECT_EQ(log, (QStringList{"enter 2", "leave 3"}));
    QTest::touchEvent(w, touchscreen()).release(0, at(70)).release(1, at(75));

    // Fingers that come down outside the list are not its pointers.
    log.clear();
    QTest::touchEvent(w, touchscreen()).press(0, at(200));
    QTest::touchEvent(w, touchscreen()).stationary(0).press(1, at(210));
    for (int y : {30, 60})
        QTest::touchEvent(w, touchscreen()).stationary(0).move(1, at(y));
    QTest::touchEvent(w, touchscreen()).release(0, at(200)).release(1, at(60));
    EXPECT_TRUE(log.isEmpty());
}

class KeyedListGestureTest : public PointerGestureTest {
protected:
    void SetUp() override
    {
        PointerGestureTest::SetUp();
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new KeyedItemListView;
        view->setBreakpoint(600);
        view->setTopGap(0);
        view->setRowExtent(40);
        QList<ListSection> items;
        for (int i = 0; i < 8; ++i) {
            ListSection s;
            s.key = QStringLiteral("k%1").arg(i);
            s.paintTile = [](QPainter &, const QRectF &, const ListTileState &) {};
            items << s;
        }
        view->setItems(items);
        callbacks = std::make_shared<PointerGestureCallbacks>();
        view->setGestureCallbacks(callbacks);
        layout->addWidget(view);
        flush();
    }
    QPoint rowCentre(int i) const { return QPoint(40, 40 * i + 20); }
    KeyedItemListView *view = nullptr;
    std::shared_ptr<PointerGestureCallbacks> callbacks;
};

// Pressing a row of the press group presses every row of the group, and only those;
// a row outside the group presses alone.
TEST_F(KeyedListGestureTest, PressingAGroupedRowPressesTheWholeGroup)
{
    view->pressGroup = [] { return QStringList{"k1", "k2", "k5"}; };
    QStringList pressedIds;
    callbacks->addPress([&](const QStringList &ids) { pressedIds = ids; });
    const auto progress = [&] {
        QList<double> out;
        for (int i = 0; i < 7; ++i)
            out << view->listArea()->pressProgressOf(QStringLiteral("k%1").arg(i));
        return out;
    };
    QTest::mousePress(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    advance(300);
    EXPECT_EQ(pressedIds, (QStringList{"k1", "k2", "k5"}));
    EXPECT_EQ(progress(), (QList<double>{0, 1, 1, 0, 0, 1, 0}));
    QTest::mouseRelease(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    advance(300);
    EXPECT_EQ(progress(), (QList<double>{0, 0, 0, 0, 0, 0, 0}));

    QTest::mousePress(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    advance(300);
    EXPECT_EQ(progress(), (QList<double>{0, 0, 0, 1, 0, 0, 0}));
    QTest::mouseRelease(view->listArea()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    advance(300);
}

// Painted rows follow the two-pointer drag by the button's rules.
TEST_F(KeyedListGestureTest, TwoPointerDragEntersAndLeavesPaintedRows)
{
    QStringList log;
    view->onRowDragEnter = [&](const QString &key) { log << QStringLiteral("enter ") + key; };
    view->onRowDragLeave = [&](const QString &key) { log << QStringLiteral("leave ") + key; };
    PointerGestureTracker tracker(*callbacks);
    const QPointF top = view->listArea()->viewport()->mapToGlobal(QPointF(100, 0));
    QPointF last = top + QPointF(0, 20);
    const auto moveTo = [&](double y) {
        const QPointF at = top + QPointF(0, y);
        tracker.pointerMove(2, at, at - last);
        last = at;
    };
    tracker.pointerDown(1);
    tracker.pointerDown(2);
    for (double y : {30.0, 50.0, 70.0, 90.0, 110.0})
        moveTo(y);
    EXPECT_EQ(log, (QStringList{"enter k0", "enter k1", "enter k2"}));
    log.clear();
    for (double y : {100.0, 75.0, 60.0, 45.0, 30.0})
        moveTo(y);
    // Within one move the rows left are told before the row entered.
    EXPECT_EQ(log, (QStringList{"leave k2", "enter k1", "leave k1", "enter k0"}));
}

} // namespace
} // namespace quorin::ui::test
