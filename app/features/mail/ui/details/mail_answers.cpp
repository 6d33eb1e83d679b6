#include "app/features/mail/ui/details/mail_answers.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/mail/application/mail_compose.h"

namespace quorin::mail_ui {

std::optional<MailUserEntity> sendingAccountForMail(state::ProviderContainer &providers, const MailEntity &mail)
{
    if (providers.isDisposed())
        return std::nullopt;
    const std::shared_ptr<const MailComposeServices> services = providers.read(mailComposeServicesProvider);
    if (!services || !services->mailAccounts)
        return std::nullopt;
    for (const MailUserEntity &account : services->mailAccounts()) {
        if (account.email.compare(mail.hostEmail, Qt::CaseInsensitive) == 0)
            return account;
    }
    return std::nullopt;
}

QString mailAnswerEvent(MailSendPopupType type, const std::optional<QString> &inboxProvider)
{
    const char *suffix = type == MailSendPopupType::reply ? "reply" : type == MailSendPopupType::replyAll ? "reply_all" : "forward";
    if (inboxProvider)
        return QStringLiteral("inbox_") + *inboxProvider + QLatin1Char('_') + QLatin1String(suffix);
    return QStringLiteral("mail_") + QLatin1String(suffix);
}

void answerMail(state::ProviderContainer &providers, MailSendPopupType type, const MailEntity &mail,
                const std::optional<QString> &inboxProvider)
{
    startTask(trackEvent(mailAnswerEvent(type, inboxProvider)), "recording a mail answer");
    const std::optional<MailUserEntity> account = sendingAccountForMail(providers, mail);
    if (!account)
        return;
    switch (type) {
    case MailSendPopupType::reply:
        openReplyDraft(providers, mail, *account);
        break;
    case MailSendPopupType::replyAll:
        openReplyAllDraft(providers, mail, *account);
        break;
    case MailSendPopupType::forward:
        openForwardDraft(providers, mail, *account);
        break;
    }
}

} // namespace quorin::mail_ui
