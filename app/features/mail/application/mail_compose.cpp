#include "app/features/mail/application/mail_compose.h"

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
