#include "app/shell/shell_module.h"

#include "app/core/errors.h"
#include "app/core/start_task.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/oauth_entity.h"
#include "app/features/auth/integrations/connect_accounts.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/features/calendar/application/calendar_integration_list_controller.h"
#include "app/features/calendar/application/calendar_refresh.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/application/mail_integration_list_controller.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_user.h"
#include "app/shell/calendar_editing_glue.h"
#include "app/shell/event_editor_session.h"
#include "app/shell/event_popup_session_bridge.h"
#include "app/shell/main_shell.h"
#include "app/shell/main_window_frame.h"
#include "app/shell/time_saved_summary.h"
#include "app/ui/dialogs.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/window_frame.h"

#include <QPointer>

namespace quorin {

namespace {

QWidget *buildMainPage(QWidget *parent, startup::AppContainer &container)
{
    return new shell::MainShell(container.providers(), QString::fromLatin1(shell::kMainShellKey), parent);
}

// The signed-out workspace: the shell of the demonstration user with the sign-in dialog
// over it. The sign-in screen starts every sign-in with fresh shell notifiers.
QWidget *buildSignedOutPage(QWidget *parent, startup::AppContainer &container)
{
    resetShellGlobals();
    state::ProviderContainer *providers = &container.providers();
    auto *page = new shell::MainShell(*providers, QString::fromLatin1(shell::kSignedOutShellKey), parent);
    // The page dies before its container is disposed, so the pointer is good while the
    // page can still hear its first frame.
    QObject::connect(
        page, &shell::MainShell::firstFrameDone, page,
        [providers, page] {
            if (providers->isDisposed())
                return;
            providers->notifier(localPrefControllerProvider)->replaceRecord(demoLocalPrefs());
            QPointer<ui::ModalDialogRoute> dialog = showSignInDialog(*providers);
            // The dialog belongs to this page: when the page goes (a sign-in brings the
            // signed-in container's screens), the dialog goes with it.
            if (dialog) {
                QObject::connect(page, &QObject::destroyed, dialog, [dialog] {
                    if (dialog && !dialog->isClosed())
                        dialog->close();
                });
            }
        },
        Qt::SingleShotConnection);
    return page;
}

// The task side reads the user's task settings from the auth state's user: the signed-in
// user's record, or the demonstration user's while nobody is signed in.
void handUserRecordToTasks(state::ProviderContainer &container)
{
    const std::weak_ptr<AuthController> auth = container.notifier(authControllerProvider);
    container.read(taskUserSourceProvider)->read = [auth]() -> std::optional<TaskUserRecord> {
        const std::shared_ptr<AuthController> controller = auth.lock();
        if (!controller || !controller->mounted())
            return std::nullopt;
        const UserEntity &user = controller->state();
        TaskUserRecord record;
        record.id = user.id;
        record.email = user.email;
        record.taskColorHex = user.taskColorHex;
        record.taskDefaultDurationInMinutes = user.taskDefaultDurationInMinutes;
        record.defaultTaskReminderType = user.defaultTaskReminderType;
        record.defaultAllDayTaskReminderType = user.defaultAllDayTaskReminderType;
        if (user.completedTaskOptionType)
            record.completedTaskOptionType = enumName(*user.completedTaskOptionType);
        record.taskCompletionSound = user.taskCompletionSound;
        return record;
    };
}

std::optional<IntegrationService> integrationServiceOf(OAuthType type)
{
    switch (type) {
    case OAuthType::google: return IntegrationService::google;
    case OAuthType::microsoft: return IntegrationService::microsoft;
    default: return std::nullopt;
    }
}

std::optional<QList<MailIntegrationAccount>> mailAccountsOf(const state::AsyncValue<LocalPrefEntity> &prefs)
{
    const LocalPrefEntity *record = prefs.valueOrNull();
    if (!record)
        return std::nullopt;
    QList<MailIntegrationAccount> accounts;
    for (const OAuthEntity &account : record->mailOAuths.value_or(QList<OAuthEntity>())) {
        if (const std::optional<IntegrationService> service = integrationServiceOf(account.type))
            accounts << MailIntegrationAccount{account.email, *service, oAuthEntityToJson(account)};
    }
    return accounts;
}

// The mail side keeps its own view of the connected mail accounts: the preference record's
// mail list, published on every change, and stored back into the record when the mail
// settings change it.
state::ProviderSubscription handMailAccountsToMail(state::ProviderContainer &container)
{
    const std::shared_ptr<MailAccountsController> accounts = container.notifier(mailAccountsProvider);
    const std::weak_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    accounts->setStore([prefs](QList<MailIntegrationAccount> list) -> QCoro::Task<> {
        QList<OAuthEntity> records;
        records.reserve(list.size());
        for (const MailIntegrationAccount &account : list)
            records << oAuthEntityFromJson(account.record);
        const std::shared_ptr<LocalPrefController> controller = prefs.lock();
        if (!controller)
            throw StateError(QStringLiteral("The preferences are gone"));
        // Started first: a braced argument inside the co_await would be destroyed twice.
        auto storing = controller->update({.mailOAuths = std::move(records)});
        co_await storing;
    });
    const std::weak_ptr<MailAccountsController> target = accounts;
    return container.listen(
        localPrefControllerProvider,
        [target](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &next) {
            // The record reads again after every change of the user: the accounts stay
            // what they were meanwhile, or each read would reload every mail list twice.
            if (next.isLoading() && !next.valueOrNull())
                return;
            if (const std::shared_ptr<MailAccountsController> controller = target.lock())
                controller->setAccounts(mailAccountsOf(next));
        },
        true);
}

std::optional<QList<CalendarIntegrationAccount>> calendarAccountsOf(const state::AsyncValue<LocalPrefEntity> &prefs)
{
    const LocalPrefEntity *record = prefs.valueOrNull();
    if (!record)
        return std::nullopt;
    QList<CalendarIntegrationAccount> accounts;
    for (const OAuthEntity &account : record->calendarOAuths.value_or(QList<OAuthEntity>())) {
        if (const std::optional<IntegrationService> service = integrationServiceOf(account.type))
            accounts << CalendarIntegrationAccount{account.email, *service, oAuthEntityToJson(account)};
    }
    return accounts;
}

QCoro::Task<std::optional<CalendarIntegrationAccount>> connectCalendarAccountOf(IntegrationService service)
{
    std::optional<OAuthEntity> account;
    if (service == IntegrationService::google) {
        auto connecting = integrations::connectGoogleAccount(integrations::googleCalendarScopes(), QStringLiteral("calendar"));
        account = co_await connecting;
    } else {
        auto connecting =
            integrations::connectMicrosoftAccount(integrations::microsoftCalendarScopes(), QStringLiteral("calendar"));
        account = co_await connecting;
    }
    if (!account)
        co_return std::nullopt;
    co_return CalendarIntegrationAccount{account->email, service, oAuthEntityToJson(*account)};
}

// The calendar side's view of the connected calendar accounts, as for mail: the record's
// calendar list on every change, stored back when the calendar settings change it, and
// the accounts feature's sign-in for a new calendar account.
state::ProviderSubscription handCalendarAccountsToCalendar(state::ProviderContainer &container)
{
    const std::shared_ptr<CalendarAccountsController> accounts = container.notifier(calendarAccountsProvider);
    const std::weak_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    accounts->setStore([prefs](QList<CalendarIntegrationAccount> list) -> QCoro::Task<> {
        QList<OAuthEntity> records;
        records.reserve(list.size());
        for (const CalendarIntegrationAccount &account : list)
            records << oAuthEntityFromJson(account.record);
        const std::shared_ptr<LocalPrefController> controller = prefs.lock();
        if (!controller)
            throw StateError(QStringLiteral("The preferences are gone"));
        auto storing = controller->update({.calendarOAuths = std::move(records)});
        co_await storing;
    });
    accounts->setConnect(connectCalendarAccountOf);
    const std::weak_ptr<CalendarAccountsController> target = accounts;
    return container.listen(
        localPrefControllerProvider,
        [target](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &next) {
            if (const std::shared_ptr<CalendarAccountsController> controller = target.lock())
                controller->setAccounts(calendarAccountsOf(next));
        },
        true);
}

MailInboxFilters mailInboxFiltersOf(const UserEntity &user)
{
    MailInboxFilters filters;
    const QMap<QString, MailInboxFilterType> types = user.mailInboxFilterTypes.value_or(QMap<QString, MailInboxFilterType>());
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        switch (it.value()) {
        case MailInboxFilterType::none: filters.types.insert(it.key(), MailInboxFilterKind::none); break;
        case MailInboxFilterType::withSpecificLables:
            filters.types.insert(it.key(), MailInboxFilterKind::withSpecificLabels);
            break;
        case MailInboxFilterType::all: filters.types.insert(it.key(), MailInboxFilterKind::all); break;
        }
    }
    filters.labelIds = user.mailInboxFilterLabelIds.value_or(QMap<QString, QStringList>());
    return filters;
}

// Whose unified inbox the mail side fills: the auth state's user (the demonstration user
// while nobody is signed in) with its inbox filter per mail account.
state::ProviderSubscription handInboxUserToMail(state::ProviderContainer &container)
{
    const std::weak_ptr<InboxMailUserController> target = container.notifier(inboxMailUserProvider);
    return container.listen(
        authControllerProvider,
        [target](const UserEntity *, const UserEntity &user) {
            if (const std::shared_ptr<InboxMailUserController> controller = target.lock())
                controller->setUser({user.id, mailInboxFiltersOf(user)});
        },
        true);
}

// The reloads of the other features' lists that the calendar refreshes start, each only
// on a controller that exists; the calendar module adds the calendar list's part.
void handOtherListsToCalendarRefresh(startup::AppStart &)
{
    CalendarRefreshHooks hooks = calendarRefreshHooks();
    hooks.reloadCalendarTasks = [](state::ProviderContainer &container, bool showLoading) {
        if (const auto tasks = container.notifierIfExists(calendarTaskListControllerProvider))
            startTask(tasks->reloadCalendarTasks(showLoading), "reloading the calendars' tasks");
    };
    hooks.loadMailLabels = [](state::ProviderContainer &container) {
        if (const auto labels = container.notifierIfExists(mailLabelListControllerProvider))
            startTask(labels->loadLabels(true), "reloading the mail labels");
    };
    hooks.loadInitialMailList = [](state::ProviderContainer &container) {
        if (const auto mails = container.notifierIfExists(mailListControllerProvider))
            startTask(mails->refreshCurrentLabel(), "reloading the mail list");
    };
    hooks.loadMailThread = [](state::ProviderContainer &container, TabType tab) {
        if (const auto thread = container.notifierIfExists(mailThreadListControllerProvider(tab)))
            startTask(thread->loadThread(), "reloading a tab's open mail thread");
    };
    hooks.loadMessagesAndReplies = [](state::ProviderContainer &container, TabType tab) {
        if (const auto messages = container.notifierIfExists(messageListControllerProvider(tab)))
            startTask(messages->loadMessages(), "reloading a tab's chat messages");
        if (const auto replies = container.notifierIfExists(messageReplyListControllerProvider(tab)))
            startTask(replies->loadReplies(), "reloading a tab's thread replies");
    };
    setCalendarRefreshHooks(std::move(hooks));
}

} // namespace

startup::AppModule shellModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("shell");
    module.warmUp.started.push_back(handUserRecordToTasks);
    module.warmUp.started.push_back(handSessionToEventEditor);
    module.warmUp.started.push_back(shell::handSessionToEventPopup);
    module.warmUp.started.push_back(shell::handEditingToCalendarAndTasks);
    module.warmUp.started.push_back(shell::handSessionToTimeSaved);
    module.warmUp.keptAlive.push_back(handMailAccountsToMail);
    module.warmUp.keptAlive.push_back(handCalendarAccountsToCalendar);
    module.warmUp.keptAlive.push_back(handInboxUserToMail);
    module.routes.push_back({QString::fromLatin1(startup::kMainRoute), buildMainPage});
    module.routes.push_back({QString::fromLatin1(startup::kAuthRoute), buildSignedOutPage});
    module.onStart.push_back(handOtherListsToCalendarRefresh);
    module.onStart.push_back([](startup::AppStart &start) {
        shell::setMainWindowFrame(
            start.plugins.plugin<engine::WindowFrame>(QString::fromLatin1(engine::kWindowFramePluginName)));
    });
    return module;
}

} // namespace quorin
