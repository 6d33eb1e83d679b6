#pragma once

#include "app/core/tab_type.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// The caption of a tab's entry ("Chat" for messages).
QString tabLabel(TabType tab);
// The code point of the tab's icon in the app's icon font.
char32_t tabIconCodePoint(TabType tab);
// The guided tour's key of the tab's entry; none for tabs the tour does not show.
std::optional<QString> tabShowcaseKey(TabType tab);

// One tab's entry in the sidebar: icon and caption, selected while its tab is the current one.
class TabButton : public QWidget {
    Q_OBJECT
public:
    TabButton(state::ProviderContainer &providers, TabType tab, QList<TabType> tabs, QWidget *parent = nullptr);
    ~TabButton() override;

    TabType tab() const { return m_tab; }

private:
    state::ProviderContainer &m_providers;
    TabType m_tab;
    QList<TabType> m_tabs;
};

} // namespace quorin::shell
