#include "app/features/mail/ui/details/mail_screen_hooks.h"

namespace quorin::mail_ui {

const state::Provider<std::shared_ptr<MailScreenHooks>> mailScreenHooksProvider{
    QStringLiteral("mailScreenHooksProvider"), [](state::Ref &) { return std::make_shared<MailScreenHooks>(); }};

QDateTime mailTaskStart(const QDateTime &now)
{
    const QTime time = now.time();
    QDateTime hour = now;
    hour.setTime(QTime(time.hour(), 0));
    return hour.addSecs((time.minute() / 15 + 1) * 15 * 60);
}

void openCreateTaskFromMail(state::ProviderContainer &providers, const MailTaskRequest &request)
{
    if (providers.isDisposed())
        return;
    const std::shared_ptr<MailScreenHooks> hooks = providers.read(mailScreenHooksProvider);
    if (hooks && hooks->openCreateTask)
        hooks->openCreateTask(request);
}

void recordMailWork(state::ProviderContainer &providers, const QString &address)
{
    if (providers.isDisposed())
        return;
    const std::shared_ptr<MailScreenHooks> hooks = providers.read(mailScreenHooksProvider);
    if (hooks && hooks->recordMailUserAction)
        hooks->recordMailUserAction(address);
}

} // namespace quorin::mail_ui
