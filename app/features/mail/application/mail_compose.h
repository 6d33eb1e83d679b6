#pragma once

// Who opens the compose window, and what opens it: a reply, a reply to all, a forward,
// or a mail whose send failed.

#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mime/reply_drafts.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin {

using MailComposeOpener = std::function<void(const ComposeRequest &)>;

// One of the user's mail signatures: its number and its HTML.
struct ComposeSignature {
    qint64 number = 0;
    QString html;
    bool operator==(const ComposeSignature &) const = default;
};

// What the compose window needs of the rest of the program; the mail module fills it in.
struct MailComposeServices {
    // The user's mail accounts in order (address, name, provider); none signed out.
    std::function<QList<MailUserEntity>()> mailAccounts;
    // Who writes while no mail account is connected.
    std::function<MailUserEntity()> placeholderSender;
    // Contacts whose address or name holds the text, in the order found.
    std::function<QCoro::Task<QList<MailUserEntity>>(QString text)> searchContacts;
    // The signed-in user's signatures in their stored order; none signed out.
    std::function<QList<ComposeSignature>()> signatures;
    // The number of the signature a new mail from `email` starts with, when the user
    // chose one that exists; none signed out.
    std::function<std::optional<qint64>(const QString &email)> defaultSignature;
    // Runs `onChange` after each change of the signatures while the handle lives.
    std::function<std::shared_ptr<void>(std::function<void()> onChange)> watchSignatures;
};

class MailComposeServicesController : public state::Notifier<std::shared_ptr<const MailComposeServices>> {
public:
    std::shared_ptr<const MailComposeServices> build() override { return nullptr; }
    void setServices(MailComposeServices services) { setState(std::make_shared<const MailComposeServices>(std::move(services))); }
};
// "mailComposeServicesProvider"
extern const state::NotifierProvider<MailComposeServicesController> mailComposeServicesProvider;

// The mail screens set the opener of the container; without one, a request is dropped.
class MailComposeController : public state::Notifier<std::shared_ptr<const MailComposeOpener>> {
public:
    std::shared_ptr<const MailComposeOpener> build() override { return nullptr; }
    void setOpener(MailComposeOpener opener);
    void open(const ComposeRequest &request) const;
};
// "mailComposeProvider"
extern const state::NotifierProvider<MailComposeController> mailComposeProvider;

// What the compose window opens a stored draft with: its account, recipients, subject,
// body and files, and its draft id, so that sending it sends that draft.
ComposeRequest composeRequestOfDraft(const MailEntity &draft, bool saveOnClose);
// Opens the draft in the compose window and takes it off the drafts dock (it would show
// twice); a draft without a draft id (still being stored) opens nothing.
void openDraftFromList(state::ProviderContainer &container, const MailEntity &draft, bool saveOnClose);

// Open the compose window of the container with the reply, the reply to all or the
// forward of `mail`, written from `account`.
void openReplyDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account);
void openReplyAllDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account);
void openForwardDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account);

} // namespace quorin
