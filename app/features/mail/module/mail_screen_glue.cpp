#include "app/features/mail/module/mail_screen_glue.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/tutorial_hosts.h"
#include "app/features/mail/ui/details/mail_screen_hooks.h"
#include "app/features/task/ui/task_editor_popup.h"
#include "app/features/time_saved/logic/user_action_recorder.h"

namespace quorin {

namespace {

LinkedMailEntity linkedMailOf(const MailEntity &mail)
{
    const std::optional<MailUserEntity> sender = mail.sender();
    LinkedMailEntity linked;
    linked.title = mail.subject().value_or(QString());
    linked.hostMail = mail.hostEmail;
    linked.fromName = sender ? (sender->name && !sender->name->isEmpty() ? *sender->name : sender->email) : QString();
    linked.messageId = mail.messageIdOf().value_or(QString());
    linked.threadId = mail.threadId().value_or(QString());
    linked.type = mail.type;
    linked.date = mail.receivedAt().value_or(QDateTime::currentDateTime());
    linked.link = mail.webLink();
    linked.pageToken = mail.pageToken;
    linked.labelIds = mail.headLabelIds().value_or(QStringList());
    linked.encrypted = true;
    linked.timezone = mail.timeZoneOffsetText();
    return linked;
}

} // namespace

void fillMailScreenHooks(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    state::ProviderContainer *c = &container;
    container.read(mail_ui::mailScreenHooksProvider)->openCreateTask = [c](const mail_ui::MailTaskRequest &request) {
        if (c->isDisposed())
            return;
        const UserEntity user = c->read(authControllerProvider);
        // The details header takes the user's event length, the row's menu the task length.
        const std::optional<qint64> chosen = request.fromDetails ? user.defaultDurationInMinutes : user.taskDefaultDurationInMinutes;
        task::TaskEditorPopupInputs inputs;
        inputs.isEvent = false;
        inputs.isAllDay = false;
        inputs.start = mail_ui::mailTaskStart(QDateTime::currentDateTime());
        inputs.end = inputs.start.addSecs(chosen.value_or(60) * 60);
        inputs.tabType = request.tab;
        inputs.sourceType = CalendarTaskEditSourceType::mail;
        inputs.suggestedTitle = request.title;
        // The description runs on one line: each run of blanks becomes one space.
        inputs.suggestedDescription = request.description.simplified();
        inputs.linkedMail = linkedMailOf(request.mail);
        task::showTaskEditorPopup(*c, std::move(inputs));
    };
    container.read(mail_ui::mailScreenHooksProvider)->recordMailUserAction = [c](const QString &address) {
        if (!c->isDisposed())
            recordMailUserAction(*c, address);
    };
    container.read(mail_ui::mailScreenHooksProvider)->createTaskTipDone = [c] {
        if (c->isDisposed())
            return true;
        const LocalPrefEntity *prefs = c->notifier(localPrefControllerProvider)->state().valueOrNull();
        return prefs && prefs->createTaskFromMailTutorialDone.value_or(false);
    };
    container.read(mail_ui::mailScreenHooksProvider)->tipHost = [c]() -> std::shared_ptr<ui::TutorialTipHost> {
        if (c->isDisposed())
            return nullptr;
        return std::make_shared<AuthTutorialTipHost>(*c, [] { openPreferenceWindowOn(QStringLiteral("integration")); });
    };
}

} // namespace quorin
