#include "app/ui/zoom_scope.h"

#include "app/ui/ui_metrics.h"

#include <QScreen>
#include <QWindow>

namespace quorin::ui {
namespace {

double g_zoomFactor = 1.0;

} // namespace

double zoomFactorFor(std::optional<double> preferredRatio, double windowRatio, double displayRatio)
{
    const double preferred = preferredRatio && *preferredRatio > 0 ? *preferredRatio : windowRatio;
    if (displayRatio <= 0 || preferred <= 0)
        return 1.0;
    return preferred / displayRatio;
}

double currentZoomFactor()
{
    return g_zoomFactor;
}

AppZoomScope::AppZoomScope(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    m_child->setParent(this);
}

void AppZoomScope::refresh()
{
    const QWindow *window = this->window()->windowHandle();
    const QScreen *screen = window && window->screen() ? window->screen() : this->screen();
    const double displayRatio = screen ? screen->devicePixelRatio() : 1.0;
    const double windowRatio = window ? window->devicePixelRatio() : displayRatio;
    m_factor = zoomFactorFor(preferredRatio ? preferredRatio() : std::nullopt, windowRatio, displayRatio);
    // A scope not on screen (the interface of a container still warming up) leaves the
    // process-wide factor to the one that is; it takes over when it is shown.
    if (!isVisible())
        return;
    g_zoomFactor = m_factor;
    UiMetrics::instance().setZoom(m_factor);
}

void AppZoomScope::resizeEvent(QResizeEvent *)
{
    m_child->setGeometry(rect());
}

void AppZoomScope::showEvent(QShowEvent *)
{
    refresh();
}

ZoomNeutralScope::ZoomNeutralScope(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    m_child->setParent(this);
}

void ZoomNeutralScope::resizeEvent(QResizeEvent *)
{
    m_child->setGeometry(rect());
}

double zoomScaleOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const ZoomNeutralScope *>(w))
            return 1.0;
    }
    return UiMetrics::instance().zoom();
}

double neutralPx(const QWidget *widget, double logical)
{
    return logical * zoomScaleOf(widget);
}

double laidOutWidth(const QWidget *widget)
{
    return widget->width() / zoomScaleOf(widget);
}

} // namespace quorin::ui
