// Pictures of the editor fields and their popups in both themes at zoom 1 and 1.5.
#include "app/core/asset_bundle.h"
#include "app/features/calendar/editor/fields/event_time_picker.h"
#include "app/features/calendar/editor/fields/event_time_row.h"
#include "app/features/calendar/editor/fields/location_field.h"
#include "app/features/calendar/editor/fields/place_search.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/ui_metrics.h"

#include "tests/peers/places/places_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_assets.h"
#include "tests/ui/ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace quorin;
namespace ce = quorin::calendar_editor;
using namespace std::chrono_literals;

namespace {

// Zoom and theme are process-wide, so this fixture puts both back after each test; otherwise tests
// that run later would inherit the last combination pictured.
class FieldsGalleryTest : public ui::test::UiTest {
protected:
    void TearDown() override
    {
        ui::UiMetrics::instance().setZoom(1.0);
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        // Steps past the end of the theme change before the base fixture is torn down.
        advance(ui::kThemeAnimationMs + 20);
        UiTest::TearDown();
    }
    // Saves the part of the root that `rect` covers, counting what is drawn on it.
    bool save(const QRect &rect, const QString &name)
    {
        // `rect` is in the root's coordinates, so callers map their widget to the root first.
        const QImage picture = grabRoot().copy(rect);
        int differing = 0;
        // Takes a pixel near the bottom right corner as the background and compares every second
        // pixel in both directions with it. A 276 x 80 picture gives 138 x 40 = 5520 samples, of
        // which more than 100 must differ, so a blank picture fails. The expectation is not fatal:
        // the file is still written and can be looked at.
        const QColor fill = picture.pixelColor(picture.width() - 2, picture.height() - 2);
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                differing += picture.pixelColor(x, y) != fill;
        EXPECT_GT(differing, 100) << qPrintable(name);
        return picture.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/") + name + QStringLiteral(".png"));
    }
};

QString suffix(ui::ThemeMode mode, double zoom)
{
    // Dark at 1.5 gives "_dark_zoom1.5". Any zoom other than 1.0 is labelled 1.5, so a third zoom
    // needs its own label here or its pictures overwrite those of 1.5.
    return QStringLiteral("_%1_zoom%2").arg(mode == ui::ThemeMode::dark ? "dark" : "light").arg(zoom == 1.0 ? "1" : "1.5");
}

} // namespace

TEST_F(FieldsGalleryTest, WritesPicturesOfTheTimePanelsTheTimeRowAndThePlaceList)
{
    // QImage::save does not create directories, so the folder has to exist before the first
    // picture.
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    QTemporaryDir assets;
    const QString previousAssets = AssetBundle::instance().root();
    ASSERT_TRUE(test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets"), assets.path(),
                                    QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("anon"),
                                    QJsonObject{{"googleAPiWeb", "gallery-key"}}));
    AssetBundle::instance().setRoot(assets.path());
    test::PlacesPeer peer;
    // Must equal the key written into the temporary assets above, or the peer refuses the searches
    // and no list appears.
    peer.setApiKey("gallery-key");
    peer.setPlaces("cafe", {"Cafe Central", "Cafe Sperl", "Cafe Hawelka"});
    ce::setPlacesRoot(peer.baseUrl());

    const QDateTime start(QDate(2025, 3, 5), QTime(10, 0)), end(QDate(2025, 3, 5), QTime(11, 30));
    int written = 0;
    for (double zoom : {1.0, 1.5}) {
        for (ui::ThemeMode mode : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
            ui::UiMetrics::instance().setZoom(zoom);
            ui::UiGlobals::setThemeMode(mode);
            // Lets the theme animation finish, so no picture catches colours halfway between light
            // and dark.
            advance(ui::kThemeAnimationMs + 20);
            flush();
            const QString tail = suffix(mode, zoom);

            // The popup's time row, opened on its end time panel.
            auto *row = new ce::EventTimeRow({ce::EventTimes{start, end, false, start, end}, true, false, {}, {}, {}}, page);
            row->setGeometry(0, 0, ui::ipx(276), ui::ipx(80));
            row->show();
            flush();
            // save() returns a bool, so each picture written adds one to the count checked at the
            // end.
            written += save(QRect(row->mapTo(root.get(), QPoint(0, 0)), row->size()), QStringLiteral("time_row") + tail);
            row->endTimeButton()->openAnchoredPopup(std::nullopt);
            flush();
            advance(300);
            flush();
            ASSERT_NE(row->endTimeButton()->openRoute(), nullptr);
            // The panel is looked up through the popup's route, since it belongs to the popup and
            // not to the row.
            auto *panel = row->endTimeButton()->openRoute()->findChild<ce::DateTimePickerField *>();
            ASSERT_NE(panel, nullptr);
            written += save(QRect(panel->mapTo(root.get(), QPoint(0, 0)), panel->size()), QStringLiteral("end_time_panel") + tail);
            // Closed before the start panel opens, so that the two popups do not overlap in the
            // next picture.
            row->endTimeButton()->openRoute()->close();
            flush();
            row->startTimeButton()->openAnchoredPopup(std::nullopt);
            flush();
            advance(300);
            flush();
            panel = row->startTimeButton()->openRoute()->findChild<ce::DateTimePickerField *>();
            ASSERT_NE(panel, nullptr);
            written += save(QRect(panel->mapTo(root.get(), QPoint(0, 0)), panel->size()), QStringLiteral("start_time_panel") + tail);
            row->startTimeButton()->openRoute()->close();
            flush();
            // The row is a child of the page and would otherwise stay in the location picture,
            // which covers the same corner.
            delete row;

            // The location field with its place list.
            ce::LocationField::Inputs inputs;
            inputs.large = true;
            auto *field = new ce::LocationField(std::move(inputs), page);
            field->setGeometry(ui::ipx(20), ui::ipx(20), ui::ipx(300), ui::ipx(40));
            field->show();
            field->lineEdit()->setFocus();
            flush();
            QTest::keyClicks(field->lineEdit(), QStringLiteral("cafe"));
            // Each poll also advances the fixture's time, because the suggestions are published
            // 300 ms after the answers. Waiting for three options means waiting for the answer to
            // the whole word, the only text given places here.
            ASSERT_TRUE(test::spinUntil([&] {
                advance(50);
                return field->autocomplete()->listBox() != nullptr && field->autocomplete()->options()->size() == 3;
            }, 5s));
            flush();
            // Covers the field, the list and the gap between them. The margin of 8 also puts the
            // corner pixel that save() samples outside the list, on the page behind it.
            const QRect area = QRect(field->mapTo(root.get(), QPoint(0, 0)), field->size())
                                   .united(QRect(field->autocomplete()->listBox()->mapTo(root.get(), QPoint(0, 0)),
                                                 field->autocomplete()->listBox()->size()))
                                   .adjusted(-ui::ipx(8), -ui::ipx(8), ui::ipx(8), ui::ipx(8));
            written += save(area, QStringLiteral("location_suggestions") + tail);
            delete field;
            flush();
        }
    }
    // Two zooms x two themes x four pictures: the row, the end panel, the start panel and the
    // suggestions.
    EXPECT_EQ(written, 16);
    // The peer and the temporary assets end with this function, so the process-wide roots must
    // stop pointing at them.
    ce::setPlacesRoot(QUrl(QStringLiteral("https://places.googleapis.com")));
    AssetBundle::instance().setRoot(previousAssets);
}
