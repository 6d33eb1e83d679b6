#pragma once

#include "app/ui/app_fonts.h"
#include "app/ui/app_icons.h"
#include "app/ui/key_router.h"
#include "app/ui/platform_color_scheme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace quorin::test {

// A shown root window in the light theme at zoom 1, with the key routing installed, for
// the task dialogs, forms and popups; over `Base`'s own set-up.
template<typename Base = ::testing::Test>
class TaskUiFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
        ASSERT_GT(fonts, 0);
        ui::setAssetsDir(quorin::test::buildPath("QUORIN_ASSETS_DIR"));
        ui::KeyRouter::instance().install();
        ui::PlatformColorScheme::instance().setPreference(ui::PlatformColorScheme::Preference::none);
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        ui::UiMetrics::instance().setZoom(1.0);
        root = std::make_unique<ui::RootHost>();
        root->resize(900, 700);
        ui::UiGlobals::setRootHost(root.get());
        root->show();
        root->activateWindow();
        (void)QTest::qWaitForWindowActive(root.get(), 1000);
        page = new QWidget;
        root->pushPage(page, QStringLiteral("/"));
        flush();
    }
    void TearDown() override
    {
        root.reset();
        flush();
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        ui::UiMetrics::instance().setZoom(1.0);
        Base::TearDown();
    }

    static void flush()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Lets `ms` pass for the screens' timers, on the controls' clock whichever way it runs.
    static void passTime(int ms)
    {
        if (ui::UiClock::instance().isManual())
            ui::UiClock::instance().advance(ms);
        else
            QTest::qWait(ms);
        flush();
    }
    QImage grab(QWidget *widget) const { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<ui::RootHost> root;
    QWidget *page = nullptr;
};

using TaskUiTest = TaskUiFixture<>;

// The local zone switched for one test (Qt reads TZ at each conversion).
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const char *zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedLocalZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// Colours compared with a small tolerance for blending and rounding.
inline ::testing::AssertionResult colorNear(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

} // namespace quorin::test
