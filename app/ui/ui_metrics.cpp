#include "app/ui/ui_metrics.h"

#include <QtGlobal>

namespace quorin::ui {

UiMetrics &UiMetrics::instance()
{
    // Never destroyed: it must outlive the application object.
    static auto *metrics = new UiMetrics;
    return *metrics;
}

void UiMetrics::setZoom(double zoom)
{
    if (zoom <= 0 || qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    Q_EMIT changed();
}

void UiMetrics::setTextScale(double scale)
{
    if (scale <= 0 || qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    Q_EMIT changed();
}

double UiMetrics::px(double logical)
{
    return logical * instance().m_zoom;
}

double UiMetrics::textPx(double logical)
{
    return logical * instance().m_textScale * instance().m_zoom;
}

} // namespace quorin::ui
