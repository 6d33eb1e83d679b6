/*
 * Builds the main window's content, a title bar above a sidebar and a stack of tab pages, and
 * keeps it in step with shared notifiers. The current tab notifier selects the page, and the
 * showcase key notifier drives the tab notifier, so the tour switches tabs by the same path as any
 * other change. Zoom shortcuts only store a preference, while the text scale is applied here as
 * the body's font. For a user who is not a real one it also runs a tour that ends in the sign-in
 * dialog.
 */
#include "app/shell/shell_body.h"

#include "app/core/backend/backend_start.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/feedback_store.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/shell/main_window_frame.h"
#include "app/shell/shell_sidebar.h"
#include "app/shell/tab_roots.h"
#include "app/shell/title_bar.h"
#include "app/shell/tutorial_items.h"
#include "app/ui/key_router.h"
#include "app/ui/root_host.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quorin::shell {

// Closes everything above the bottom route by popping until that route is reached. With no host or
// no routes there is no first route to keep, so it returns early.
void popToFirstRoute()
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root || root->routes().isEmpty())
        return;
    ui::Route *first = root->routes().first();
    root->popUntil([first](ui::Route *route) { return route == first; });
}

ShellBody::ShellBody(state::ProviderContainer &providers, QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_notifiers(currentShellNotifiers()), m_tabs(std::move(tabs))
{
    // Read once: whether this body offers a tour is settled at construction and does not follow a
    // later sign-in.
    const bool realUser = isRealUser(providers.read(authControllerProvider));

    // Automatic error reports go out from now on, for whoever is signed in while this body
    // lives.
    QPointer<ShellBody> self(this);
    state::ProviderContainer *container = &providers;
    // The callback can be called after this body is gone. It tests the body first, so the
    // container pointer is not used once the body has been destroyed, and the placeholder user is
    // returned instead.
    setErrorReportShell(ErrorReportShell{
        [self, container]() -> UserEntity {
            if (!self || container->isDisposed())
                return placeholderUser();
            return container->read(authControllerProvider);
        },
        backend::startedBackendClient(providers)});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new AppWindowTitleBar(
        providers, [self](const QStringList &showcaseKeys) {
            if (self)
                self->startTour(showcaseKeys);
        },
        this);
    column->addWidget(m_titleBar);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ShellSidebar(providers, m_tabs, this);
    row->addWidget(m_sidebar);
    m_stack = new QStackedWidget(this);
    row->addWidget(m_stack, 1);
    column->addLayout(row, 1);
    // Needs the stack to exist. It also selects the current tab's page, since the subscription
    // made further down reports only changes.
    rebuildPages();

    m_keys = new ui::TabKeyEventScope(this);
    m_keys->whileComposeOpen = true;
    m_keys->whileEditing = false;
    // Zoom, close and Escape work whatever route is on top.
    m_keys->windowLevel = true;
    // Real key presses come through here, so the probe flag is false and the shortcut is carried
    // out.
    m_keys->onKeyDown = [this](const ui::KeyEventInfo &info) { return handleShellShortcut(info, false); };

    // The tour exists only in this case; startTour returns at once when m_tour is null.
    if (!realUser) {
        m_titleBar->setTutorialItems(tutorialItemForKey);
        m_tour = new ui::ShowcaseTour(ui::UiGlobals::rootHost(), this);
        m_tour->onStepStart = [this](int index, const QString &key) { onShowcaseStepStart(index, key); };
        m_tour->onStepComplete = [this](int index, const QString &key) { onShowcaseStepComplete(index, key); };
        m_tour->onFinish = [this] { onShowcaseFinish(); };
        m_tour->describeStep = describeTourStep;
    }

    m_tabSubscription = m_notifiers->currentTab.listen([this] { followCurrentTab(); });
    m_showcaseSubscription = m_notifiers->currentShowcaseKey.listen([this] { followShowcaseKey(); });
    connect(&ui::UiMetrics::instance(), &ui::UiMetrics::changed, this, [this] { applyTextScale(); });
    // Applied once by hand, because the signal above covers later changes only.
    applyTextScale();
}

ShellBody::~ShellBody() = default;

QWidget *ShellBody::currentPage() const
{
    return m_stack->currentWidget();
}

void ShellBody::setTabs(QList<TabType> tabs)
{
    // The order is part of the comparison, so the same tabs in another order still rebuild the
    // stack.
    if (tabs == m_tabs)
        return;
    m_tabs = std::move(tabs);
    m_sidebar->setTabs(m_tabs);
    rebuildPages();
}

void ShellBody::rebuildPages()
{
    // Pages of tabs that stay are kept as they are; only new tabs get a page.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (m_tabs.contains(it.key())) {
            ++it;
            continue;
        }
        // Taking a page out of the stack does not delete it. Its deletion waits for the event
        // loop, so a page whose own handler led here is not destroyed while that handler runs.
        m_stack->removeWidget(it.value());
        it.value()->deleteLater();
        it = m_pages.erase(it);
    }
    for (int index = 0; index < m_tabs.size(); ++index) {
        const TabType tab = m_tabs[index];
        // A tab without a page gives null, which marks it as new.
        QWidget *page = m_pages.value(tab);
        if (!page) {
            page = tabRootFor(tab, m_providers, m_stack);
            m_pages.insert(tab, page);
        } else {
            // A kept page is taken out and put back so that it lands at its new index. Going from
            // home, mail to home, messages, mail: home returns to 0, messages goes in at 1 and
            // pushes mail along, then mail is set at 2.
            m_stack->removeWidget(page);
        }
        m_stack->insertWidget(index, page);
    }
    // Removing and inserting pages can move the stack's selection, so it is set again from the
    // notifier.
    followCurrentTab();
}

void ShellBody::followCurrentTab()
{
    const qsizetype index = m_tabs.indexOf(m_notifiers->currentTab.value());
    // A current tab that is not among the tabs leaves the shown page as it is.
    if (index >= 0)
        m_stack->setCurrentIndex(int(index));
}

void ShellBody::applyTextScale()
{
    ui::UiMetrics &metrics = ui::UiMetrics::instance();
    const double clamped = shellTextScale(metrics.textScale());
    // This ends after one more pass only because shellTextScale leaves a value it has already
    // limited unchanged.
    if (clamped != metrics.textScale()) {
        metrics.setTextScale(clamped);
        return; // the change comes back here
    }
    // Starts from the application font and not from this widget's own, so repeated calls do not
    // multiply: 10 pt at scale 1.2 and zoom 1.5 is 18 pt each time. A font sized in pixels reports
    // no positive point size and is left alone.
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * clamped * metrics.zoom());
    setFont(font);
}

bool ShellBody::handleShellShortcut(const ui::KeyEventInfo &info, bool probe)
{
    const ShellShortcut shortcut = shellShortcutFor(ui::KeyRouter::instance().pressedKeys(), info.key);
    switch (shortcut) {
    case ShellShortcut::none:
        return false;
    case ShellShortcut::zoomOut:
    case ShellShortcut::zoomIn:
    case ShellShortcut::resetZoom:
        // The key counts as handled even when nobody is signed in, so a zoom shortcut is not
        // passed on as ordinary input.
        if (!probe && signedInNotifier().value()) {
            if (shortcut == ShellShortcut::zoomOut)
                zoomOut();
            else if (shortcut == ShellShortcut::zoomIn)
                zoomIn();
            else
                resetZoom();
        }
        return true;
    case ShellShortcut::closeWindow:
        if (!probe)
            closeMainWindow(this);
        return true;
    case ShellShortcut::popRoute: {
        ui::RootHost *root = ui::UiGlobals::rootHost();
        return root && root->pop();
    }
    }
    return false;
}

double ShellBody::windowRatio() const
{
    return window() ? window()->devicePixelRatioF() : 1.0;
}

void ShellBody::zoomBy(double step)
{
    // A shortcut may arrive while the app shuts down, and the container must not be read once
    // disposed.
    if (m_providers.isDisposed())
        return;
    const state::AsyncValue<LocalPrefEntity> prefs = m_providers.read(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs.valueOrNull();
    LocalPrefUpdate change;
    // Preferences that are still loading, failed or hold no ratio give an empty value; the
    // window's own ratio is passed along with it.
    change.devicePixelRatio = zoomedRatio(record ? record->devicePixelRatio : std::nullopt, windowRatio(), step);
    startTask(m_providers.notifier(localPrefControllerProvider)->update(change), "storing the zoom");
}

void ShellBody::zoomIn()
{
    zoomBy(kZoomStep);
}

void ShellBody::zoomOut()
{
    zoomBy(-kZoomStep);
}

void ShellBody::resetZoom()
{
    if (m_providers.isDisposed())
        return;
    LocalPrefUpdate change;
    // Clearing has a flag of its own, separate from the ratio field that zoomBy fills.
    change.clearDevicePixelRatio = true;
    startTask(m_providers.notifier(localPrefControllerProvider)->update(change), "clearing the zoom");
}

void ShellBody::startTour(const QStringList &showcaseKeys)
{
    if (!m_tour)
        return;
    // Keys without a tutorial item are dropped before the tour starts, so this list and the tour's
    // step indexes stay aligned. onShowcaseStepComplete relies on that.
    m_tourTargets.clear();
    for (const QString &key : showcaseKeys) {
        if (const std::optional<ui::TutorialItem> item = tutorialItemForKey(key))
            m_tourTargets << item->targetKey;
    }
    if (m_tourTargets.isEmpty())
        return;
    // The tour looks for the first step's control before it announces the step, so the
    // step's tab is shown first.
    m_notifiers->currentShowcaseKey.setValue(showcaseKeyForTarget(m_tourTargets.first()));
    m_tour->start(m_tourTargets);
}

void ShellBody::onShowcaseStepStart(int index, const QString &targetKey)
{
    // Later steps had their tab shown when the step before them completed.
    if (index != 0)
        return;
    m_notifiers->currentShowcaseKey.setValue(showcaseKeyForTarget(targetKey));
}

void ShellBody::onShowcaseStepComplete(int index, const QString &)
{
    // Shows the next step's tab ahead of the tour, which looks for the control before announcing
    // the step. A negative index counts as step 0, so -1 leads to step 1; after the last step
    // there is nothing to show.
    const int next = std::max(index, 0) + 1;
    if (next < m_tourTargets.size())
        m_notifiers->currentShowcaseKey.setValue(showcaseKeyForTarget(m_tourTargets[next]));
}

void ShellBody::onShowcaseFinish()
{
    // The key is cleared and the tour's routes are closed before the dialog opens, so this
    // clean-up cannot act on the dialog.
    m_notifiers->currentShowcaseKey.setValue(std::nullopt);
    popToFirstRoute();
    if (!m_providers.isDisposed())
        showSignInDialog(m_providers);
}

void ShellBody::followShowcaseKey()
{
    const std::optional<ShowcaseTabMove> move = tabForShowcaseKey(m_notifiers->currentShowcaseKey.value());
    if (!move)
        return;
    // Routes above the first are closed before the tab changes, so the new page is not left
    // covered. Setting the tab then reaches followCurrentTab through its subscription.
    if (move->popToFirstRoute)
        popToFirstRoute();
    m_notifiers->currentTab.setValue(move->tab);
}

} // namespace quorin::shell
