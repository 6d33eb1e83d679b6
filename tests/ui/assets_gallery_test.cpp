// Pictures of the icon table, the logo and the brand marks in both themes, written beside
// the controls' gallery for a person to look at.
#include "ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QGridLayout>
#include <QPainter>

namespace quorin::ui::test {
namespace {

// The theme mode is global state that outlives a test. The gallery test ends in dark mode, so the
// fixture puts light back for whichever test runs next in the process.
class AssetsGalleryTest : public UiTest {
protected:
    void TearDown() override
    {
        UiGlobals::setThemeMode(ThemeMode::light);
        // Moves the test clock on so the switch back to light has time to run before the base
        // fixture takes its objects down.
        advance(1000);
        UiTest::TearDown();
    }
};

// Pixels of `image` inside `box` that are close to `color`.
int inkOf(const QImage &image, const QRect &box, const QColor &color)
{
    int ink = 0;
    // QRect::bottom() and right() name the last row and column inside the box, hence the <=.
    // QRect(8, 8, 96, 96) runs from 8 to 103, which is 96 by 96 pixels. The box must lie within
    // the image, because pixelColor() has no valid colour to give outside it.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ink += colorNear(image.pixelColor(x, y), color, 40) ? 1 : 0;
    return ink;
}

// Makes two sheets per theme, checks them for blank drawings and saves them. The pixel checks read
// the images in memory, so they hold even where a file could not be saved.
TEST_F(AssetsGalleryTest, WritesPngsOfEveryIconTheLogoAndTheBrandMarks)
{
    // QImage::save() does not create directories. Without mkpath() a fresh build folder would make
    // each save fail and leave the count at the end short.
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    const QList<BrandMark> marks = {BrandMark::google, BrandMark::gmail,     BrandMark::googleCalendar,
                                    BrandMark::outlook, BrandMark::slack, BrandMark::apple, BrandMark::microsoft};
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // Runs 20 ms past the end of the theme animation, so the colours read below are the final
        // ones and not a step of the cross-fade.
        advance(kThemeAnimationMs + 20);
        flush();
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());

        // Every icon of the table, 32 px, eight to a row, in the theme's text colour.
        auto *icons = new QWidget(page);
        icons->setAutoFillBackground(true);
        // A palette made from one colour uses it for the Window role too, and that is the role
        // auto-fill paints with. The sheet then has the theme's background behind its icons.
        icons->setPalette(QPalette(schemeBackgroundColor()));
        auto *grid = new QGridLayout(icons);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(8);
        QList<IconView *> views;
        for (const IconGlyph &glyph : iconTable()) {
            auto *view = new IconView(glyph.code, 32, ThemeColor(&themeOutlineVariantColor), icons);
            // The number of views so far is the index of the new one: with 10 already placed, the
            // next goes to row 1, column 2.
            grid->addWidget(view, int(views.size()) / 8, int(views.size()) % 8);
            views << view;
        }
        icons->adjustSize();
        icons->show();
        flush();
        const QImage iconImage = icons->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // save() returns a bool, so each file that was written adds one.
        written += iconImage.save(dir + QStringLiteral("/icons_") + theme + QStringLiteral(".png"));
        for (IconView *view : views) {
            // geometry() is relative to the sheet, the same origin as the grabbed image, so it
            // serves directly as the box to search.
            const QRect cell = view->geometry();
            EXPECT_GT(inkOf(iconImage, cell, themeOutlineVariantColor()), 8)
                << "icon " << std::hex << unsigned(view->code()) << " draws nothing";
        }
        // The page would otherwise keep the light sheet during the dark pass. The pointers in
        // `views` die here with it, while the grabbed image is a separate copy.
        delete icons;

        // The logo large and small, then every brand mark, on the theme's background.
        const QSize sheet(8 + 96 + 8 + 42 + 8 + marks.size() * (48 + 8), 112);
        QImage marksImage(sheet, QImage::Format_RGB32);
        marksImage.fill(schemeBackgroundColor());
        {
            // The inner block ends the painter before the image is saved and read.
            QPainter painter(&marksImage);
            painter.drawPixmap(8, 8, logoPixmap(QSizeF(96, 96)));
            painter.drawPixmap(8 + 96 + 8, 8, logoPixmap(QSizeF(42, 42)));
            // The marks start at 162, just past the small logo and its gap, and each takes 48
            // pixels plus 8 of spacing. This has to stay in step with the width of the sheet.
            int x = 8 + 96 + 8 + 42 + 8;
            for (BrandMark mark : marks) {
                painter.drawPixmap(x, 8, brandPixmap(mark, QSizeF(48, 48)));
                x += 48 + 8;
            }
        }
        written += marksImage.save(dir + QStringLiteral("/logo_and_brands_") + theme + QStringLiteral(".png"));
        // Each mark paints something (on its own, whatever the background).
        for (BrandMark mark : marks) {
            // Keeps the alpha channel, so a mark counts as painted by its opacity even where its
            // colour equals the background.
            const QImage alone = brandPixmap(mark, QSizeF(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
            int painted = 0;
            for (int y = 0; y < alone.height(); ++y)
                for (int x = 0; x < alone.width(); ++x)
                    painted += qAlpha(alone.pixel(x, y)) > 128;
            // 48 * 48 / 10 is 230 in whole numbers, so at least 231 of the 2304 pixels must be
            // more than half opaque.
            EXPECT_GT(painted, 48 * 48 / 10) << brandFileName(mark).toStdString() << " is blank";
        }
        // Counts background pixels instead of ink, as the logo has no single colour to look for
        // here. A blank logo would leave all 9216 pixels as background; fewer than 4608 are
        // allowed.
        EXPECT_LT(inkOf(marksImage, QRect(8, 8, 96, 96), schemeBackgroundColor()), 96 * 96 / 2) << "the logo is blank";
    }
    EXPECT_EQ(written, 4);
}


// Every code point the calendar and task screens name draws the glyph of what it stands
// for: a glyph of the icon font itself (not a fallback box), different from the failed
// image glyph and from the glyphs of other meanings.
TEST_F(AssetsGalleryTest, EachNamedCodePointDrawsTheGlyphOfItsMeaning)
{
    // `glyph` is compared with the name in the icon table; `use` appears only in the trace of a
    // failure.
    struct Meaning {
        char32_t code;
        const char *glyph;
        const char *use;
    };
    const Meaning meanings[] = {
        {59395, "add", "set date"},
        {59408, "videocam", "conference"},
        {59413, "task_alt", "accepted"},
        {59414, "check", "tick, confirm"},
        {59420, "close", "remove, declined"},
        {59423, "cancel", "close, cancel"},
        {59430, "content_copy", "duplicate"},
        {59438, "notes", "description"},
        {59451, "view_column", "four-day view"},
        {59452, "view_column", "five-day view"},
        {59466, "people_outline", "guests"},
        {59472, "help_outline", "tentative"},
        {59494, "event_note", "show or hide calendars"},
        {59505, "view_module", "month view"},
        {59528, "notifications_none", "reminders"},
        {59529, "view_day", "day view"},
        {59538, "location_on", "location"},
        {59565, "visibility", "quick view"},
        {59570, "view_week", "six-day view"},
        {59579, "expand_more", "chevron"},
        {59580, "chevron_left", "go back, previous"},
        {59581, "chevron_right", "next"},
        {59588, "view_column", "three-day view"},
        {59590, "event", "date section"},
        {59592, "today", "today"},
        {59594, "delete_outline", "delete"},
        {59601, "view_agenda", "two-day view"},
        {59606, "hourglass_empty", "waiting for an answer"},
        {59616, "view_week", "week view"},
        {59682, "expand_more", "drop-down"},
    };
    const QFont font = iconFont(32);
    // Qt silently substitutes another family for one it can't find, and QFontInfo reports the
    // family really used. The test stops here because the later checks would be measuring the
    // wrong font.
    ASSERT_EQ(QFontInfo(font).family(), QString::fromLatin1(kIconFontFamily)) << "the icon font is not installed";
    const QFontMetrics metrics(font);
    // Draws in fixed colours at a fixed size, so two code points with the same glyph give equal
    // images and can be compared with ==.
    const auto drawn = [](char32_t code) {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintIcon(painter, QRectF(0, 0, 48, 48), code, 32, Qt::black);
        return image;
    };
    const QImage broken = drawn(59412);
    QHash<QString, QImage> byGlyph;
    for (const Meaning &meaning : meanings) {
        SCOPED_TRACE(std::string(meaning.use) + " (" + std::to_string(unsigned(meaning.code)) + ")");
        const std::optional<IconGlyph> glyph = iconGlyph(meaning.code);
        // Has to be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(glyph) << "the code point has no glyph";
        EXPECT_STREQ(glyph->name, meaning.glyph);
        EXPECT_TRUE(metrics.inFontUcs4(uint(glyph->glyph))) << "the font has no such glyph";
        const QImage image = drawn(meaning.code);
        EXPECT_GT(inkOf(image, image.rect(), Qt::black), 20) << "it draws nothing";
        EXPECT_NE(image, broken) << "it draws the failed image glyph";
        // One picture per glyph name: two meanings that share a name share a picture, and
        // two names never do.
        const QString name = QString::fromLatin1(meaning.glyph);
        // Compares with each picture stored so far, in both directions. 59451 and 59452 are both
        // view_column and must match; add and check must differ.
        for (auto other = byGlyph.cbegin(); other != byGlyph.cend(); ++other)
            EXPECT_EQ(other.key() == name, other.value() == image) << "drawn like " << qPrintable(other.key());
        byGlyph.insert(name, image);
    }
}

} // namespace
} // namespace quorin::ui::test
