#pragma once

// Who opens the compose window, and what opens it: a reply, a reply to all, a forward,
// or a mail whose send failed.

#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mime/reply_drafts.h"

#include <functional>
#include <memory>

namespace quorin {

using MailComposeOpener = std::function<void(const ComposeRequest &)>;

// The mail screens set the opener of the container; without one, a request is dropped.
class MailComposeController : public state::Notifier<std::shared_ptr<const MailComposeOpener>> {
public:
    std::shared_ptr<const MailComposeOpener> build() override { return nullptr; }
    void setOpener(MailComposeOpener opener);
    void open(const ComposeRequest &request) const;
};
// "mailComposeProvider"
extern const state::NotifierProvider<MailComposeController> mailComposeProvider;

// Open the compose window of the container with the reply, the reply to all or the
// forward of `mail`, written from `account`.
void openReplyDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account);
void openReplyAllDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account);
void openForwardDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account);

} // namespace quorin
