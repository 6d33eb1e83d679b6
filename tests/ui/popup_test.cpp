/*
 * Checks how popups are placed, opened and closed. One table test feeds anchor points and sizes to
 * popupInsets() and compares the margins it returns. The PopupTest cases build an anchor, send
 * mouse and key events, call flush() so that queued work runs, and then look at the route, overlay
 * or option list that appeared. The tests fill in callbacks and settings before they call build().
 * Where a closed route may already be deleted, a QPointer holds it and both outcomes are accepted.
 */
#include "ui_fixture.h"

#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

TEST(PopupPlacement, InsetsTable)
{
    // The insets are the distances from the window's edges to the popup, in QMarginsF order: left,
    // top, right, bottom. For a popup that fits, left + 320 + right gives the window's width of
    // 800, and top + height + bottom gives its height of 600.
    struct Case {
        const char *name;
        QPointF anchor;
        double height;
        QSizeF anchorSize;
        PopupMenuLocation location;
        QMarginsF insets;
    };
    const QSizeF window(800, 600);
    // Flipping above the anchor gives 500 - 20 - 16 - 200 = 264, which leaves 600 - 264 - 200 =
    // 136 below. The right edge case would reach 700 + 320 = 1020, so it moves left until 12
    // remain: 800 - 320 - 12 = 468. A popup 900 high cannot fit and is held between 40 at the top
    // and 12 at the bottom. The last case would end at 550 + 100 = 650, so it slides up to 600 -
    // 100 - 12 = 488 instead of flipping.
    const Case cases[] = {
        {"fits below", {100, 100}, 200, {40, 20}, PopupMenuLocation::bottom, {100, 100, 380, 300}},
        {"flips above the anchor", {100, 500}, 200, {40, 20}, PopupMenuLocation::bottom, {100, 264, 380, 136}},
        {"right edge shifts left", {700, 100}, 100, {40, 20}, PopupMenuLocation::right, {468, 100, 12, 400}},
        {"left edge keeps the margin", {2, 100}, 100, {40, 20}, PopupMenuLocation::point, {12, 100, 468, 400}},
        {"taller than the window", {100, 100}, 900, {40, 20}, PopupMenuLocation::point, {100, 40, 380, 12}},
        {"non-bottom near the bottom moves up", {100, 550}, 100, {40, 20}, PopupMenuLocation::point, {100, 488, 380, 12}},
    };
    for (const Case &c : cases) {
        PopupPlacement p;
        p.anchor = c.anchor;
        p.window = window;
        p.width = 320;
        p.measuredHeight = c.height;
        p.anchorSize = c.anchorSize;
        p.location = c.location;
        EXPECT_EQ(popupInsets(p), c.insets) << c.name;
    }
}

class PopupTest : public UiTest {
protected:
    // The anchor is a child of page, which owns it. It is returned before build(), so callers can
    // still set content, options and callbacks. The expected popup positions below are worked out
    // from the geometry set here, 60 x 24 at (100, 100).
    PopupAnchor *makeAnchor(ContextMenuActionType trigger, PopupMenuLocation location = PopupMenuLocation::bottom)
    {
        auto *anchor = new PopupAnchor(new TextLabel(QStringLiteral("Menu"), [] { return bodyMediumTextStyle(); },
                                                     ThemeColor(&themeOutlineVariantColor)),
                                       location, QuorinButtonStyle{}, trigger, page);
        anchor->setGeometry(100, 100, 60, 24);
        anchor->show();
        return anchor;
    }
    // Returns a widget without a parent, so the popup that asks for it has to take it over. The
    // object name carries the height, such as content100.
    static QWidget *fixedContent(int height)
    {
        auto *w = new QWidget;
        w->setMinimumHeight(height);
        w->setObjectName(QStringLiteral("content") + QString::number(height));
        return w;
    }
};

TEST_F(PopupTest, TapOpensBelowTheAnchorWithCallbacksInOrder)
{
    PopupAnchor *anchor = makeAnchor(ContextMenuActionType::tap);
    QStringList calls;
    anchor->content = [] { return fixedContent(100); };
    anchor->onOpen = [&] { calls << QStringLiteral("open"); };
    anchor->onOpened = [&] { calls << QStringLiteral("opened"); };
    anchor->onClose = [&] { calls << QStringLiteral("close"); };
    anchor->build();
    QTest::mouseClick(anchor->button(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    ASSERT_NE(anchor->openRoute(), nullptr);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open"), QStringLiteral("opened")}));
    auto *overlay = anchor->openRoute()->findChild<PopupOverlay *>();
    ASSERT_NE(overlay, nullptr);
    // Flushes once more before the geometry is read, so that layout work still queued after
    // opening has run.
    flush();
    // The box hangs from the anchor's lower left corner, not from the click at (10, 10): y is the
    // anchor's top 100 plus its height 24 plus a gap of 8, so 132.
    EXPECT_EQ(overlay->boxGeometry().topLeft(), QPoint(100, 100 + 24 + 8));
    EXPECT_EQ(overlay->boxGeometry().width(), 320);
    // The box spans x from 100 to 419, so this click lands outside it and dismisses the popup. The
    // close callback must then have run exactly once.
    QTest::mouseClick(anchor->openRoute(), Qt::LeftButton, {}, QPoint(700, 550));
    flush();
    EXPECT_EQ(calls.last(), QStringLiteral("close"));
    EXPECT_EQ(calls.count(QStringLiteral("close")), 1);
}

TEST_F(PopupTest, PopupBoxHasThePopupColourInBothThemes)
{
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        PopupAnchor *anchor = makeAnchor(ContextMenuActionType::tap);
        anchor->content = [] { return fixedContent(100); };
        anchor->build();
        QTest::mouseClick(anchor->button(), Qt::LeftButton, {}, QPoint(10, 10));
        // Moves time on before the grab, because a box caught partway through an opening animation
        // would not show its final colour.
        advance(200);
        flush();
        auto *overlay = anchor->openRoute()->findChild<PopupOverlay *>();
        ASSERT_NE(overlay, nullptr);
        const QRect box = overlay->boxGeometry();
        // The box's coordinates are used directly as pixels of the root image. That works while
        // the overlay and the root share an origin and the image is not scaled.
        const QImage image = grabRoot();
        EXPECT_TRUE(colorNear(image.pixelColor(box.center()), popupFillColor())) << int(mode);
        EXPECT_TRUE(colorNear(image.pixelColor(box.left() + 40, box.top() + 20), popupFillColor())) << int(mode);
        // Closes the route and flushes before the anchor is deleted, so that work queued by the
        // closing does not meet a deleted anchor and the next theme starts without a popup.
        anchor->openRoute()->close();
        flush();
        delete anchor;
    }
}

TEST_F(PopupTest, SecondaryTriggerOpensOnRightClickAndLeftClickRunsOnTap)
{
    PopupAnchor *anchor = makeAnchor(ContextMenuActionType::secondaryTap, PopupMenuLocation::point);
    int taps = 0;
    anchor->onTap = [&] { ++taps; };
    anchor->content = [] { return fixedContent(50); };
    anchor->build();
    QTest::mouseClick(anchor->button(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(anchor->openRoute(), nullptr);
    QTest::mouseClick(anchor->button(), Qt::RightButton, {}, QPoint(10, 10));
    flush();
    ASSERT_NE(anchor->openRoute(), nullptr);
    auto *overlay = anchor->openRoute()->findChild<PopupOverlay *>();
    flush();
    // At the pointer plus 8 on both axes.
    EXPECT_EQ(overlay->boxGeometry().topLeft(), QPoint(100 + 10 + 8, 100 + 10 + 8));
}

TEST_F(PopupTest, LongPressTriggerOpensOnPointerDown)
{
    PopupAnchor *anchor = makeAnchor(ContextMenuActionType::longPress, PopupMenuLocation::point);
    anchor->content = [] { return fixedContent(50); };
    anchor->build();
    QTest::mousePress(anchor->button(), Qt::LeftButton, {}, QPoint(10, 10));
    // No flush() and no release come between the press and this check, so the route has to be open
    // as soon as the press has been handled.
    EXPECT_NE(anchor->openRoute(), nullptr) << "opens before the pointer is lifted";
    QTest::mouseRelease(anchor->button(), Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(PopupTest, DisabledAnchorNeverOpensAndMayPopTheRoute)
{
    auto *holder = new QWidget;
    Route *route = root->pushPage(holder);
    // Closing may delete the route at once or later. The guard turns null on deletion, so the last
    // check can accept either state without reading a dangling pointer.
    QPointer<Route> guard(route);
    auto *anchor = new PopupAnchor(new QWidget, PopupMenuLocation::bottom, QuorinButtonStyle{},
                                   ContextMenuActionType::tap, holder);
    anchor->setGeometry(10, 10, 40, 20);
    anchor->enabled = false;
    // With this set, a click on the disabled anchor closes the route that holds it instead of
    // opening a popup.
    anchor->popOnTapWhenDisabled = true;
    anchor->build();
    anchor->show();
    flush();
    EXPECT_EQ(anchor->button()->animationType(), QuorinButtonAnimationType::none);
    QTest::mouseClick(anchor->button(), Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    // Searches from root, because the anchor may have been deleted together with its route and can
    // no longer be asked for openRoute().
    EXPECT_TRUE(root->findChildren<DismissBarrierRoute *>().isEmpty());
    EXPECT_TRUE(guard.isNull() || guard->isClosed());
}

TEST_F(PopupTest, CommandMenuListsTheItemsAndRunsTheChosenAction)
{
    PopupAnchor *anchor = makeAnchor(ContextMenuActionType::tap);
    QStringList ran;
    QuorinButtonTooltip tip;
    QuorinButtonTooltipItem archive({characterKey(QLatin1Char('e'))}, QStringLiteral("Archive"));
    archive.menuLabel = QStringLiteral("Archive");
    archive.action = [&] {
        ran << QStringLiteral("archive");
        return true;
    };
    QuorinButtonTooltipItem trash({LogicalKey::control, LogicalKey::deleteKey}, QStringLiteral("Trash"));
    // Differs from the label "Trash" passed above, so the text check below passes only if the menu
    // shows menuLabel.
    trash.menuLabel = QStringLiteral("Move to trash");
    trash.action = [&] {
        ran << QStringLiteral("trash");
        return true;
    };
    // The list takes copies of both items, so their labels and actions must be set before this
    // line.
    tip.items = {archive, trash};
    tip.location = QuorinButtonTooltipLocation::none;
    anchor->options = tip;
    anchor->build();
    QTest::mouseClick(anchor->button(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    QPointer<DismissBarrierRoute> menu = anchor->openRoute();
    ASSERT_FALSE(menu.isNull());
    auto *list = menu->findChild<OptionList *>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->rows()[0]->sizeHint().height(), 36);
    QStringList texts;
    for (TextLabel *label : list->findChildren<TextLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Move to trash")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ctrl Delete")));
    // The item's shortcut works inside the open menu and leaves it open.
    QTest::keyClick(root.get(), Qt::Key_E);
    flush();
    EXPECT_EQ(ran, QStringList{QStringLiteral("archive")});
    ASSERT_FALSE(menu.isNull());
    EXPECT_FALSE(menu->isClosed());
    // Unlike the shortcut, a click on a row also closes the menu. The list and its rows sit inside
    // the menu, so they must not be used after the flush.
    QTest::mouseClick(list->rows()[1], Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("archive"), QStringLiteral("trash")}));
    EXPECT_TRUE(menu.isNull() || menu->isClosed());
}

class OptionListTest : public UiTest {};

TEST_F(OptionListTest, RowsSelectedDisabledAndEmpty)
{
    auto *holder = new QWidget;
    Route *route = root->pushPage(holder);
    QPointer<Route> guard(route);
    QVariant chosen;
    // The value 2 occurs twice, in rows 1 and 3. The current entry is matched by value and not by
    // position, so both rows count as selected.
    auto *list = new OptionList({1, 2, 3, 2}, [&](const QVariant &v) { chosen = v; }, holder);
    list->labelOf = [](const QVariant &v) { return QStringLiteral("Item %1").arg(v.toInt()); };
    list->current = 2;
    list->isEnabled = [](const QVariant &v) { return v.toInt() != 3; };
    list->build();
    list->setGeometry(0, 0, 200, list->sizeHint().height());
    list->show();
    // Four rows of 40 plus 12 of fixed space make 172. The empty list at the end still keeps the
    // 12.
    EXPECT_EQ(list->sizeHint().height(), 4 * 40 + 12);
    const auto rows = list->rows();
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_TRUE(rows[3]->isSelected()) << "equal values are both selected";
    EXPECT_TRUE(rows[2]->isInert());
    EXPECT_EQ(rows[2]->animationType(), QuorinButtonAnimationType::none);
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, QPoint(5, 5));
    // An invalid QVariant means that the callback has not run, so the click on the inert row for
    // value 3 must leave it that way.
    EXPECT_FALSE(chosen.isValid());
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    EXPECT_EQ(chosen.toInt(), 1);
    EXPECT_TRUE(guard.isNull() || guard->isClosed()) << "the route holding the list closes first";

    // Uses page as the parent, because the click above closed the route of holder and may have
    // deleted holder with it.
    auto *empty = new OptionList({}, [](const QVariant &) {}, page);
    empty->build();
    EXPECT_EQ(empty->sizeHint().height(), 12);
}

} // namespace
