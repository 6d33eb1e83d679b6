#pragma once

#include "app/core/state/value_notifier.h"
#include "app/core/tab_type.h"
#include "app/shell/shell_shortcuts.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QStackedWidget;

namespace quorin {
struct ShellNotifiers;
namespace state {
class ProviderContainer;
}
namespace ui {
class ShowcaseTour;
class TabKeyEventScope;
struct KeyEventInfo;
} // namespace ui
} // namespace quorin

namespace quorin::shell {

class AppWindowTitleBar;
class ShellSidebar;

// The visible content of the main window: the title bar over the sidebar and the pages of
// every tab, of which the current tab's is shown while all stay alive. It answers the
// window-wide shortcuts and, for the signed-out user, hosts the guided tour.
class ShellBody : public QWidget {
    Q_OBJECT
public:
    ShellBody(state::ProviderContainer &providers, QList<TabType> tabs, QWidget *parent = nullptr);
    ~ShellBody() override;

    void setTabs(QList<TabType> tabs);
    const QList<TabType> &tabs() const { return m_tabs; }
    // The page of `tab`, made with the body; none for a tab not in the list.
    QWidget *page(TabType tab) const { return m_pages.value(tab); }
    QWidget *currentPage() const;
    AppWindowTitleBar *titleBar() const { return m_titleBar; }
    ShellSidebar *sidebar() const { return m_sidebar; }
    // The tour host: only for the signed-out user.
    ui::ShowcaseTour *tour() const { return m_tour; }

    // Whether the key press was taken; with `probe` zoom and close are reported, not done.
    bool handleShellShortcut(const ui::KeyEventInfo &info, bool probe = false);
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // Maps the title bar's showcase keys to their targets and starts the tour.
    void startTour(const QStringList &showcaseKeys);
    void onShowcaseStepStart(int index, const QString &targetKey);
    void onShowcaseStepComplete(int index, const QString &targetKey);
    void onShowcaseFinish();

private:
    void followCurrentTab();
    void followShowcaseKey();
    void rebuildPages();
    void applyTextScale();
    void zoomBy(double step);
    double windowRatio() const;

    state::ProviderContainer &m_providers;
    std::shared_ptr<ShellNotifiers> m_notifiers;
    QList<TabType> m_tabs;
    QMap<TabType, QWidget *> m_pages;
    AppWindowTitleBar *m_titleBar = nullptr;
    ShellSidebar *m_sidebar = nullptr;
    QStackedWidget *m_stack = nullptr;
    ui::TabKeyEventScope *m_keys = nullptr;
    ui::ShowcaseTour *m_tour = nullptr;
    QStringList m_tourTargets;
    ValueNotifier<TabType>::Subscription m_tabSubscription;
    ValueNotifier<std::optional<QString>>::Subscription m_showcaseSubscription;
};

// Closes every dialog and popup of the root, down to its first route.
void popToFirstRoute();

} // namespace quorin::shell
