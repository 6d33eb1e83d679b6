// Pictures of the event popup and the delete confirmation in both themes at zoom 1 and
// 1.5, for a person to look at, with checks that each shows its texts on its own fill.
#include "app/features/calendar/editor/event/delete_event_dialog.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/ui/dialogs.h"
#include "app/features/calendar/editor/event/event_popup_entry.h"
#include "app/ui/app_fonts.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "tests/features/calendar/editor/event/popup_program.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::event_popup;
using namespace std::chrono_literals;

namespace {

// How many sampled pixels differ from the fill at the picture's lower middle.
int drawnPixels(const QImage &picture, const QColor &fill)
{
    // Samples every second pixel of every second row, so a 400 by 300 picture gives 200 * 150 =
    // 30000 samples, and each differing sample adds 1 through the bool. A picture of one flat
    // colour counts 0.
    int differing = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            differing += picture.pixelColor(x, y) != fill;
    return differing;
}

} // namespace

// One program and one event serve all four rounds of zoom and theme. Each round has to close its
// popup and then its dialog, or they would show up in the pictures that follow.
TEST(EventPopupGallery, WritesPicturesOfThePopupAndTheDeleteConfirmation)
{
    ASSERT_GT(ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR")), 0);
    ui::setAssetsDir(quorin::test::buildPath("QUORIN_ASSETS_DIR"));
    const QDateTime start(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    // The event fills many of the popup's parts at once: place, description, link, weekly rule,
    // two reminders and three guests with different answers. The start, 16 December 2026, is a
    // Wednesday, so it agrees with BYDAY=WE.
    test::PopupProgram program(QJsonArray{test::popupEventJson(
        "sync", "Design review with the platform team", start, 60,
        QJsonObject{{"location", "Room 4, second floor"},
                    {"description", "Walk through the new calendar popup.\nBring the open questions."},
                    {"hangoutLink", "https://meet.example.com/abc-defg-hij"},
                    {"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY;BYDAY=WE"}},
                    {"reminders", QJsonObject{{"useDefault", false},
                                              {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}},
                                                                       QJsonObject{{"method", "popup"}, {"minutes", 60}}}}}},
                    {"attendees", QJsonArray{QJsonObject{{"email", test::kPopupAccount}, {"responseStatus", "accepted"},
                                                         {"organizer", true}, {"self", true}},
                                             QJsonObject{{"email", "grace@example.com"}, {"responseStatus", "tentative"}},
                                             QJsonObject{{"email", "alan@example.com"}, {"responseStatus", "needsAction"}}}}})});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    const std::optional<EventEntity> event = program.shownEvent("sync");
    ASSERT_TRUE(event);
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    // Counts successful saves, since QImage::save returns a bool that adds 0 or 1.
    int written = 0;
    for (double zoom : {1.0, 1.5}) {
        // Zoom and theme are process-wide, so they are set before the popup opens, and the spin
        // gives the window time to take them on.
        ui::UiMetrics::instance().setZoom(zoom);
        for (ui::ThemeMode mode : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
            ui::UiGlobals::setThemeMode(mode);
            test::spin(300ms);
            const QString suffix = (mode == ui::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                   + QStringLiteral("_zoom") + (zoom > 1 ? QStringLiteral("1.5") : QStringLiteral("1"));

            EventPopupPlace place;
            // The horizontal offset grows with the zoom, 300 at 1 and 450 at 1.5, while the
            // vertical one stays at 20.
            place.topLeft = program.window().mapToGlobal(QPoint(int(300 * zoom), 20));
            openEventPopup(program.providers(), place, *event, start, TabType::calendar,
                           CalendarTaskEditSourceType::editOriginal);
            test::spin(700ms);
            EventPopup *popup = nullptr;
            // Only a visible popup counts, because a closed one from an earlier round may still be
            // a child of the window.
            for (EventPopup *candidate : program.window().findChildren<EventPopup *>()) {
                if (candidate->isVisible())
                    popup = candidate;
            }
            ASSERT_TRUE(popup);
            const QRect box(popup->mapTo(&program.window(), QPoint(0, 0)), popup->size());
            // The whole window is grabbed and cut to the popup's box, which is why the box is
            // mapped to window coordinates. RGB32 has no alpha, so colours compare as opaque ones.
            const QImage picture = program.window().grab().toImage().convertToFormat(QImage::Format_RGB32).copy(box);
            const QRect card = popup->card()->geometry();
            // The fill is read from the picture itself, just above the card's lower edge, so the
            // count is measured against what was really painted in this theme.
            const QColor fill = picture.pixelColor(card.center().x(), card.bottom() - 3);
            // An EXPECT lets the round go on after a failure, so the picture is still saved for a
            // look.
            EXPECT_GT(drawnPixels(picture, fill), 400) << qPrintable(suffix);
            if (mode == ui::ThemeMode::dark) {
                EXPECT_LT(fill.lightness(), 110) << qPrintable(suffix);
            }
            written += picture.save(dir + QStringLiteral("/event_popup_") + suffix + QStringLiteral(".png"));
            // Cancelling closes the popup without a save, so the event stays as it was for the
            // next round.
            popup->model()->cancelPopup();
            test::spin(300ms);

            // The confirmation gets a coroutine that returns at once, so the dialog can be shown
            // without any deletion behind it.
            ui::ModalDialogRoute *route = showDeleteEventDialog([]() -> QCoro::Task<> { co_return; });
            test::spin(400ms);
            // The box has fractional coordinates; toAlignedRect rounds outwards, so edges at 10.4
            // and 20.2 become 10 and 21 and no border is cut off.
            const QRect dialogBox = route->geometryNow().box.toAlignedRect();
            const QImage dialog =
                program.window().grab().toImage().convertToFormat(QImage::Format_RGB32).copy(dialogBox);
            const QColor dialogFill = dialog.pixelColor(dialog.width() / 2, dialog.height() - 3);
            EXPECT_GT(drawnPixels(dialog, dialogFill), 150) << qPrintable(suffix);
            written += dialog.save(dir + QStringLiteral("/delete_event_dialog_") + suffix + QStringLiteral(".png"));
            route->close();
            test::spin(300ms);
        }
    }
    // The last round leaves dark at 1.5, which later tests in the same process would otherwise
    // inherit.
    ui::UiMetrics::instance().setZoom(1.0);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    // Two zooms, two themes and two pictures a round make 8.
    EXPECT_EQ(written, 8);
}
