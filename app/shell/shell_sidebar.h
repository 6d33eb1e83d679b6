#pragma once

#include "app/core/tab_type.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

class ProfileMenu;
class QuickLinkArea;
class SidebarCollapse;
class TabButton;

// The column at the window's left edge: one entry per tab, the quick links and the profile
// button.
class ShellSidebar : public QWidget {
    Q_OBJECT
public:
    ShellSidebar(state::ProviderContainer &providers, QList<TabType> tabs, QWidget *parent = nullptr);
    ~ShellSidebar() override;

    void setTabs(QList<TabType> tabs);

    const QList<TabType> &tabs() const { return m_tabs; }
    QList<TabButton *> tabButtons() const;
    // Shown only while a real user is signed in.
    QuickLinkArea *quickLinkArea() const { return m_quickLinks; }
    ProfileMenu *profileMenu() const { return m_profile; }
    bool isCollapsed() const;
    bool showsReconnectDot() const;
    QWidget *reconnectDot() const { return m_reconnectDot; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildTabs();
    void applyLook();
    void updateSignedIn();

    state::ProviderContainer &m_providers;
    QList<TabType> m_tabs;
    SidebarCollapse *m_collapse;
    QVBoxLayout *m_layout;
    QVBoxLayout *m_tabColumn;
    QVBoxLayout *m_bottom;
    QuickLinkArea *m_quickLinks = nullptr;
    QWidget *m_profileSlot;
    ProfileMenu *m_profile;
    QWidget *m_reconnectDot;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::shell
