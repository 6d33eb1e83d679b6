#include "app/features/mail/application/inbox_list_controller.h"

#include "app/core/integrations/account_access.h"
#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/features/mail/data/outlook_message_entity.h"

#include <QSet>

namespace quorin {

namespace {

const QString kInbox = QStringLiteral("INBOX");
const QString kStarred = QStringLiteral("STARRED");
const QString kUnread = QStringLiteral("UNREAD");

QString providerName(MailEntityType type)
{
    return QString::fromLatin1(EnumNames<MailEntityType>::names[static_cast<std::size_t>(type)]);
}

QList<inbox::InboxEntity> withoutRepeatedIds(const QList<inbox::InboxEntity> &items)
{
    QList<inbox::InboxEntity> out;
    QSet<QString> seen;
    for (const inbox::InboxEntity &item : items) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        out << item;
    }
    return out;
}

// Whether the batch may add items for the account at all, by its inbox filter.
bool batchPassesFilter(const QList<MailEntity> &mails, const QString &account, const MailInboxFilters &filters)
{
    if (!filters.types.contains(account))
        return true;
    switch (filters.types.value(account)) {
    case MailInboxFilterKind::none:
        return false;
    case MailInboxFilterKind::withSpecificLabels: {
        const QStringList wanted = filters.labelIds.value(account);
        return std::all_of(mails.cbegin(), mails.cend(), [&wanted](const MailEntity &mail) {
            return std::any_of(wanted.cbegin(), wanted.cend(), [&mail](const QString &label) { return mail.hasLabel(label); });
        });
    }
    case MailInboxFilterKind::all:
        return std::all_of(mails.cbegin(), mails.cend(), [](const MailEntity &mail) { return mail.hasLabel(kInbox); });
    }
    return true;
}

} // namespace

inbox::LinkedMailEntity inbox::LinkedMailEntity::copyWithLabelIds(QStringList ids) const
{
    LinkedMailEntity copy = *this;
    copy.labelIds = std::move(ids);
    return copy;
}

inbox::InboxEntity inbox::InboxEntity::copyWith(std::optional<LinkedMailEntity> mail, bool pinned) const
{
    InboxEntity copy = *this;
    copy.linkedMail = std::move(mail);
    copy.isPinned = pinned;
    return copy;
}

const state::NotifierProvider<InboxMailUserController> inboxMailUserProvider{QStringLiteral("inboxMailUserProvider")};
const state::NotifierProvider<InboxListController> inboxListControllerProvider{QStringLiteral("inboxListControllerProvider")};

QString inboxItemIdOfMail(const MailEntity &mail)
{
    return QStringLiteral("mail_") + providerName(mail.type) + QLatin1Char('_') + mail.hostEmail + QLatin1Char('_')
           + mail.messageIdOf().value_or(QString());
}

QString mailPreviewText(const MailEntity &mail)
{
    if (const std::optional<QString> html = mail.bodyHtml(); html && !html->trimmed().isEmpty())
        return htmlPreviewText(*html);
    if (mail.gmailMessage && mail.gmailMessage->snippet)
        return decodeHtmlEntities(*mail.gmailMessage->snippet).simplified();
    if (mail.msMessage && mail.msMessage->bodyPreview)
        return mail.msMessage->bodyPreview->simplified();
    return {};
}

inbox::InboxEntity inboxItemFromMail(const MailEntity &mail, const QString &userId,
                                     const std::optional<inbox::InboxEntity> &current)
{
    const QDateTime received = mail.receivedAt().value_or(QDateTime::currentDateTime());
    const QString subject = mail.subject().value_or(QString());
    const std::optional<MailUserEntity> sender = mail.sender();
    const QString messageId = mail.messageIdOf().value_or(QString());

    inbox::InboxEntity item;
    item.id = inboxItemIdOfMail(mail);
    item.title = subject.isEmpty() ? QStringLiteral("(No Subject)") : subject;
    item.description = mailPreviewText(mail);
    item.isPinned = mail.isPinned();

    inbox::LinkedMailEntity linked;
    linked.title = subject;
    linked.hostMail = mail.hostEmail;
    if (sender)
        linked.fromName = sender->name && !sender->name->isEmpty() ? *sender->name : sender->email;
    linked.messageId = messageId;
    linked.threadId = mail.threadId().value_or(QString());
    linked.type = mail.type;
    linked.date = received;
    linked.link = mail.webLink();
    linked.pageToken = mail.pageToken;
    linked.labelIds = mail.headLabelIds().value_or(QStringList());
    linked.encrypted = true;
    item.linkedMail = linked;

    if (current) {
        item.config = current->config;
    } else {
        item.config.id = userId + QStringLiteral("_mail_") + providerName(mail.type) + QLatin1Char('_') + messageId;
        item.config.userId = userId;
        item.config.dateTime = received;
    }
    return item;
}

inbox::InboxListEntity InboxListController::build()
{
    return {};
}

void InboxListController::setInboxList(inbox::InboxListEntity list, std::optional<QString> searchText, bool force,
                                       QDate day)
{
    if (!force) {
        if (day != m_day || searchText != m_searchText)
            return;
        // An item the user changed since this list was made keeps its shown form.
        const QList<inbox::InboxEntity> &shown = state().inboxes;
        for (inbox::InboxEntity &item : list.inboxes) {
            const auto found = std::find_if(shown.cbegin(), shown.cend(),
                                            [&item](const inbox::InboxEntity &s) { return s.id == item.id; });
            if (found != shown.cend() && found->config.updatedAt
                && (!item.config.updatedAt || *found->config.updatedAt > *item.config.updatedAt))
                item = *found;
        }
    }
    m_day = day;
    m_searchText = std::move(searchText);
    list.inboxes = withoutRepeatedIds(list.inboxes);
    setState(std::move(list));
}

void InboxListController::addIncomingMails(const QList<MailEntity> &mails)
{
    if (mails.isEmpty())
        return;
    std::shared_ptr<AccountAccess> access;
    if (const auto accounts = ref().container().readIfExists(accountAccessProvider))
        access = *accounts;
    if (!access)
        return;
    QSet<QString> batchAccounts;
    for (const MailEntity &mail : mails)
        batchAccounts.insert(mail.hostEmail);
    std::optional<QString> account;
    for (const IntegrationAccount &candidate : access->accounts(IntegrationUse::mail)) {
        if (batchAccounts.contains(candidate.email)) {
            account = candidate.email;
            break;
        }
    }
    if (!account)
        return;
    const InboxMailUser user = ref().read(inboxMailUserProvider);
    if (!batchPassesFilter(mails, *account, user.filters))
        return;

    const QList<inbox::InboxEntity> &current = state().inboxes;
    QList<inbox::InboxEntity> added;
    for (const MailEntity &mail : mails) {
        if (!mail.hasLabel(kInbox))
            continue;
        const std::optional<QDateTime> received = mail.receivedAt();
        if (!received || received->toLocalTime().date() != m_day)
            continue;
        const QString id = inboxItemIdOfMail(mail);
        const auto found = std::find_if(current.cbegin(), current.cend(), [&id](const inbox::InboxEntity &item) { return item.id == id; });
        added << inboxItemFromMail(mail, user.userId,
                                   found == current.cend() ? std::nullopt : std::optional<inbox::InboxEntity>(*found));
    }
    if (added.isEmpty())
        return;
    QSet<QString> addedIds;
    for (const inbox::InboxEntity &item : added)
        addedIds.insert(item.id);
    inbox::InboxListEntity next = state();
    next.inboxes.removeIf([&addedIds](const inbox::InboxEntity &item) { return addedIds.contains(item.id); });
    next.inboxes += added;
    setInboxList(std::move(next), m_searchText, true, m_day);
}

void InboxListController::removeMailItems(const QString &messageId)
{
    inbox::InboxListEntity next = state();
    next.inboxes.removeIf([&messageId](const inbox::InboxEntity &item) {
        return item.linkedMail && item.linkedMail->messageId == messageId;
    });
    setInboxList(std::move(next), m_searchText, false, m_day);
}

void InboxListController::changeItemsOfThreads(
    const QStringList &threadIds, const std::function<std::optional<inbox::InboxEntity>(const inbox::InboxEntity &)> &change)
{
    inbox::InboxListEntity next = state();
    QList<inbox::InboxEntity> items;
    for (const inbox::InboxEntity &item : next.inboxes) {
        if (!item.linkedMail || !threadIds.contains(item.linkedMail->threadId)) {
            items << item;
            continue;
        }
        if (const std::optional<inbox::InboxEntity> changed = change(item))
            items << *changed;
    }
    next.inboxes = items;
    setInboxList(std::move(next), m_searchText, true, m_day);
}

void InboxListController::removeInboxItemsOfThreads(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const inbox::InboxEntity &) { return std::nullopt; });
}

void InboxListController::pinInboxItems(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const inbox::InboxEntity &item) {
        inbox::LinkedMailEntity mail = *item.linkedMail;
        if (!mail.labelIds.isEmpty())
            mail = mail.copyWithLabelIds(mail.labelIds + QStringList{kStarred});
        return std::optional(item.copyWith(mail, true));
    });
}

void InboxListController::unpinInboxItems(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const inbox::InboxEntity &item) {
        QStringList labels = item.linkedMail->labelIds;
        labels.removeAll(kStarred);
        return std::optional(item.copyWith(item.linkedMail->copyWithLabelIds(labels), false));
    });
}

void InboxListController::markInboxItemsRead(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const inbox::InboxEntity &item) {
        QStringList labels = item.linkedMail->labelIds;
        labels.removeAll(kUnread);
        return std::optional(item.copyWith(item.linkedMail->copyWithLabelIds(labels), item.isPinned));
    });
}

void InboxListController::markInboxItemsUnread(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const inbox::InboxEntity &item) {
        inbox::LinkedMailEntity mail = *item.linkedMail;
        if (!mail.labelIds.isEmpty())
            mail = mail.copyWithLabelIds(mail.labelIds + QStringList{kUnread});
        return std::optional(item.copyWith(mail, item.isPinned));
    });
}

} // namespace quorin
