#include "app/shell/shell_sidebar.h"

#include "app/core/flags/app_flags.h"
#include "app/core/state/provider.h"
#include "app/shell/profile_menu.h"
#include "app/shell/quick_link_area.h"
#include "app/shell/quick_links.h"
#include "app/shell/sidebar_layout.h"
#include "app/shell/tab_bar.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quorin::shell {

namespace {

// Holds the profile button with the reconnect dot over its top-right corner.
class ProfileSlot : public QWidget {
public:
    ProfileSlot(ProfileMenu *menu, QWidget *dot, QWidget *parent) : QWidget(parent), m_menu(menu), m_dot(dot)
    {
        menu->setParent(this);
        dot->setParent(this);
        menu->installEventFilter(this);
    }

    QSize sizeHint() const override { return m_menu->size(); }

    void place()
    {
        setFixedSize(m_menu->size());
        m_menu->move(0, 0);
        const int dot = ui::ipx(6);
        m_dot->setGeometry(width() - ui::ipx(4) - dot, ui::ipx(4), dot, dot);
        m_dot->raise();
        updateGeometry();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_menu && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    ProfileMenu *m_menu;
    QWidget *m_dot;
};

} // namespace

ShellSidebar::ShellSidebar(state::ProviderContainer &providers, QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_tabs(std::move(tabs))
{
    m_collapse = new SidebarCollapse(this, providers, [this](bool) { applyLook(); });
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_tabColumn = new QVBoxLayout;
    m_tabColumn->setContentsMargins(0, 0, 0, 0);
    m_tabColumn->setSpacing(0);
    m_layout->addLayout(m_tabColumn);
    m_bottom = new QVBoxLayout;
    m_bottom->setContentsMargins(0, 0, 0, 0);
    m_bottom->setSpacing(0);
    m_layout->addLayout(m_bottom, 1);

    m_profile = new ProfileMenu(providers);
    m_reconnectDot = new SidebarDot;
    auto *slot = new ProfileSlot(m_profile, m_reconnectDot, this);
    m_profileSlot = slot;
    slot->place();

    QPointer<ShellSidebar> guard(this);
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
        providers.listen(accountNeedsReconnectProvider, [guard](const bool *, const bool &) {
            if (guard)
                guard->applyLook();
        })));
    m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(signedInNotifier().listen([guard] {
        if (guard)
            guard->updateSignedIn();
    })));
    updateSignedIn();
    rebuildTabs();
    ui::onStyleChanged(this, [this] { applyLook(); });
}

ShellSidebar::~ShellSidebar() = default;

void ShellSidebar::setTabs(QList<TabType> tabs)
{
    if (tabs == m_tabs)
        return;
    m_tabs = std::move(tabs);
    rebuildTabs();
}

QList<TabButton *> ShellSidebar::tabButtons() const
{
    QList<TabButton *> buttons;
    for (int i = 0; i < m_tabColumn->count(); ++i) {
        if (auto *button = qobject_cast<TabButton *>(m_tabColumn->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

bool ShellSidebar::isCollapsed() const
{
    return m_collapse->collapsed();
}

bool ShellSidebar::showsReconnectDot() const
{
    return m_providers.read(accountNeedsReconnectProvider);
}

void ShellSidebar::rebuildTabs()
{
    while (QLayoutItem *item = m_tabColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const TabType tab : std::as_const(m_tabs)) {
        if (tab != TabType::global)
            m_tabColumn->addWidget(new TabButton(m_providers, tab, m_tabs, this), 0, Qt::AlignHCenter);
    }
}

void ShellSidebar::updateSignedIn()
{
    // The bottom column: a gap, the quick links (signed in only) taking the height left,
    // the profile button.
    while (QLayoutItem *item = m_bottom->takeAt(0)) {
        if (item->widget() == m_quickLinks && m_quickLinks) {
            m_quickLinks->hide();
            m_quickLinks->deleteLater();
            m_quickLinks = nullptr;
        }
        delete item;
    }
    if (signedInNotifier().value()) {
        ui::addStyledSpacing(this, m_bottom, 24);
        m_quickLinks = new QuickLinkArea(m_providers, this);
        m_bottom->addWidget(m_quickLinks, 1);
    } else {
        m_bottom->addStretch(1);
        ui::addStyledSpacing(this, m_bottom, 24);
    }
    m_bottom->addWidget(m_profileSlot, 0, Qt::AlignHCenter);
    applyLook();
}

void ShellSidebar::applyLook()
{
    const bool collapsed = isCollapsed();
    setFixedWidth(ui::ipx(collapsed ? 48 : 72));
    const int vertical = ui::ipx(collapsed ? 12 : 10);
    const int profileBottom = ui::ipx(collapsed ? 10 : 6);
    m_layout->setContentsMargins(0, vertical, 0, vertical + profileBottom);
    m_reconnectDot->setVisible(showsReconnectDot());
    static_cast<ProfileSlot *>(m_profileSlot)->place();
    update();
}

void ShellSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::themeOutlineColor());
}

} // namespace quorin::shell
