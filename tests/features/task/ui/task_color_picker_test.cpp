/*
 * Tests the colour picker both as a bare widget and inside the popup it is shown in. open() puts
 * an anchor on the fixture's page, shows the popup and records what comes back: chosen colours go
 * into picked, closings of the popup into closes. The tests then compare those records, the swatch
 * geometry and pixels grabbed from the picker. flush() stands between an action and its check.
 */
#include "app/features/task/ui/task_color_picker.h"

#include "app/core/task_colors.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "tests/features/task/ui/task_form_ui_fixture.h"

#include <QPointer>

namespace quorin::test {
namespace {

using task::TaskColorPicker;

// Googletest builds a new fixture object for each test, so picked starts empty and closes at 0
// without a reset.
class TaskColorPickerTest : public TaskUiTest {
protected:
    // Opens the picker below a small anchor and returns the picker shown in the popup.
    TaskColorPicker *open(const QColor &current)
    {
        anchor = new QWidget(page);
        anchor->setGeometry(100, 80, 60, 24);
        anchor->show();
        task::showTaskColorPicker(anchor, current, [this](const QColor &color) { picked.append(color); });
        flush();
        route = root->topRoute();
        // The picker is looked up under the topmost route. The result is null when no route is
        // open or it holds no picker, so callers assert it before use.
        auto *picker = route ? route->findChild<TaskColorPicker *>() : nullptr;
        if (route)
            QObject::connect(route, &ui::Route::closed, route, [this] { ++closes; });
        return picker;
    }

    QWidget *anchor = nullptr;
    // Becomes null by itself once the route is deleted, so it cannot dangle after the popup has
    // closed.
    QPointer<ui::Route> route;
    QList<QColor> picked;
    int closes = 0;
};

TEST_F(TaskColorPickerTest, MarksTheSwatchWithTheSameHexIgnoringAlpha)
{
    const struct {
        const char *name;
        QColor current;
        // Position in swatch order, or nullopt when no swatch has the colour.
        std::optional<int> marked;
    } cases[] = {
        {"red", QColor(0xF4, 0x43, 0x36), 0},
        {"brown, the last", QColor(0x79, 0x55, 0x48), 11},
        {"indigo at quarter alpha", QColor(0x3F, 0x51, 0xB5, 0x40), 8},
        {"one step off red", QColor(0xF4, 0x43, 0x37), std::nullopt},
        {"no colour", QColor(), std::nullopt},
    };
    for (const auto &c : cases) {
        TaskColorPicker picker(c.current, [](const QColor &) {});
        EXPECT_EQ(picker.markedIndex(), c.marked) << c.name;
        EXPECT_EQ(picker.swatches().size(), 12) << c.name;
    }
}

TEST_F(TaskColorPickerTest, OpensBelowTheAnchorWithFourSwatchesALineAndRingsTheCurrentOne)
{
    TaskColorPicker *picker = open(QColor(0xFF, 0x98, 0x00)); // orange, the third
    ASSERT_NE(picker, nullptr);
    auto *overlay = route->findChild<ui::PopupOverlay *>();
    ASSERT_NE(overlay, nullptr);
    flush();
    const QRect box = overlay->boxGeometry();
    EXPECT_EQ(box.width(), 180);
    // The anchor's height used as y is the first line below it, mapped to root coordinates for
    // comparison with the box.
    EXPECT_GE(box.top(), anchor->mapTo(root.get(), QPoint(0, anchor->height())).y());

    const auto &swatches = picker->swatches();
    for (int i = 0; i < swatches.size(); ++i) {
        EXPECT_EQ(swatches[i]->size(), QSize(32, 32)) << i;
        // Swatch i sits in column i % 4 and line i / 4, and a line is 32 px of swatch plus an 8 px
        // gap. Swatch 9 is therefore in column 1, 80 px below swatch 0.
        EXPECT_EQ(swatches[i]->x(), swatches[i % 4]->x()) << i;
        EXPECT_EQ(swatches[i]->y(), swatches[0]->y() + (i / 4) * 40) << i;
    }
    EXPECT_EQ(swatches[0]->pos(), QPoint(13, 12));
    // Twelve swatches make three lines with two gaps between them, plus 12 px above and below: 136
    // px.
    EXPECT_EQ(picker->height(), 12 + 3 * 32 + 2 * 8 + 12);

    const QImage image = grab(picker);
    const QRect marked = swatches[2]->geometry();
    const QRect plain = swatches[1]->geometry();
    const QColor primary = ui::currentPrimaryColor();
    // 1 px outside the edge lies on the ring of the marked swatch only.
    EXPECT_TRUE(colorNear(image.pixelColor(marked.center().x(), marked.top() - 2), primary));
    EXPECT_TRUE(colorNear(image.pixelColor(marked.left() - 2, marked.center().y()), primary));
    EXPECT_FALSE(colorNear(image.pixelColor(plain.center().x(), plain.top() - 2), primary, 20));
    EXPECT_TRUE(colorNear(image.pixelColor(plain.center()), taskColors()[1]));
}

TEST_F(TaskColorPickerTest, ATapHandsTheColourBackAndClosesThePopup)
{
    TaskColorPicker *picker = open(QColor(0xF4, 0x43, 0x36));
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->swatches()[5], Qt::LeftButton, {}, QPoint(16, 16));
    flush();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], taskColors()[5]);
    EXPECT_EQ(closes, 1);
}

TEST_F(TaskColorPickerTest, TappingTheCurrentColourStillCallsBackAndCloses)
{
    TaskColorPicker *picker = open(QColor(0x79, 0x55, 0x48));
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->markedIndex(), 11);
    QTest::mouseClick(picker->swatches()[11], Qt::LeftButton, {}, QPoint(16, 16));
    flush();
    // Comparing the whole list checks the number of calls together with the colour.
    EXPECT_EQ(picked, QList<QColor>{taskColors()[11]});
    EXPECT_EQ(closes, 1);
}

TEST_F(TaskColorPickerTest, FollowsTheZoomAndTheThemeWhileOpen)
{
    TaskColorPicker *picker = open(QColor(0xF4, 0x43, 0x36));
    ASSERT_NE(picker, nullptr);
    ui::UiMetrics::instance().setZoom(1.5);
    flush();
    for (ui::QuorinButton *swatch : picker->swatches()) {
        EXPECT_EQ(swatch->size(), QSize(48, 48));
        // The row wraps to the width it has: no swatch is cut off at the right.
        EXPECT_LE(swatch->geometry().right() + 18, picker->width());
    }
    EXPECT_GE(picker->height(), picker->swatches().last()->geometry().bottom() + 18);
    ui::UiMetrics::instance().setZoom(1.0);
    flush();
    // At zoom 1.0 the first swatch starts at x = 13, so x = 6 hits the popup's own fill. The zoom
    // is put back first for that reason, and the light fill is sampled before the switch to show
    // that the theme changes it.
    const QColor lightFill = grab(picker).pixelColor(6, picker->height() / 2);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    flush();
    const QImage dark = grab(picker);
    EXPECT_TRUE(colorNear(dark.pixelColor(6, picker->height() / 2), ui::themeScrimColor()));
    EXPECT_FALSE(colorNear(lightFill, ui::themeScrimColor()));
    const QRect marked = picker->swatches()[0]->geometry();
    EXPECT_TRUE(colorNear(dark.pixelColor(marked.center().x(), marked.top() - 2), ui::currentPrimaryColor()));
}

} // namespace
} // namespace quorin::test
