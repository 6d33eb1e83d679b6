/*
 * Gives UI tests a shown 800 by 600 root window with one page pushed on it, on a clock that moves
 * when the test advances it. Setup puts the process-wide theme mode, colour preference and
 * handlers in a known state, so a test does not inherit them from an earlier one. During a test,
 * advance() moves time and flush() delivers posted events and deletions; teardown destroys the
 * root before the clock returns to real time.
 */
#pragma once

#include "app/ui/app_fonts.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/platform_color_scheme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorin::ui::test {

// A shown root window on manual time, in the given theme mode.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static runs the registration once per process and later setups reuse the count. A
        // count of 0 therefore stops the setup of each test.
        static const int fonts = registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
        ASSERT_GT(fonts, 0);
        setAssetsDir(quorin::test::buildPath("QUORIN_ASSETS_DIR"));
        // Manual time comes before the root is built, so whatever the root starts while it is
        // built and shown already runs on it.
        UiClock::instance().useManualTime();
        PlatformColorScheme::instance().setPreference(PlatformColorScheme::Preference::none);
        UiGlobals::setThemeMode(ThemeMode::light);
        UiGlobals::setWindowDragHandler(nullptr);
        UiGlobals::setCurrentTabSource(nullptr);
        UiGlobals::setComposeOpenSource(nullptr);
        root = std::make_unique<RootHost>();
        root->resize(800, 600);
        UiGlobals::setRootHost(root.get());
        root->show();
        page = new QWidget;
        firstRoute = root->pushPage(page, QStringLiteral("/"));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        root.reset();
        QCoreApplication::processEvents();
        // processEvents() leaves deleteLater() requests pending outside a running event loop, so
        // they are sent by name here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tests that start the real program after this one in the same process run on
        // real time.
        UiClock::instance().useRealTime();
    }

    static void advance(int ms) { UiClock::instance().advance(ms); }
    // The first pass may call deleteLater(), the second step carries those deletions out, and the
    // last pass delivers what the deletions posted.
    static void flush()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QImage grabRoot() const { return root->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Sends the enter event straight to the widget without moving the real pointer. The point (1,
    // 1) is given in widget, window and screen coordinates so that the three agree.
    static void hover(QWidget *widget)
    {
        QEnterEvent enter(QPointF(1, 1), QPointF(widget->mapTo(widget->window(), QPoint(1, 1))),
                          QPointF(widget->mapToGlobal(QPoint(1, 1))));
        QApplication::sendEvent(widget, &enter);
    }
    static void unhover(QWidget *widget)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }

    std::unique_ptr<RootHost> root;
    QWidget *page = nullptr;
    Route *firstRoute = nullptr;
};

// Colours compared with a small tolerance for blending and rounding.
inline ::testing::AssertionResult colorNear(const QColor &actual, const QColor &expected, int tolerance = 2)
{
    // Each channel is checked by itself and the bound is included: with tolerance 2, a red of 100
    // matches 102 but not 103. Alpha is not compared.
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// Saves `widget` as the gallery pictures <name>_light.png and <name>_dark.png, each on
// the `surface` colour of its theme (what it stands on in the program); ends in light.
inline void saveGalleryInBothThemes(QWidget *widget, const QString &name, QColor (*surface)())
{
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        QPalette palette = widget->palette();
        // surface() is called after the mode is set, so it returns the colour of the theme being
        // drawn.
        palette.setColor(QPalette::Window, surface());
        widget->setPalette(palette);
        QCoreApplication::processEvents();
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(widget->grab().save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/") + name + u'_' + theme
                                        + QStringLiteral(".png")));
    }
    UiGlobals::setThemeMode(ThemeMode::light);
}

} // namespace quorin::ui::test
