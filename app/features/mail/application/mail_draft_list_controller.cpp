#include "app/features/mail/application/mail_draft_list_controller.h"

#include <algorithm>

namespace quorin {

const state::NotifierProvider<MailDraftListController> mailDraftListControllerProvider{
    QStringLiteral("mailDraftListControllerProvider")};

bool isSameMailRecord(const MailEntity &a, const MailEntity &b)
{
    if (!a.gmailMessage && !a.msMessage)
        return false;
    return a.type == b.type && a.gmailMessage == b.gmailMessage && a.msMessage == b.msMessage;
}

state::AsyncValue<QList<MailEntity>> MailDraftListController::build()
{
    return state::AsyncValue<QList<MailEntity>>::data({});
}

QList<MailEntity> MailDraftListController::drafts() const
{
    const state::AsyncValue<QList<MailEntity>> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return {};
    return *current->valueOrNull();
}

void MailDraftListController::addDraft(const MailEntity &mail)
{
    QList<MailEntity> next{mail};
    next << drafts();
    setState(state::AsyncValue<QList<MailEntity>>::data(std::move(next)));
}

void MailDraftListController::removeDraft(const MailEntity &mail)
{
    const QString key = mail.mailKey();
    QList<MailEntity> next = drafts();
    next.removeIf([&key](const MailEntity &listed) { return listed.mailKey() == key; });
    setState(state::AsyncValue<QList<MailEntity>>::data(std::move(next)));
}

void MailDraftListController::replaceDraft(const MailEntity &old, const MailEntity &saved)
{
    const state::AsyncValue<QList<MailEntity>> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return;
    QList<MailEntity> next = *current->valueOrNull();
    const auto found
        = std::find_if(next.begin(), next.end(), [&old](const MailEntity &listed) { return isSameMailRecord(listed, old); });
    if (found == next.end())
        return;
    *found = saved;
    setState(state::AsyncValue<QList<MailEntity>>::data(std::move(next)));
}

void MailDraftListController::clearDrafts()
{
    setState(state::AsyncValue<QList<MailEntity>>::data({}));
}

} // namespace quorin
