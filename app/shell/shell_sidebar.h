#pragma once

#include "app/core/tab_type.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// The column at the window's left edge: one entry per tab, the quick links and the profile
// button.
class ShellSidebar : public QWidget {
    Q_OBJECT
public:
    ShellSidebar(state::ProviderContainer &providers, QList<TabType> tabs, QWidget *parent = nullptr);
    ~ShellSidebar() override;

    void setTabs(QList<TabType> tabs);

private:
    void rebuildTabs();

    state::ProviderContainer &m_providers;
    QList<TabType> m_tabs;
    QVBoxLayout *m_tabColumn;
};

} // namespace quorin::shell
