// Pictures of the icon table, the logo and the brand marks in both themes, written beside
// the controls' gallery for a person to look at.
#include "ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QGridLayout>
#include <QPainter>

namespace quorin::ui::test {
namespace {

class AssetsGalleryTest : public UiTest {
protected:
    void TearDown() override
    {
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(1000);
        UiTest::TearDown();
    }
};

// Pixels of `image` inside `box` that are close to `color`.
int inkOf(const QImage &image, const QRect &box, const QColor &color)
{
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ink += colorNear(image.pixelColor(x, y), color, 40) ? 1 : 0;
    return ink;
}

TEST_F(AssetsGalleryTest, WritesPngsOfEveryIconTheLogoAndTheBrandMarks)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    const QList<BrandMark> marks = {BrandMark::google, BrandMark::gmail,     BrandMark::googleCalendar,
                                    BrandMark::outlook, BrandMark::slack, BrandMark::apple, BrandMark::microsoft};
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        advance(kThemeAnimationMs + 20);
        flush();
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());

        // Every icon of the table, 32 px, eight to a row, in the theme's text colour.
        auto *icons = new QWidget(page);
        icons->setAutoFillBackground(true);
        icons->setPalette(QPalette(schemeBackgroundColor()));
        auto *grid = new QGridLayout(icons);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(8);
        QList<IconView *> views;
        for (const IconGlyph &glyph : iconTable()) {
            auto *view = new IconView(glyph.code, 32, ThemeColor(&themeOutlineVariantColor), icons);
            grid->addWidget(view, int(views.size()) / 8, int(views.size()) % 8);
            views << view;
        }
        icons->adjustSize();
        icons->show();
        flush();
        const QImage iconImage = icons->grab().toImage().convertToFormat(QImage::Format_RGB32);
        written += iconImage.save(dir + QStringLiteral("/icons_") + theme + QStringLiteral(".png"));
        for (IconView *view : views) {
            const QRect cell = view->geometry();
            EXPECT_GT(inkOf(iconImage, cell, themeOutlineVariantColor()), 8)
                << "icon " << std::hex << unsigned(view->code()) << " draws nothing";
        }
        delete icons;

        // The logo large and small, then every brand mark, on the theme's background.
        const QSize sheet(8 + 96 + 8 + 42 + 8 + marks.size() * (48 + 8), 112);
        QImage marksImage(sheet, QImage::Format_RGB32);
        marksImage.fill(schemeBackgroundColor());
        {
            QPainter painter(&marksImage);
            painter.drawPixmap(8, 8, logoPixmap(QSizeF(96, 96)));
            painter.drawPixmap(8 + 96 + 8, 8, logoPixmap(QSizeF(42, 42)));
            int x = 8 + 96 + 8 + 42 + 8;
            for (BrandMark mark : marks) {
                painter.drawPixmap(x, 8, brandPixmap(mark, QSizeF(48, 48)));
                x += 48 + 8;
            }
        }
        written += marksImage.save(dir + QStringLiteral("/logo_and_brands_") + theme + QStringLiteral(".png"));
        // Each mark paints something (on its own, whatever the background).
        for (BrandMark mark : marks) {
            const QImage alone = brandPixmap(mark, QSizeF(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
            int painted = 0;
            for (int y = 0; y < alone.height(); ++y)
                for (int x = 0; x < alone.width(); ++x)
                    painted += qAlpha(alone.pixel(x, y)) > 128;
            EXPECT_GT(painted, 48 * 48 / 10) << brandFileName(mark).toStdString() << " is blank";
        }
        EXPECT_LT(inkOf(marksImage, QRect(8, 8, 96, 96), schemeBackgroundColor()), 96 * 96 / 2) << "the logo is blank";
    }
    EXPECT_EQ(written, 4);
}

} // namespace
} // namespace quorin::ui::test
