#include "app/features/mail/application/demo_mail_store.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"

#include <qcoro/qcorotimer.h>

namespace quorin {

namespace {

// A mail the session adds is dated now. Signed out, the list shifts every demo date by
// the demo's shift (and keeps it at most now): the stored date is now less that shift,
// so that the mail keeps the moment it was made in every later view.
void dateNow(GmailMessage &message)
{
    // A composed mail holds its MIME text: its headers and parts are read out of it first.
    if (message.raw && message.payload && message.payload->headers && message.payload->headers->size() == 1) {
        if (const std::optional<MimeMessage> mime = MimeMessage::parse(QByteArray::fromBase64(
                message.raw->toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors))) {
            message.payload = mimeToGmailPayload(*mime);
            message.raw.reset();
        }
    }
    const QDateTime stored = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - mailDemoDateShiftMs(), QTimeZone::utc());
    GmailMessagePart payload = message.payload.value_or(GmailMessagePart{});
    QList<GmailMessagePartHeader> headers = payload.headers.value_or(QList<GmailMessagePartHeader>{});
    headers.removeIf([](const GmailMessagePartHeader &header) {
        return header.name && header.name->compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0;
    });
    headers << GmailMessagePartHeader{QStringLiteral("Date"), stored.toString(Qt::RFC2822Date)};
    payload.headers = headers;
    message.payload = payload;
}

} // namespace

using MailboxState = state::AsyncValue<std::shared_ptr<const DemoMailbox>>;

const state::NotifierProvider<DemoMailStore> demoMailStoreProvider{QStringLiteral("demoMailStoreProvider")};

MailboxState DemoMailStore::build()
{
    if (signedInNotifier().value())
        return MailboxState::data(nullptr);
    startLoading();
    return MailboxState::loading();
}

void DemoMailStore::startLoading()
{
    const std::weak_ptr<DemoMailStore> self = std::static_pointer_cast<DemoMailStore>(shared_from_this());
    startTask([](std::weak_ptr<DemoMailStore> weak) -> QCoro::Task<> {
        // Assets already cached are read at once: the mailbox must not precede the build's
        // own first state, which would replace it.
        auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await yielding;
        std::optional<DemoMailbox> box;
        std::optional<QString> problem;
        try {
            auto loading = loadDemoMailbox();
            box = co_await loading;
        } catch (const std::exception &error) {
            problem = QString::fromUtf8(error.what());
        }
        const std::shared_ptr<DemoMailStore> store = weak.lock();
        if (!store || !store->mounted())
            co_return;
        if (box)
            store->setState(MailboxState::data(std::make_shared<const DemoMailbox>(std::move(*box))));
        else
            store->setState(MailboxState::error(Failure::empty(QStringLiteral("The demo mail could not be read: ") + *problem)));
    }(self), "loading the demo mail");
}

std::shared_ptr<const DemoMailbox> DemoMailStore::mailbox() const
{
    const MailboxState *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return nullptr;
    return *current->valueOrNull();
}

void DemoMailStore::reload()
{
    if (signedInNotifier().value() || mailbox())
        return;
    setState(MailboxState::loading());
    startLoading();
}

void DemoMailStore::relabel(const QSet<QString> &messageIds, const QStringList &added, const QStringList &removed)
{
    if (const std::shared_ptr<const DemoMailbox> box = mailbox())
        setState(MailboxState::data(std::make_shared<const DemoMailbox>(relabelDemoMail(*box, messageIds, added, removed))));
}

void DemoMailStore::remove(const QSet<QString> &messageIds)
{
    if (const std::shared_ptr<const DemoMailbox> box = mailbox())
        setState(MailboxState::data(std::make_shared<const DemoMailbox>(removeDemoMail(*box, messageIds))));
}

void DemoMailStore::addSent(const MailEntity &sent)
{
    // A sent draft is a draft no more.
    if (sent.draftId)
        remove({*sent.draftId});
    const std::shared_ptr<const DemoMailbox> box = mailbox();
    if (!box || sent.type != MailEntityType::google || !sent.gmailMessage)
        return;
    GmailMessage message = *sent.gmailMessage;
    message.labelIds = QStringList{QStringLiteral("SENT")};
    message.internalDate = QString::number(QDateTime::currentMSecsSinceEpoch());
    dateNow(message);
    if (!message.threadId || message.threadId->isEmpty())
        message.threadId = message.id;
    DemoMailbox changed = *box;
    const auto sentMessage = std::make_shared<const GmailMessage>(std::move(message));
    for (QList<GmailMessagePtr> &thread : changed.gmailThreads) {
        if (!thread.isEmpty() && thread.first()->threadId == sentMessage->threadId) {
            thread << sentMessage;
            setState(MailboxState::data(std::make_shared<const DemoMailbox>(std::move(changed))));
            return;
        }
    }
    changed.gmailThreads.prepend({sentMessage});
    setState(MailboxState::data(std::make_shared<const DemoMailbox>(std::move(changed))));
}

std::optional<MailEntity> DemoMailStore::saveDraft(const MailEntity &draft)
{
    const std::shared_ptr<const DemoMailbox> box = mailbox();
    if (!box || draft.type != MailEntityType::google || !draft.gmailMessage)
        return std::nullopt;
    MailEntity saved = draft;
    GmailMessage message = *draft.gmailMessage;
    // A demo draft is its own draft: the draft id is its message's id, kept across saves,
    // so that a draft saved again replaces its earlier version.
    if (saved.draftId)
        message.id = saved.draftId;
    else if (!message.id || message.id->isEmpty())
        message.id = QStringLiteral("demo-draft-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    saved.draftId = message.id;
    message.labelIds = QStringList{QStringLiteral("DRAFT")};
    message.internalDate = QString::number(QDateTime::currentMSecsSinceEpoch());
    dateNow(message);
    if (!message.threadId || message.threadId->isEmpty())
        message.threadId = message.id;
    DemoMailbox changed = *box;
    // A draft saved again replaces its earlier version.
    for (QList<GmailMessagePtr> &thread : changed.gmailThreads)
        thread.removeIf([&](const GmailMessagePtr &kept) { return kept->id == message.id; });
    changed.gmailThreads.removeIf([](const QList<GmailMessagePtr> &thread) { return thread.isEmpty(); });
    const auto stored = std::make_shared<const GmailMessage>(message);
    saved.gmailMessage = stored;
    changed.gmailThreads.prepend({stored});
    setState(MailboxState::data(std::make_shared<const DemoMailbox>(std::move(changed))));
    return saved;
}

QSet<QString> messageIdsOf(const QList<MailEntity> &mails)
{
    QSet<QString> ids;
    for (const MailEntity &mail : mails) {
        if (const std::optional<QString> id = mail.messageIdOf())
            ids.insert(*id);
    }
    return ids;
}

} // namespace quorin
