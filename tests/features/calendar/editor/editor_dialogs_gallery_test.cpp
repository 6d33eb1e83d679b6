// Pictures of the three editor dialogs in both themes, written beside the controls'
// gallery for a person to look at.
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/ui/dialogs.h"

#include "tests/ui/ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>

using namespace quorin;
using namespace quorin::calendar_editor;
using namespace quorin::ui;

namespace {

// Opens each editor dialog in the light and the dark theme, saves a picture of it and checks
// roughly that something was drawn. For each picture the test sets the theme, lets its animation
// run out, opens the dialog, cuts it out of the root's picture and closes it again. The theme is
// set through a static function and would outlast the test, so TearDown puts light back while the
// fixture still stands.
class EditorDialogsGalleryTest : public ui::test::UiTest {
protected:
    void TearDown() override
    {
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(kThemeAnimationMs + 20);
        UiTest::TearDown();
    }
};

} // namespace

TEST_F(EditorDialogsGalleryTest, WritesPngsOfTheDialogs)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    // 31 October 2025 is the fifth Friday of its month, so it fits the monthly rule BYDAY=5FR
    // below.
    const QDateTime start(QDate(2025, 10, 31), QTime(9, 0));
    const struct {
        const char *name;
        // A function and not a ready dialog, since each one is opened anew for each theme.
        std::function<ModalDialogRoute *()> show;
    } dialogs[] = {
        {"custom_recurrence_weekly",
         [&] { return showCustomRecurrenceDialog(start, RecurrenceRule::fromString("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;COUNT=8"), {}); }},
        {"custom_recurrence_monthly",
         [&] { return showCustomRecurrenceDialog(start, RecurrenceRule::fromString("FREQ=MONTHLY;BYDAY=5FR;UNTIL=20261231"), {}); }},
        {"custom_reminder_all_day", [] { return showCustomReminderDialog(std::nullopt, true, {}); }},
        {"recurring_edit_task", [] { return showRecurringEditDialog(true, {}, {}); }},
    };
    int written = 0;
    for (const auto &dialog : dialogs) {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            UiGlobals::setThemeMode(mode);
            // Goes 20 ms past the theme animation, so the picture does not catch colours halfway
            // between the themes.
            advance(kThemeAnimationMs + 20);
            ModalDialogRoute *route = dialog.show();
            flush();
            // Rounds outwards to whole pixels, so no edge of the dialog is cut off.
            const QRect box = route->geometryNow().box.toAlignedRect();
            const QImage picture = grabRoot().copy(box);
            // Something is drawn on the dialog's fill: text and controls, not an empty frame.
            int differing = 0;
            // The reference colour is taken halfway across, 4 pixels above the lower edge, where
            // the bare fill is expected.
            const QColor fill = picture.pixelColor(box.width() / 2, box.height() - 4);
            for (int y = 0; y < picture.height(); y += 2)
                for (int x = 0; x < picture.width(); x += 2)
                    differing += picture.pixelColor(x, y) != fill;
            // Only every second pixel each way is looked at, so 200 samples stand for about 800
            // pixels.
            EXPECT_GT(differing, 200) << dialog.name;
            // The body shows the dialog's own fill: dark in the dark theme.
            if (mode == ThemeMode::dark)
                EXPECT_LT(fill.lightness(), 100) << dialog.name;
            const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
            written += picture.save(dir + QLatin1Char('/') + QLatin1String(dialog.name) + QLatin1Char('_') + theme
                                    + QStringLiteral(".png"));
            // Closed before the next one opens, so no picture shows two dialogs.
            route->close();
            flush();
        }
    }
    // Four dialogs in two themes; a save that fails adds 0 and shows here.
    EXPECT_EQ(written, 8);
}
