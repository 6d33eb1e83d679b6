#include "app/shell/shell_sidebar.h"

#include "app/shell/tab_bar.h"

#include <QVBoxLayout>

namespace quorin::shell {

ShellSidebar::ShellSidebar(state::ProviderContainer &providers, QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_tabs(std::move(tabs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    m_tabColumn = new QVBoxLayout;
    m_tabColumn->setContentsMargins(0, 0, 0, 0);
    m_tabColumn->setSpacing(0);
    layout->addLayout(m_tabColumn);
    layout->addStretch(1);
    setFixedWidth(72);
    rebuildTabs();
}

ShellSidebar::~ShellSidebar() = default;

void ShellSidebar::setTabs(QList<TabType> tabs)
{
    if (tabs == m_tabs)
        return;
    m_tabs = std::move(tabs);
    rebuildTabs();
}

void ShellSidebar::rebuildTabs()
{
    while (auto *item = m_tabColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TabType tab : std::as_const(m_tabs)) {
        if (tab != TabType::global)
            m_tabColumn->addWidget(new TabButton(m_providers, tab, m_tabs, this));
    }
}

} // namespace quorin::shell
