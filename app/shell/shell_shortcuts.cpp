#include "app/shell/shell_shortcuts.h"

#include <algorithm>

namespace quorin::shell {

namespace {

bool isControl(ui::LogicalKey key)
{
    return key == ui::LogicalKey::controlLeft || key == ui::LogicalKey::controlRight || key == ui::LogicalKey::control;
}

} // namespace

ShellShortcut shellShortcutFor(const QSet<ui::LogicalKey> &held, ui::LogicalKey key)
{
    QSet<ui::LogicalKey> withoutEscape = held;
    withoutEscape.remove(ui::LogicalKey::escape);
    if (withoutEscape.size() == 2 && withoutEscape.contains(key) && !isControl(key)) {
        const bool control = std::any_of(withoutEscape.begin(), withoutEscape.end(), isControl);
        if (control) {
            if (key == ui::characterKey(QLatin1Char('-')))
                return ShellShortcut::zoomOut;
            if (key == ui::characterKey(QLatin1Char('=')))
                return ShellShortcut::zoomIn;
            if (key == ui::characterKey(QLatin1Char('0')))
                return ShellShortcut::resetZoom;
            if (key == ui::characterKey(QLatin1Char('w')))
                return ShellShortcut::closeWindow;
        }
    }
    if (held.size() == 1 && key == ui::LogicalKey::escape && held.contains(ui::LogicalKey::escape))
        return ShellShortcut::popRoute;
    return ShellShortcut::none;
}

double zoomedRatio(std::optional<double> stored, double windowRatio, double step)
{
    const double next = stored.value_or(windowRatio) + step;
    return std::clamp(next, windowRatio * kMinZoomOfWindowRatio, windowRatio * kMaxZoomOfWindowRatio);
}

double shellTextScale(double requested)
{
    return std::clamp(requested, 0.8, 1.5);
}

double composeBarTrailingSpace(bool composeWindowOpen, double windowWidth)
{
    if (!composeWindowOpen)
        return 24;
    return 12 + std::clamp(windowWidth - 264, 0.0, 660.0);
}

} // namespace quorin::shell
