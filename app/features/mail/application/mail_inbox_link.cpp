#include "app/features/mail/application/mail_inbox_link.h"

#include "app/features/mail/application/demo_mail_store.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/features/mail/data/outlook_message_entity.h"

namespace quorin {

const state::NotifierProvider<InboxMailUserController> inboxMailUserProvider{QStringLiteral("inboxMailUserProvider")};
const state::Provider<std::shared_ptr<MailInboxLink>> mailInboxLinkProvider{
    QStringLiteral("mailInboxLinkProvider"), [](state::Ref &) { return std::make_shared<MailInboxLink>(); }};

std::shared_ptr<MailInboxSink> existingMailInbox(state::ProviderContainer &container)
{
    const std::shared_ptr<MailInboxLink> link = container.read(mailInboxLinkProvider);
    return link && link->existing ? link->existing() : nullptr;
}

qint64 demoMailboxShiftMs()
{
    return mailDemoDateShiftMs();
}

QDateTime demoMailboxReferenceTime()
{
    return mailDemoReferenceTime();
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

namespace {

bool demoMailMatches(const MailEntity &mail, const MailInboxRequest &request)
{
    if (!mail.hasLabel(QStringLiteral("INBOX")))
        return false;
    const QDateTime received = mail.receivedAt().value_or(QDateTime::currentDateTime());
    if (request.after && received < *request.after)
        return false;
    if (request.before && received >= *request.before)
        return false;
    if (request.searchText.isEmpty())
        return true;
    const std::optional<MailUserEntity> sender = mail.sender();
    const QStringList fields{mail.subject().value_or(QString()), mailPreviewText(mail),
                             sender ? sender->name.value_or(QString()) : QString(),
                             sender ? sender->email : QString()};
    return std::any_of(fields.cbegin(), fields.cend(),
                       [&request](const QString &field) { return field.contains(request.searchText, Qt::CaseInsensitive); });
}

} // namespace

QCoro::Task<Result<MailPages>> fetchInboxMailPages(state::ProviderContainer &container, MailInboxRequest request)
{
    if (request.sample) {
        // The session's demonstration mailbox, with the user's changes to it.
        const std::shared_ptr<DemoMailStore> store = container.notifier(demoMailStoreProvider);
        const std::shared_ptr<const DemoMailbox> box = store ? store->mailbox() : nullptr;
        if (!box)
            co_return Failure::empty(QStringLiteral("the demonstration mail is not loaded"));
        MailPages pages = demoPagesOf(*box, QStringLiteral("INBOX"));
        for (MailFetchResultEntity &page : pages) {
            QList<MailEntity> kept;
            for (const MailEntity &mail : page.messages) {
                if (demoMailMatches(mail, request))
                    kept.append(mail);
            }
            page.messages = kept;
            page.hasMore = false;
            page.nextPageToken.reset();
        }
        co_return pages;
    }
    MailPageQuery query;
    query.inboxFilter = true;
    query.filters = request.filters;
    if (!request.searchText.isEmpty())
        query.searchText = request.searchText;
    query.pageTokens = request.pageTokens;
    query.after = request.after;
    query.before = request.before;
    const std::shared_ptr<MailRepository> repository = container.read(mailRepositoryProvider);
    auto fetching = repository->fetchMailPages(std::move(query));
    co_return co_await fetching;
}

} // namespace quorin
