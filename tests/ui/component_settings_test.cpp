// The controls draw from the theme's component settings, in both themes and at any zoom,
// and follow a change of those settings while they are shown.

#include "ui_fixture.h"

#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/option_list.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QLineEdit>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include <functional>
#include <string>
#include <vector>

namespace quorin::ui::test {
namespace {

// Runs each control through stock and changed settings, light and dark, at zoom 1 and 2. The
// controls are compared with the settings in force, not with fixed numbers, except where a control
// is meant to keep values of its own.
class ComponentSettingsTest : public UiTest {
protected:
    // Zoom, themes and mode are global and outlive the test, so they go back to their defaults
    // here, before the base class takes down its own part.
    void TearDown() override
    {
        UiMetrics::instance().setZoom(1.0);
        UiGlobals::setThemes(buildAppTheme({Brightness::light}), buildAppTheme({Brightness::dark}));
        UiGlobals::setThemeMode(ThemeMode::light);
        UiTest::TearDown();
    }
};

// The box of pixels that pass `ink`; empty when none do.
QRect inkBounds(const QImage &image, const std::function<bool(const QColor &)> &ink)
{
    // A default QRect is null, and uniting it with a rectangle gives that rectangle, so the first
    // matching pixel sets the box and later ones widen it. Its right and bottom edges are
    // inclusive.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Red must beat the stronger of the other two channels by more than 80. Pure red leads by 255 and
// passes; white leads by 0 and the green test fill (32, 144, 64) by -112, so neither counts as
// ink.
bool reddish(const QColor &c)
{
    return c.alpha() > 128 && c.red() - std::max(c.green(), c.blue()) > 80;
}

// The widget's own painting on a transparent ground (a grab would fill with its palette).
QImage grabOf(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out of the flags, so whatever the widget doesn't paint stays
    // transparent and alpha tells ink from ground.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One row of the table: build makes the control once, change edits the settings of both themes,
// check runs after every switch, and dispose removes the control at the end.
struct ControlCase {
    const char *name;
    std::function<QWidget *(QWidget *page)> build;
    // Other values for the rows the control reads, to prove it reads them.
    std::function<void(ComponentSettings &)> change;
    // Receives the settings in force, so the same check serves the stock and the changed values.
    // An ASSERT inside it ends only that call; the remaining combinations still run.
    std::function<void(QWidget *, const ComponentSettings &, const std::string &where)> check;
    // Deletes the control unless a case says otherwise: the app dialog is a route and is closed
    // instead.
    std::function<void(QWidget *)> dispose = [](QWidget *control) { delete control; };
};

TEST_F(ComponentSettingsTest, ControlsDrawTheirRowInBothThemesAtEveryZoomAndFollowAChange)
{
    const ControlCase cases[] = {
        {"text field: fill, corner radius and content padding",
         [](QWidget *page) -> QWidget * {
             auto *field = new QLineEdit(page);
             TextFieldLook look;
             // Red text lets the check find the glyphs by colour on the fill of either theme.
             look.textColor = ThemeColor(QColor(Qt::red));
             styleTextField(field, look);
             field->setText(QStringLiteral("MMMM"));
             // With the cursor at the start, the field shows the text from its first letter, which
             // the left padding is measured against.
             field->setCursorPosition(0);
             field->move(10, 10);
             field->show();
             return field;
         },
         [](ComponentSettings &s) {
             s.textField.padding = 20;
             s.textField.radius = 4;
             s.textField.fill = QColor(0x20, 0x90, 0x40);
         },
         [](QWidget *widget, const ComponentSettings &row, const std::string &where) {
             auto *field = static_cast<QLineEdit *>(widget);
             // A focused field would also draw its text cursor, which could be taken for ink.
             field->clearFocus();
             // Nothing lays the field out here, so it is resized at each check to follow the zoom
             // and a changed padding.
             field->resize(ipx(220), field->sizeHint().height());
             const QImage image = grabOf(field);
             const int pad = ipx(row.textField.padding);
             const double radius = px(row.textField.radius);
             // Sampled at three quarters of the width, to the right of the four letters.
             EXPECT_TRUE(colorNear(image.pixelColor(image.width() * 3 / 4, image.height() / 2), row.textField.fill))
                 << where << ": fill";
             // On the diagonal a rounded corner begins about 0.29 of the radius in from each edge.
             // So 0.15 of it lies outside the curve and 0.45 inside: for a radius of 4 px the
             // points are 0 and 2, with the curve near 1.2.
             const int outside = int(radius * 0.15);
             const int inside = int(std::ceil(radius * 0.45));
             EXPECT_FALSE(colorNear(image.pixelColor(outside, outside), row.textField.fill, 6))
                 << where << ": corner left open by the radius";
             EXPECT_TRUE(colorNear(image.pixelColor(inside, inside), row.textField.fill, 6))
                 << where << ": filled inside the radius";
             const QRect ink = inkBounds(image, reddish);
             ASSERT_FALSE(ink.isEmpty()) << where;
             // Qt keeps 2 px of its own before the text; a glyph's bearing adds a pixel or two.
             EXPECT_GE(ink.left(), pad) << where << ": left padding";
             // For a padding of 20 and ipx(3) equal to 3, the first red pixel has to lie between
             // 20 and 25.
             EXPECT_LE(ink.left(), pad + 2 + ipx(3)) << where << ": left padding";
             EXPECT_GE(ink.top(), pad) << where << ": top padding";
             // bottom() is the last row that holds ink, hence the 1 taken off the height.
             EXPECT_LE(ink.bottom(), image.height() - 1 - pad) << where << ": bottom padding";
             EXPECT_GE(image.height(), 2 * pad + ink.height()) << where << ": height";
         }},
        {"spinner: the progress track padding keeps the arc off the edges",
         [](QWidget *page) -> QWidget * {
             // White on the black frame used in the check makes the grey value of a pixel a direct
             // measure of how much of the arc covers it.
             auto *spinner = new LoadingSpinner(18, ThemeColor(QColor(Qt::white)), page);
             spinner->move(10, 10);
             spinner->show();
             return spinner;
         },
         [](ComponentSettings &s) { s.progress.trackPadding = 4; },
         [this](QWidget *widget, const ComponentSettings &row, const std::string &where) {
             auto *spinner = static_cast<LoadingSpinner *>(widget);
             // The padding must not change the outer size, which follows the zoom alone; a larger
             // padding only draws the arc further in.
             EXPECT_EQ(spinner->size(), QSize(qRound(px(18)), qRound(px(18)))) << where;
             // Brightest value of each pixel over a whole turn.
             const int w = spinner->width();
             const int h = spinner->height();
             // A single frame may show only a part of the ring, so each pixel keeps its brightest
             // value over eight frames taken 170 ms apart, 1360 ms in all.
             std::vector<int> lit(w * h, 0);
             for (int step = 0; step < 8; ++step) {
                 advance(170);
                 QImage frame(spinner->size(), QImage::Format_RGB32);
                 frame.fill(Qt::black);
                 spinner->render(&frame);
                 for (int y = 0; y < h; ++y)
                     for (int x = 0; x < w; ++x)
                         lit[y * w + x] = std::max(lit[y * w + x], qGray(frame.pixel(x, y)));
             }
             const int pad = ipx(row.progress.trackPadding);
             const int stroke = ipx(spinner->strokeWidth());
             int edge = 0;
             int arc = 0;
             for (int y = 0; y < h; ++y) {
                 for (int x = 0; x < w; ++x) {
                     // The distance to the nearest edge sorts pixels into square bands. With a
                     // padding of 4 and a stroke of 2, distances 0 to 3 are padding and 4 to 5
                     // belong to the arc; pixels further in are ignored.
                     const int fromEdge = std::min({x, y, w - 1 - x, h - 1 - y});
                     const int gray = lit[y * w + x];
                     if (fromEdge < pad)
                         edge = std::max(edge, gray);
                     else if (fromEdge < pad + stroke)
                         arc = std::max(arc, gray);
                 }
             }
             // The limits leave room for smoothed edges. With a padding of 0 no pixel falls in the
             // outer band, so edge stays 0 and only the arc check says something.
             EXPECT_LT(edge, 60) << where << ": nothing drawn in the track padding";
             EXPECT_GT(arc, 200) << where << ": the arc runs just inside the padding";
         }},
        {"icon: size and colour of the icon settings",
         [](QWidget *page) -> QWidget * {
             // The two nullopt arguments give the icon no values of its own, so what it draws has
             // to come from the icon settings.
             auto *icon = new IconView(59414, std::nullopt, std::nullopt, page);
             icon->move(10, 10);
             icon->show();
             return icon;
         },
         [](ComponentSettings &s) {
             s.icons.size = 32;
             s.icons.color = QColor(0xE0, 0x20, 0x30);
         },
         [](QWidget *widget, const ComponentSettings &row, const std::string &where) {
             // The scaled size is rounded up and kept to at least one pixel, so the widget is
             // never smaller than the size in the settings.
             const int side = std::max(1, qCeil(px(row.icons.size)));
             EXPECT_EQ(widget->size(), QSize(side, side)) << where;
             QImage image(widget->size(), QImage::Format_ARGB32);
             image.fill(Qt::transparent);
             widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
             // Ends up as the most opaque pixel, whose colour is least affected by smoothing. A
             // default QColor is invalid but reports an alpha of 255, so without the isValid()
             // test no pixel could ever replace it.
             QColor solid;
             for (int y = 0; y < image.height(); ++y)
                 for (int x = 0; x < image.width(); ++x)
                     if (image.pixelColor(x, y).alpha() > solid.alpha() || !solid.isValid())
                         solid = image.pixelColor(x, y);
             EXPECT_GT(solid.alpha(), 240) << where;
             EXPECT_TRUE(colorNear(solid, row.icons.color, 3)) << where << ": colour";
             const QRect ink = inkBounds(image, [](const QColor &c) { return c.alpha() > 128; });
             // Half the side is a loose bound, since a glyph may leave a margin within its square.
             EXPECT_GE(ink.width(), side / 2) << where << ": the glyph fills the size";
         }},
        {"confirm dialog: the dialog settings' title style",
         [](QWidget *page) -> QWidget * {
             // The title is all capital T, so the height of its ink is the height of a capital,
             // and the same text serves to find its label later.
             auto *dialog = new ConfirmDialog(QStringLiteral("TTTT"), QStringLiteral("m"), []() -> QCoro::Task<void> {
                 co_return;
             }, page);
             dialog->move(10, 10);
             dialog->show();
             return dialog;
         },
         [](ComponentSettings &s) {
             s.dialog.titleStyle.size = 26;
             // The line height is a factor of the font size: 26 times 40 / 26 gives a line of 40.
             s.dialog.titleStyle.lineHeight = 40.0 / 26;
         },
         [](QWidget *widget, const ComponentSettings &row, const std::string &where) {
             TextLabel *title = nullptr;
             // The dialog holds other labels as well, such as its message, so the title is picked
             // out by its text.
             for (TextLabel *label : widget->findChildren<TextLabel *>())
                 if (label->text() == QStringLiteral("TTTT"))
                     title = label;
             ASSERT_NE(title, nullptr) << where;
             const TextStyle style = row.dialog.titleStyle;
             EXPECT_NEAR(title->height(), style.linePx(), 1.0) << where << ": line height";
             const QImage image = grabOf(title);
             const QColor text = themeOutlineVariantColor();
             // Requires both opacity and closeness to the title's colour, so faint glyph edges
             // don't stretch the box.
             const QRect ink = inkBounds(image, [&](const QColor &c) { return c.alpha() > 128 && colorNear(c, text, 60); });
             ASSERT_FALSE(ink.isEmpty()) << where;
             // A capital's height is about 0.7 of the font size.
             EXPECT_NEAR(ink.height(), 0.71 * UiMetrics::textPx(style.size), 0.12 * UiMetrics::textPx(style.size))
                 << where << ": font size";
         }},
        {"app dialog: the dialog settings' corner radius, its own fill",
         [](QWidget *) -> QWidget * {
             // The page goes unused: showAppDialog takes only a content builder and options, and
             // the route it returns is what the check and dispose work on.
             AppDialogOptions options;
             options.size = QSizeF(300, 200);
             return showAppDialog([] {
                 auto *content = new QWidget;
                 content->setMinimumSize(200, 120);
                 return content;
             }, options);
         },
         [](ComponentSettings &s) {
             s.dialog.radius = 30;
             // Changed to show that it has no effect: the check still expects the theme's outline
             // colour as the fill, while the radius above must be followed.
             s.dialog.background = QColor(0x20, 0x90, 0x40);
         },
         [](QWidget *widget, const ComponentSettings &row, const std::string &where) {
             QWidget *frame = static_cast<ModalDialogRoute *>(widget)->frame();
             const QRegion mask = frame->mask();
             ASSERT_FALSE(mask.isEmpty()) << where;
             const double radius = px(row.dialog.radius);
             // The same diagonal test as for the text field, here on the mask. A radius of 30
             // gives the points 4 and 14, with the curve at about 8.8.
             const int outside = int(radius * 0.15);
             const int inside = int(std::ceil(radius * 0.45));
             EXPECT_FALSE(mask.contains(QPoint(outside, outside))) << where << ": corner cut by the radius";
             EXPECT_TRUE(mask.contains(QPoint(inside, inside))) << where << ": inside the radius";
             // The middle of the top edge has to stay in the mask, so that only the corners are
             // cut.
             EXPECT_TRUE(mask.contains(QPoint(frame->width() / 2, 0))) << where;
             const QImage image = grabOf(frame);
             // Sampled just above the bottom edge, in the middle, clear of the rounded corners.
             EXPECT_TRUE(colorNear(image.pixelColor(frame->width() / 2, frame->height() - 2), themeOutlineColor()))
                 << where << ": the dialog's own fill";
         },
         [](QWidget *route) { static_cast<Route *>(route)->close(); }},
        {"option list: its own gaps hold over the menu rows",
         [](QWidget *page) -> QWidget * {
             auto *list = new OptionList({1, 2}, [](const QVariant &) {}, page);
             list->labelOf = [](const QVariant &) { return QStringLiteral("MMM"); };
             list->labelColorOf = [](const QVariant &) -> std::optional<QColor> { return QColor(Qt::red); };
             // The label functions are set before this call, so they are in place when the rows
             // are built.
             list->build();
             list->move(10, 10);
             list->show();
             return list;
         },
         [](ComponentSettings &s) {
             // These values are meant to leave the list unmoved. The check ignores the settings it
             // is given and expects a gap of 6, rows of 40 and an inset of 12 in every pass.
             s.menu.verticalPadding = 20;
             s.menuItem.horizontalPadding = 30;
             s.menuItem.minWidth = 400;
         },
         [](QWidget *widget, const ComponentSettings &, const std::string &where) {
             auto *list = static_cast<OptionList *>(widget);
             // 250 is well below the changed minimum width of 400, and the height comes anew from
             // the hint at each zoom.
             list->resize(ipx(250), list->sizeHint().height());
             // Lets the layout react to the resize before the geometry of the rows is read.
             QCoreApplication::processEvents();
             ASSERT_EQ(list->rows().size(), 2);
             EXPECT_EQ(list->rows()[0]->geometry().top(), ipx(6)) << where << ": padding 6 above";
             EXPECT_EQ(list->rows()[0]->height(), ipx(40)) << where << ": row height 40";
             const QRect ink = inkBounds(grabOf(list->rows()[0]), reddish);
             ASSERT_FALSE(ink.isEmpty()) << where;
             EXPECT_GE(ink.left(), ipx(12)) << where << ": 12 before the label";
             EXPECT_LE(ink.left(), ipx(12) + ipx(3)) << where << ": 12 before the label";
         }},
    };
    for (const ControlCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Built once and kept through all eight combinations, so a control that read its settings
        // only when it was made would fail once they change.
        QWidget *control = c.build(page);
        for (bool changed : {false, true}) {
            // Both themes start from fresh defaults in each pass, so a change made for one case
            // can't leak into another.
            ThemeData light = buildAppTheme({Brightness::light});
            ThemeData dark = buildAppTheme({Brightness::dark});
            if (changed) {
                c.change(light.components);
                c.change(dark.components);
            }
            UiGlobals::setThemes(light, dark);
            for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
                UiGlobals::setThemeMode(mode);
                for (double zoom : {1.0, 2.0}) {
                    UiMetrics::instance().setZoom(zoom);
                    // The check reads sizes and pixels, so pending updates from the theme and zoom
                    // switches are worked off first.
                    flush();
                    const std::string where = std::string(changed ? "changed rows" : "stock rows")
                                            + (mode == ThemeMode::dark ? ", dark" : ", light") + ", zoom "
                                            + std::to_string(int(zoom));
                    // Read after the mode is set, so the check gets the settings of the theme now
                    // showing.
                    c.check(control, currentComponents(), where);
                }
            }
        }
        // The next control is built at zoom 1 with stock light settings, so it starts from the
        // same state as the first.
        UiMetrics::instance().setZoom(1.0);
        UiGlobals::setThemes(buildAppTheme({Brightness::light}), buildAppTheme({Brightness::dark}));
        UiGlobals::setThemeMode(ThemeMode::light);
        c.dispose(control);
        flush();
    }
}

} // namespace
} // namespace quorin::ui::test
