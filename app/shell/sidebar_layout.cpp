#include "app/shell/sidebar_layout.h"

#include "app/core/state/provider.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QPainter>

namespace quorin::shell {

namespace {

std::optional<TabBarDisplayType> displayTypeOf(const state::AsyncValue<LocalPrefEntity> &prefs)
{
    const LocalPrefEntity *record = prefs.valueOrNull();
    return record ? record->tabBarDisplayType : std::nullopt;
}

} // namespace

bool isSidebarCollapsed(double logicalWindowWidth, std::optional<TabBarDisplayType> displayType)
{
    return logicalWindowWidth <= kCollapseWidth || displayType == TabBarDisplayType::alwaysCollapsed;
}

double logicalWindowWidth(const QWidget *widget)
{
    const double zoom = ui::UiMetrics::instance().zoom();
    return widget->window()->width() / (zoom > 0 ? zoom : 1.0);
}

SidebarCollapse::SidebarCollapse(QWidget *owner, state::ProviderContainer &providers,
                                 std::function<void(bool)> changed)
    : QObject(owner), m_owner(owner), m_providers(providers), m_changed(std::move(changed))
{
    m_displayType = displayTypeOf(providers.read(localPrefControllerProvider));
    m_prefs = std::make_shared<state::ProviderSubscription>(providers.listen(
        localPrefControllerProvider,
        [this](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &next) {
            m_displayType = displayTypeOf(next);
            reevaluate();
        }));
    connect(&ui::UiMetrics::instance(), &ui::UiMetrics::changed, this, &SidebarCollapse::reevaluate);
    owner->installEventFilter(this);
    watchWindow();
    m_collapsed = isSidebarCollapsed(logicalWindowWidth(owner), m_displayType);
}

SidebarCollapse::~SidebarCollapse() = default;

void SidebarCollapse::watchWindow()
{
    QWidget *window = m_owner->window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window != m_owner)
        window->installEventFilter(this);
}

bool SidebarCollapse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        watchWindow();
        reevaluate();
    } else if (watched == m_window && event->type() == QEvent::Resize) {
        reevaluate();
    }
    return QObject::eventFilter(watched, event);
}

void SidebarCollapse::reevaluate()
{
    const bool collapsed = isSidebarCollapsed(logicalWindowWidth(m_owner), m_displayType);
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (m_changed)
        m_changed(collapsed);
}

SidebarDot::SidebarDot(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::schemeAccentColor());
    painter.drawEllipse(QRectF(rect()));
}

} // namespace quorin::shell
