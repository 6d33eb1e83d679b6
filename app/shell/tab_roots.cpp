#include "app/shell/tab_roots.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/tutorial_hosts.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_view_wiring.h"
#include "app/core/integrations/slack_account_access.h"
#include "app/features/chat/ui/sidebar/chat_tab_screen.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/features/inbox/module/inbox_screens.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/features/task/ui/task_pane_slots.h"
#include "app/features/task/ui/task_tab.h"
#include "app/features/task/ui/task_tab_prefs.h"
#include "app/ui/app_theme.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/resizable_side_panel.h"
#include "app/shell/calendar_tab_hooks.h"
#include "app/shell/tutorial_items.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quorin::shell {

namespace {

Q_LOGGING_CATEGORY(lcShellStart, "quorin.app.startup.shell", QtInfoMsg)

// Tells, once per process, of the first frame painted after the Home pane has its tasks and
// events: the start as a person waits for it (the start-up benchmark reads the line).
class PopulatedFrameReport : public QObject {
public:
    using QObject::QObject;
    static void watch(calendar_view::CalendarPane *pane)
    {
        static bool watched = false;
        if (std::exchange(watched, true))
            return;
        pane->installEventFilter(new PopulatedFrameReport(pane));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && static_cast<calendar_view::CalendarPane *>(watched)->isLoaded()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                qCDebug(lcShellStart, "populated frame");
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

TabEmptyState tabEmptyState(TabType tab)
{
    switch (tab) {
    case TabType::mail:
        return {QStringLiteral("Access and manage your emails"),
                QStringLiteral("Read, reply, forward, compose, search, and archive your emails."),
                QStringLiteral("Connect Mail")};
    case TabType::calendar:
        return {QStringLiteral("Connect your Calendar to begin"),
                QStringLiteral("Sync with Calendar to bring in your schedule and stay organized."),
                QStringLiteral("Connect Calendar")};
    case TabType::messages:
        return {QStringLiteral("Access and manage your Slack"),
                QStringLiteral("Read, reply, and track important conversations in one place."),
                QStringLiteral("Connect Slack")};
    case TabType::task:
        return {QStringLiteral("No tasks today"), {}, {}};
    case TabType::home:
    case TabType::inbox:
        // The inbox side shows the connect tip in place of the day's list.
        return {ui::tutorialTipTitle(ui::FeatureTutorialType::inboxIntegration),
                ui::tutorialTipBody(ui::FeatureTutorialType::inboxIntegration),
                ui::tutorialTipButtonLabel(ui::FeatureTutorialType::inboxIntegration)};
    case TabType::global:
        break;
    }
    return {};
}

void openIntegrationSettings()
{
    openPreferenceWindowOn(QStringLiteral("integration"));
}

namespace {

// The messages tab: the chat screens while there is a Slack workspace to show (signed out,
// the sample one), else the card that connects one. Connecting or removing an account
// changes the local preferences, which switch the face at once.
class MessagesTabFace : public QWidget {
public:
    MessagesTabFace(state::ProviderContainer &providers, TabEmptyState empty, QWidget *parent)
        : QWidget(parent), m_providers(providers), m_lifetime(providers.lifetime()), m_empty(std::move(empty)),
          m_column(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("messagesTabFace"));
        m_column->setContentsMargins(0, 0, 0, 0);
        m_signedOutDemo = !isRealUser(providers.read(authControllerProvider));
        if (!m_signedOutDemo) {
            m_subscription = std::make_shared<state::ProviderSubscription>(
                providers.listen(localPrefControllerProvider, [this](const auto *, const auto &) { rebuild(); }));
        }
        rebuild();
    }

private:
    bool hasWorkspace() const
    {
        if (m_signedOutDemo)
            return true;
        if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
            return false;
        const std::shared_ptr<SlackAccountAccess> slack = m_providers.read(slackAccountAccessProvider);
        return slack && !slack->slackAccounts().isEmpty();
    }

    void rebuild()
    {
        const bool screens = hasWorkspace();
        if (m_face && m_showingScreens == screens)
            return;
        m_showingScreens = screens;
        if (m_face) {
            m_face->hide();
            m_face->deleteLater();
        }
        if (screens) {
            // The tour's create-task step points at the sample message the screen selects.
            m_face = new chat_ui::ChatTabScreen(m_providers, this);
        } else {
            m_face = new ui::IntegrationConnectPlaceholder(m_empty.title, m_empty.body, m_empty.buttonLabel,
                                                           [] { openIntegrationSettings(); }, this);
        }
        m_column->addWidget(m_face);
        m_face->show();
    }

    state::ProviderContainer &m_providers;
    std::weak_ptr<const bool> m_lifetime;
    TabEmptyState m_empty;
    QVBoxLayout *m_column;
    bool m_signedOutDemo = false;
    bool m_showingScreens = false;
    QPointer<QWidget> m_face;
    std::shared_ptr<state::ProviderSubscription> m_subscription;
};

} // namespace

QWidget *tabRootFor(TabType tab, state::ProviderContainer &providers, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("tabRoot_") + toString(tab));
    if (tab == TabType::global) {
        page->setFixedSize(0, 0);
        return page;
    }
    // A shell whose container went (a sign-in or sign-out replaced it) may still be asked
    // for a page before it goes itself: it gets an empty one, and nothing reads the old
    // container.
    if (providers.isDisposed())
        return page;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    const TabEmptyState empty = tabEmptyState(tab);
    switch (tab) {
    case TabType::home:
    case TabType::inbox: {
        // The inbox panel beside the calendar pane; a row dragged onto the pane becomes a
        // task or an event there.
        installCalendarTabHooks(providers);
        const std::weak_ptr<LocalPrefController> localPrefs = providers.notifier(localPrefControllerProvider);
        ui::InboxCalendarLayout::Settings settings;
        auto *pane = new calendar_view::CalendarPane(providers, tab);
        calendar_view::wireCalendarPane(*pane);
        QPointer<calendar_view::CalendarPane> paneGuard(pane);
        inbox_ui::InboxPanelDrag drag;
        drag.moved = [paneGuard](const QPointF &position) {
            if (paneGuard && paneGuard->inboxDragMoved)
                paneGuard->inboxDragMoved(position);
        };
        drag.ended = [paneGuard](const QVariant &item, const QPointF &position) {
            if (paneGuard && paneGuard->inboxItemDropped)
                paneGuard->inboxItemDropped(item, position);
        };
        drag.suggested = [paneGuard](const QVariant &item, const QDateTime &start, const QDateTime &end,
                                     bool isAllDay, bool isEvent, const QPoint &popupTopLeft) {
            if (paneGuard && paneGuard->inboxSuggestionChosen)
                paneGuard->inboxSuggestionChosen(item, start, end, isAllDay, isEvent, popupTopLeft);
        };
        QWidget *list = inbox_ui::createInboxPanel(providers, tab, std::move(drag));
        list->setObjectName(QStringLiteral("inboxListSide"));
        settings.list = list;
        if (tab == TabType::home)
            PopulatedFrameReport::watch(pane);
        settings.calendar = pane;
        if (!isRealUser(providers.read(authControllerProvider))) {
            // The tour's first steps: the inbox side, its first row, and the pane.
            attachTourStep(list, QStringLiteral("inboxListDescriptionShowcaseKey"));
            attachTourStep(list, QStringLiteral("inboxItemShowcaseKey"));
            attachTourStep(pane, QStringLiteral("taskCalendarShowcaseKey"));
        }
        if (const std::shared_ptr<LocalPrefController> controller = localPrefs.lock()) {
            if (const LocalPrefEntity *record = controller->state().valueOrNull())
                settings.storedListWidth = record->inboxListWidth;
        }
        settings.storeListWidth = [localPrefs](double width) {
            if (const std::shared_ptr<LocalPrefController> controller = localPrefs.lock())
                startTask(controller->update({.inboxListWidth = width}), "storing the inbox list width");
        };
        column->addWidget(new ui::InboxCalendarLayout(std::move(settings), page));
        break;
    }
    case TabType::mail: {
        auto *screen = new mail_ui::MailTabScreen(providers, page);
        column->addWidget(screen);
        // The tour's create-task step points at the sample thread the list opens for it.
        break;
    }
    case TabType::calendar: {
        installCalendarTabHooks(providers);
        auto *screen = new calendar_view::CalendarScreen(providers, page);
        calendar_view::wireCalendarScreen(*screen);
        column->addWidget(screen);
        break;
    }
    case TabType::task: {
        // What the task tab keeps outside the task feature: the pane widths and the
        // user's task settings.
        const std::shared_ptr<task::TaskTabPrefs> prefs = providers.read(task::taskTabPrefsProvider);
        const std::weak_ptr<LocalPrefController> localPrefs = providers.notifier(localPrefControllerProvider);
        const std::weak_ptr<AuthController> auth = providers.notifier(authControllerProvider);
        auto storedPrefs = [localPrefs]() -> std::optional<LocalPrefEntity> {
            const std::shared_ptr<LocalPrefController> controller = localPrefs.lock();
            if (!controller)
                return std::nullopt;
            const LocalPrefEntity *record = controller->state().valueOrNull();
            return record ? std::optional<LocalPrefEntity>(*record) : std::nullopt;
        };
        prefs->sidebarWidth = [storedPrefs] {
            const std::optional<LocalPrefEntity> record = storedPrefs();
            return record ? record->taskSidebarWidth : std::nullopt;
        };
        prefs->detailWidth = [storedPrefs] {
            const std::optional<LocalPrefEntity> record = storedPrefs();
            return record ? record->taskDetailWidth : std::nullopt;
        };
        prefs->storeSidebarWidth = [localPrefs](double width) {
            if (const std::shared_ptr<LocalPrefController> controller = localPrefs.lock())
                startTask(controller->update({.taskSidebarWidth = width}), "storing the task sidebar width");
        };
        prefs->storeDetailWidth = [localPrefs](double width) {
            if (const std::shared_ptr<LocalPrefController> controller = localPrefs.lock())
                startTask(controller->update({.taskDetailWidth = width}), "storing the task detail width");
        };
        prefs->defaultDurationMinutes = [auth]() -> std::optional<qint64> {
            const std::shared_ptr<AuthController> controller = auth.lock();
            return controller ? controller->state().taskDefaultDurationInMinutes : std::nullopt;
        };
        prefs->completedTaskOption = [auth]() -> std::optional<QString> {
            const std::shared_ptr<AuthController> controller = auth.lock();
            if (!controller || !controller->state().completedTaskOptionType)
                return std::nullopt;
            return enumName(*controller->state().completedTaskOptionType);
        };
        column->addWidget(new task::TaskTab(providers, task::taskPaneSlots(providers), page));
        break;
    }
    case TabType::messages: {
        auto *face = new MessagesTabFace(providers, empty, page);
        column->addWidget(face);
        break;
    }
    default: {
        auto *placeholder = new ui::IntegrationConnectPlaceholder(empty.title, empty.body, empty.buttonLabel,
                                                                  [] { openIntegrationSettings(); }, page);
        column->addWidget(placeholder);
        // Without a connected account the mail and chat tabs' create-task steps point at
        // the card that connects one.
        if (!isRealUser(providers.read(authControllerProvider))) {
            if (tab == TabType::mail)
                attachTourStep(placeholder->card(), QStringLiteral("mailCreateTaskShowcaseKey"));
            else if (tab == TabType::messages)
                attachTourStep(placeholder->card(), QStringLiteral("chatCreateTaskShowcaseKey"));
        }
        break;
    }
    }
    return page;
}

} // namespace quorin::shell
