#include "app/features/mail/application/mail_compose.h"

#include "app/features/mail/application/mail_draft_list_controller.h"

namespace quorin {

namespace {

void openIn(state::ProviderContainer &container, const ComposeRequest &request)
{
    if (const std::shared_ptr<MailComposeController> compose = container.notifierIfExists(mailComposeProvider))
        compose->open(request);
}

} // namespace

void MailComposeController::setOpener(MailComposeOpener opener)
{
    setState(std::make_shared<const MailComposeOpener>(std::move(opener)));
}

void MailComposeController::open(const ComposeRequest &request) const
{
    if (const std::shared_ptr<const MailComposeOpener> *opener = stateOrNull(); opener && *opener && **opener)
        (**opener)(request);
}

const state::NotifierProvider<MailComposeController> mailComposeProvider{QStringLiteral("mailComposeProvider")};
const state::NotifierProvider<MailComposeServicesController> mailComposeServicesProvider{
    QStringLiteral("mailComposeServicesProvider")};

ComposeRequest composeRequestOfDraft(const MailEntity &draft, bool saveOnClose)
{
    ComposeRequest request;
    request.from = draft.sender();
    if (request.from && !request.from->type)
        request.from->type = draft.type;
    request.to = draft.toRecipients();
    request.cc = draft.ccRecipients();
    request.bcc = draft.bccRecipients();
    request.subject = draft.composedSubject ? draft.composedSubject : draft.subject();
    request.html = draft.composedHtml ? draft.composedHtml : draft.bodyHtml();
    request.attachments = draft.attachments();
    request.messageId = draft.messageIdOf();
    request.threadId = draft.threadId();
    request.draftId = draft.draftId;
    request.replyTo = draft.replyTo;
    request.saveOnClose = saveOnClose;
    return request;
}

void openDraftFromList(state::ProviderContainer &container, const MailEntity &draft, bool saveOnClose)
{
    if (!draft.draftId || container.isDisposed())
        return;
    openIn(container, composeRequestOfDraft(draft, saveOnClose));
    if (const auto drafts = container.notifierIfExists(mailDraftListControllerProvider))
        drafts->removeDraft(draft);
}

void openReplyDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account)
{
    openIn(container, buildReplyDraft(mail, account));
}

void openReplyAllDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account)
{
    openIn(container, buildReplyAllDraft(mail, account));
}

void openForwardDraft(state::ProviderContainer &container, const MailEntity &mail, const MailUserEntity &account)
{
    openIn(container, buildForwardDraft(mail, account));
}

} // namespace quorin
