#pragma once

// Pictures of what a test's window shows, in the light and the dark theme, for a person to
// look at: written to QUORIN_WALKTHROUGH_DIR when it is set, nothing otherwise.

#include "app/ui/ui_globals.h"
#include "tests/support/async_test.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace quorin::test {

// The mean lightness of what `widget` shows, 0 to 255.
inline double meanLightness(QWidget *widget)
{
    const QImage image = widget->grab().toImage().scaled(64, 64);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    }
    return sum / (image.width() * image.height());
}

// Spins until the pictures of `widget` stay alike over twenty looks in a row (a fade has
// ended; one frame of it may stand through a few looks), for at most three seconds (a
// blinking caret never rests).
inline void waitForRest(QWidget *widget)
{
    QImage last;
    int alike = 0;
    spinUntil([&] {
        const QImage now = widget->grab().toImage().scaled(160, 100);
        alike = now == last ? alike + 1 : 0;
        last = now;
        return alike >= 20;
    }, std::chrono::seconds(3));
}

// `name`-light.png and `name`-dark.png of `widget`; the theme it had is back after.
inline void grabLightAndDark(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    const ui::ThemeMode before = ui::UiGlobals::themeMode();
    // To `mode`, once the window's fade to it has turned what it shows and come to rest.
    const auto turnTo = [&](ui::ThemeMode mode) {
        const double start = meanLightness(widget);
        const bool darker = mode == ui::ThemeMode::dark;
        ui::UiGlobals::setThemeMode(mode);
        spinUntil([&] { return darker ? meanLightness(widget) < start - 40 : meanLightness(widget) > start + 40; },
                  std::chrono::seconds(3));
        waitForRest(widget);
    };
    if (before == ui::ThemeMode::dark)
        turnTo(ui::ThemeMode::light);
    else
        waitForRest(widget);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral("-light.png"));
    turnTo(ui::ThemeMode::dark);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral("-dark.png"));
    if (before != ui::ThemeMode::dark)
        turnTo(before);
}

} // namespace quorin::test
