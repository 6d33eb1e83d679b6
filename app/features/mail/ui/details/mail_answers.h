#pragma once

// Reply, reply all and forward as the row's context menu and a message card start them:
// the usage event, the account that answers, and the compose window opened with the
// builder's draft.

#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mail_enums.h"

#include <QString>

#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::mail_ui {

// The connected mail account the mail was fetched for, as the one who answers; none when
// no connected account has the mail's address.
std::optional<MailUserEntity> sendingAccountForMail(state::ProviderContainer &providers, const MailEntity &mail);

// "mail_reply", "mail_reply_all", "mail_forward"; with `inboxProvider` ("Gmail" or
// "Outlook", a quick view's linked mail) "inbox_" + provider + "_reply" and so on.
QString mailAnswerEvent(MailSendPopupType type, const std::optional<QString> &inboxProvider = std::nullopt);

// Records the event and opens the compose window with the reply, the reply to all or the
// forward of `mail`. Nothing opens without an answering account.
void answerMail(state::ProviderContainer &providers, MailSendPopupType type, const MailEntity &mail,
                const std::optional<QString> &inboxProvider = std::nullopt);

} // namespace quorin::mail_ui
