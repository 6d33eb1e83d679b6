#include "app/features/mail/application/mail_push_service.h"

#include "app/core/google/batch_requests.h"

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/integrations/account_access.h"
#include "app/core/integrations/service_http.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "app/features/mail/data/mail_providers.h"

#include <QSet>

#include <algorithm>
#include <deque>

namespace quorin {

namespace {

const QString kInbox = QStringLiteral("INBOX");
const QString kSpam = QStringLiteral("SPAM");
const QString kTrash = QStringLiteral("TRASH");
const QString kDraft = QStringLiteral("DRAFT");
const QString kStarred = QStringLiteral("STARRED");
const QString kUnread = QStringLiteral("UNREAD");

LocalUpdateType joinOrLeave(const QStringList &labels, const QString &label, const std::optional<QString> &selected,
                            LocalUpdateType whenSelected, LocalUpdateType otherwise, LocalUpdateType current)
{
    if (!labels.contains(label))
        return current;
    return selected == label ? whenSelected : otherwise;
}

// The controllers a change reaches; those not open are left out.
struct PushTargets {
    std::shared_ptr<MailLabelListController> labels;
    std::shared_ptr<MailListController> mailList;
    QList<std::shared_ptr<MailThreadListController>> openThreads; // of the tabs that follow
    std::shared_ptr<MailInboxSink> inbox;

    // The unified inbox takes up the mail by its own rules.
    void offerToInbox(const MailEntity &mail) const
    {
        if (inbox && inbox->isLive())
            inbox->addIncomingMails({mail});
    }

    std::optional<QString> selectedLabel() const
    {
        if (!mailList)
            return std::nullopt;
        return mailList->selectedMailLabel();
    }
};

PushTargets targetsIn(state::ProviderContainer &container)
{
    PushTargets targets{container.notifierIfExists(mailLabelListControllerProvider),
                        container.notifierIfExists(mailListControllerProvider), {}, nullptr};
    for (const TabType tab : kThreadFollowingTabs) {
        if (auto thread = container.notifierIfExists(mailThreadListControllerProvider(tab)))
            targets.openThreads << thread;
    }
    targets.inbox = existingMailInbox(container);
    return targets;
}

QStringList threadIdOf(const MailEntity &mail)
{
    return mail.threadId() ? QStringList{*mail.threadId()} : QStringList();
}

QCoro::Task<> applyNewMail(PushTargets targets, MailEntity mail, std::optional<QStringList> countedLabels = std::nullopt)
{
    if (targets.labels) {
        auto counting = targets.labels->increaseCountsForNewMails(
            {countedLabels ? mail.copyMailWith({.labelIds = *countedLabels}) : mail});
        co_await counting;
    }
    for (const auto &thread : targets.openThreads)
        thread->appendToOpenThread(mail);
    targets.offerToInbox(mail);
    if (!targets.mailList)
        co_return;
    auto inserting = targets.mailList->insertMailsLocally({mail});
    co_await inserting;
}

QCoro::Task<> applyRemovedMail(PushTargets targets, MailIdEntity id)
{
    if (targets.labels) {
        auto counting = targets.labels->decreaseCountsForRemovedMails({id});
        co_await counting;
    }
    for (const auto &thread : targets.openThreads)
        thread->removeFromOpenThread(id.id);
    if (targets.inbox && targets.inbox->isLive())
        targets.inbox->removeItemsForMessage(id.id);
    if (!targets.mailList)
        co_return;
    auto removing = targets.mailList->removeMailsLocally({id});
    co_await removing;
}

QCoro::Task<> applyAddedLabels(PushTargets targets, MailEntity mail, QStringList labels)
{
    if (targets.labels) {
        auto counting = targets.labels->increaseCountsForAddedLabels({mail}, labels);
        co_await counting;
    }
    for (const auto &thread : targets.openThreads)
        thread->addLabelsToOpenThread(threadIdOf(mail), labels);
    targets.offerToInbox(mail);
    if (!targets.mailList)
        co_return;
    const LocalUpdateType type = localUpdateForAddedLabels(labels, targets.selectedLabel());
    auto adding = targets.mailList->addLabelsLocally(labels, type, {mail});
    co_await adding;
}

QCoro::Task<> applyRemovedLabels(PushTargets targets, MailEntity mail, QStringList labels)
{
    if (targets.labels) {
        auto counting = targets.labels->decreaseCountsForRemovedLabels({mail}, labels);
        co_await counting;
    }
    for (const auto &thread : targets.openThreads)
        thread->removeLabelsFromOpenThread(threadIdOf(mail), labels);
    targets.offerToInbox(mail);
    if (!targets.mailList)
        co_return;
    const LocalUpdateType type = localUpdateForRemovedLabels(labels, targets.selectedLabel());
    auto removing = targets.mailList->removeLabelsLocally(labels, type, {mail});
    co_await removing;
}

std::optional<QString> messageIdHeaderOf(const MailEntity &mail)
{
    if (!mail.gmailMessage || !mail.gmailMessage->payload || !mail.gmailMessage->payload->headers)
        return std::nullopt;
    for (const GmailMessagePartHeader &header : *mail.gmailMessage->payload->headers) {
        if (header.name && header.name->toLower() == QLatin1String("message-id"))
            return header.value;
    }
    return std::nullopt;
}

// The mail of a history entry in its fetched thread; none when the message is gone (the
// thread no longer holds it, or a draft's draft no longer exists).
QCoro::Task<std::optional<MailEntity>> historyMailIn(std::shared_ptr<GoogleMailDatasource> source, IntegrationAccount account,
                                                     GmailHistoryMessage message, QList<MailEntity> thread)
{
    const auto found = std::find_if(thread.cbegin(), thread.cend(),
                                    [&message](const MailEntity &mail) { return mail.messageIdOf() == message.id; });
    if (found == thread.cend())
        co_return std::nullopt;
    MailEntity mail = found->copyMailWith({.threads = thread});
    if (message.labelIds.contains(kDraft)) {
        auto looking = source->gmailDraftIdFor(account, messageIdHeaderOf(mail));
        const std::optional<QString> draftId = co_await looking;
        if (!draftId)
            co_return std::nullopt;
        mail = mail.copyMailWith({.draftId = *draftId});
    }
    std::optional<MailEntity> result = mail;
    co_return result;
}

// The mail of a history entry with its whole thread, fetched on its own.
QCoro::Task<std::optional<MailEntity>> fetchHistoryMail(std::shared_ptr<GoogleMailDatasource> source,
                                                        IntegrationAccount account, GmailHistoryMessage message)
{
    if (!message.id || !message.threadId)
        co_return std::nullopt;
    QList<MailEntity> thread;
    std::exception_ptr error;
    try {
        auto fetching = source->fetchThread(account.email, kInbox, *message.threadId);
        thread = co_await fetching;
    } catch (const ServiceRequestError &refused) {
        if (refused.status() != 404)
            error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    auto finding = historyMailIn(source, account, message, thread);
    std::optional<MailEntity> mail = co_await finding;
    co_return mail;
}

// Ids of messages both added and deleted within the records: they were never shown, so
// none of their entries is applied.
QSet<QString> transientIds(const QList<GmailHistoryRecord> &records)
{
    QSet<QString> added;
    QSet<QString> transient;
    for (const GmailHistoryRecord &record : records) {
        for (const GmailHistoryMessage &message : record.messagesAdded) {
            if (message.id)
                added.insert(*message.id);
        }
        for (const GmailHistoryMessage &message : record.messagesDeleted) {
            if (message.id && added.contains(*message.id))
                transient.insert(*message.id);
        }
    }
    return transient;
}

// The mails of the history messages, handed out in their order. A short history fetches
// a few threads ahead of the entry applied, one request each; a long one fetches its
// threads through the batch endpoint, one batch ahead. A thread a batch did not bring is
// fetched on its own, which decides whether it is gone or the run ends with its error.
class ReadAhead {
public:
    static constexpr qsizetype kReadAhead = 6;

    ReadAhead(std::shared_ptr<GoogleMailDatasource> source, IntegrationAccount account, QList<GmailHistoryMessage> messages)
        : m_source(std::move(source)), m_account(std::move(account)), m_messages(std::move(messages))
    {
        if (m_messages.size() > kReadAhead)
            planBatches();
        else
            topUp();
    }

    QCoro::Task<std::optional<MailEntity>> next()
    {
        if (m_next >= m_messages.size())
            throw StateError(QStringLiteral("no history message left to fetch"));
        const qsizetype index = m_next++;
        std::optional<MailEntity> mail;
        std::exception_ptr error;
        try {
            if (m_batches.empty()) {
                QCoro::Task<std::optional<MailEntity>> first = std::move(m_running.front());
                m_running.pop_front();
                mail = co_await first;
                topUp();
            } else {
                auto taking = fromBatch(index);
                mail = co_await taking;
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // The run ends here: nothing further is asked for, what is under way ends first.
            auto draining = drain();
            co_await draining;
            std::rethrow_exception(error);
        }
        co_return mail;
    }

    // Waits for the fetches under way, their results and errors dropped.
    QCoro::Task<> drain()
    {
        m_stopped = true;
        while (!m_running.empty()) {
            QCoro::Task<std::optional<MailEntity>> task = std::move(m_running.front());
            m_running.pop_front();
            try {
                co_await task;
            } catch (...) {
            }
        }
        for (Batch &batch : m_batches) {
            if (!batch.running)
                continue;
            try {
                auto &running = *batch.running;
                co_await running;
            } catch (...) {
            }
            batch.running.reset();
        }
    }

private:
    struct Batch {
        qsizetype end = 0; // one past its last message
        QStringList threadIds;
        std::optional<QCoro::Task<QHash<QString, QList<MailEntity>>>> running;
        QHash<QString, QList<MailEntity>> threads;
        bool loaded = false;
    };

    void topUp()
    {
        while (!m_stopped && static_cast<qsizetype>(m_running.size()) < kReadAhead && m_started < m_messages.size())
            m_running.push_back(fetchHistoryMail(m_source, m_account, m_messages.at(m_started++)));
    }

    // Consecutive messages whose distinct threads fill one batch each.
    void planBatches()
    {
        QSet<QString> inBatch;
        Batch batch;
        for (qsizetype i = 0; i < m_messages.size(); ++i) {
            const std::optional<QString> &thread = m_messages.at(i).threadId;
            if (thread && !inBatch.contains(*thread)) {
                if (batch.threadIds.size() == kBatchMaxParts) {
                    batch.end = i;
                    m_batches.push_back(std::move(batch));
                    batch = Batch{};
                    inBatch.clear();
                }
                inBatch.insert(*thread);
                batch.threadIds << *thread;
            }
        }
        batch.end = m_messages.size();
        m_batches.push_back(std::move(batch));
        start(0);
    }

    void start(std::size_t index)
    {
        if (m_stopped || index >= m_batches.size() || m_batches[index].running || m_batches[index].loaded)
            return;
        m_batches[index].running.emplace(m_source->gmailThreadsInBatch(m_account, m_batches[index].threadIds));
    }

    QCoro::Task<std::optional<MailEntity>> fromBatch(qsizetype index)
    {
        while (m_messages.size() > index && index >= m_batches[m_batch].end)
            ++m_batch;
        Batch &batch = m_batches[m_batch];
        if (!batch.loaded) {
            start(m_batch);
            auto &running = *batch.running;
            batch.threads = co_await running;
            batch.running.reset();
            batch.loaded = true;
            start(m_batch + 1);
        }
        const GmailHistoryMessage &message = m_messages.at(index);
        if (message.id && message.threadId && batch.threads.contains(*message.threadId)) {
            auto finding = historyMailIn(m_source, m_account, message, batch.threads.value(*message.threadId));
            std::optional<MailEntity> mail = co_await finding;
            co_return mail;
        }
        auto fetching = fetchHistoryMail(m_source, m_account, message);
        std::optional<MailEntity> mail = co_await fetching;
        co_return mail;
    }

    std::shared_ptr<GoogleMailDatasource> m_source;
    IntegrationAccount m_account;
    QList<GmailHistoryMessage> m_messages;
    qsizetype m_next = 0;
    qsizetype m_started = 0;
    bool m_stopped = false;
    std::deque<QCoro::Task<std::optional<MailEntity>>> m_running;
    std::vector<Batch> m_batches; // planned once, never resized
    std::size_t m_batch = 0;
};

} // namespace

LocalUpdateType localUpdateForAddedLabels(const QStringList &added, const std::optional<QString> &selected)
{
    LocalUpdateType type = LocalUpdateType::updateLabel;
    type = joinOrLeave(added, kTrash, selected, LocalUpdateType::addMail, LocalUpdateType::removeMail, type);
    type = joinOrLeave(added, kSpam, selected, LocalUpdateType::addMail, LocalUpdateType::removeMail, type);
    return type;
}

LocalUpdateType localUpdateForRemovedLabels(const QStringList &removed, const std::optional<QString> &selected)
{
    LocalUpdateType type = LocalUpdateType::updateLabel;
    type = joinOrLeave(removed, kTrash, selected, LocalUpdateType::removeMail, LocalUpdateType::addMail, type);
    type = joinOrLeave(removed, kSpam, selected, LocalUpdateType::removeMail, LocalUpdateType::addMail, type);
    type = joinOrLeave(removed, kInbox, selected, LocalUpdateType::removeMail, LocalUpdateType::updateLabel, type);
    return type;
}

const state::Provider<std::shared_ptr<MailPushService>> mailPushServiceProvider{
    QStringLiteral("mailPushServiceProvider"), [](state::Ref &ref) {
        auto service = std::make_shared<MailPushService>(ref.container());
        std::weak_ptr<MailPushService> weak = service;
        ref.onDispose([weak] {
            if (const auto kept = weak.lock())
                kept->detach();
        });
        return service;
    }};

MailPushService::MailPushService(state::ProviderContainer &container) : m_container(&container) {}
MailPushService::~MailPushService() = default;

std::shared_ptr<SerialJobQueue> MailPushService::queueFor(const QString &email)
{
    std::shared_ptr<SerialJobQueue> &queue = m_queues[email];
    if (!queue)
        queue = std::make_shared<SerialJobQueue>();
    return queue;
}

std::optional<QString> MailPushService::listedGmailHistoryId(const QString &email) const
{
    if (!m_listedHistory.contains(email))
        return std::nullopt;
    return QString::number(m_listedHistory.value(email));
}

std::optional<quint64> MailPushService::appliedGmailHistoryId(const QString &email) const
{
    if (!m_appliedHistory.contains(email))
        return std::nullopt;
    return m_appliedHistory.value(email);
}

QCoro::Task<> MailPushService::handleGmailHistoryNotification(QString historyId, QString email)
{
    auto self = shared_from_this();
    const std::shared_ptr<SerialJobQueue> queue = queueFor(email);
    auto running = queue->run([self, historyId, email]() { return self->applyGmailHistory(historyId, email); });
    co_await running;
}

QCoro::Task<> MailPushService::handleOutlookMailNotification(QString messageId, QString email, QString changeType)
{
    auto self = shared_from_this();
    const std::shared_ptr<SerialJobQueue> queue = queueFor(email);
    auto running = queue->run([self, messageId, email, changeType]() {
        return self->applyOutlookChange(messageId, email, changeType);
    });
    co_await running;
}

QCoro::Task<> MailPushService::applyGmailHistory(QString historyId, QString email)
{
    auto self = shared_from_this();
    if (!m_container || !signedInNotifier().value())
        co_return;
    const std::shared_ptr<AccountAccess> access = m_container->read(accountAccessProvider);
    const std::optional<IntegrationAccount> account
        = findIntegrationAccount(access->accounts(IntegrationUse::mail), IntegrationService::google, email);
    if (!account)
        co_return;
    const std::shared_ptr<GoogleMailDatasource> source = m_container->read(googleMailDatasourceProvider);
    // Within a session, a later run starts from what an earlier one listed and applied.
    QString start = historyId;
    if (m_listedHistory.contains(email) && m_listedHistory.value(email) > historyId.toULongLong())
        start = QString::number(m_listedHistory.value(email));
    auto listing = source->gmailHistorySince(*account, start);
    const GmailHistoryListing history = co_await listing;
    const QList<GmailHistoryRecord> &listed = history.records;

    // An earlier notice may have listed (and applied) the same records already.
    QList<GmailHistoryRecord> records;
    for (const GmailHistoryRecord &record : listed) {
        if (!record.id || !m_appliedHistory.contains(email) || *record.id > m_appliedHistory.value(email))
            records << record;
    }
    // The next listing starts at the mailbox's id of this one, once its records are in.
    const auto listedUpTo = [self, email, history] {
        if (history.historyId)
            self->m_listedHistory[email] = std::max(*history.historyId, self->m_listedHistory.value(email));
    };
    if (records.isEmpty()) {
        listedUpTo();
        co_return;
    }
    // The cached views are read and written once for the whole run, not once an entry.
    const std::shared_ptr<MailListController> mailList = m_container->notifierIfExists(mailListControllerProvider);
    if (mailList)
        mailList->holdCacheWrites();
    std::exception_ptr error;
    try {
        auto applying = applyGmailRecords(records, *account, source);
        co_await applying;
    } catch (...) {
        error = std::current_exception();
    }
    if (mailList) {
        auto releasing = mailList->releaseCacheWrites();
        co_await releasing;
    }
    if (error)
        std::rethrow_exception(error);
    listedUpTo();
}

QCoro::Task<> MailPushService::applyGmailRecords(QList<GmailHistoryRecord> records, IntegrationAccount account,
                                                 std::shared_ptr<GoogleMailDatasource> source)
{
    auto self = shared_from_this();
    const QString email = account.email;
    const QSet<QString> transient = transientIds(records);
    const auto isTransient = [&transient](const GmailHistoryMessage &message) {
        return message.id && transient.contains(*message.id);
    };

    // The messages whose mail is fetched, in the order their entries are applied.
    QList<GmailHistoryMessage> fetched;
    for (const GmailHistoryRecord &record : records) {
        for (const GmailHistoryMessage &added : record.messagesAdded) {
            if (!isTransient(added))
                fetched << added;
        }
        for (const GmailHistoryLabelChange &change : record.labelsAdded) {
            if (!isTransient(change.message))
                fetched << change.message;
        }
        for (const GmailHistoryLabelChange &change : record.labelsRemoved) {
            if (!isTransient(change.message))
                fetched << change.message;
        }
    }
    // The fetches run a few entries ahead of the one applied, so a long history does not
    // wait for one answer after the other; the entries still apply strictly in order.
    ReadAhead ahead(source, account, fetched);

    for (const GmailHistoryRecord &record : records) {
        for (const GmailHistoryMessage &added : record.messagesAdded) {
            if (isTransient(added))
                continue;
            auto fetching = ahead.next();
            const std::optional<MailEntity> mail = co_await fetching;
            if (!m_container)
                break;
            if (!mail)
                continue;
            // Counted by the labels it arrived with: later records of the range add and
            // remove the rest, which the fetched mail already carries.
            auto applying = applyNewMail(targetsIn(*m_container), *mail, added.labelIds);
            co_await applying;
        }
        for (const GmailHistoryMessage &deleted : record.messagesDeleted) {
            if (!deleted.id || isTransient(deleted) || !m_container)
                continue;
            auto applying = applyRemovedMail(targetsIn(*m_container), MailIdEntity{*deleted.id, email, deleted.labelIds});
            co_await applying;
        }
        for (const GmailHistoryLabelChange &change : record.labelsAdded) {
            if (isTransient(change.message) || !m_container)
                continue;
            auto fetching = ahead.next();
            const std::optional<MailEntity> mail = co_await fetching;
            if (!m_container)
                break;
            if (!mail)
                continue;
            auto applying = applyAddedLabels(targetsIn(*m_container), *mail, change.labelIds);
            co_await applying;
        }
        for (const GmailHistoryLabelChange &change : record.labelsRemoved) {
            if (isTransient(change.message) || !m_container)
                continue;
            auto fetching = ahead.next();
            const std::optional<MailEntity> mail = co_await fetching;
            if (!m_container)
                break;
            if (!mail)
                continue;
            auto applying = applyRemovedLabels(targetsIn(*m_container), *mail, change.labelIds);
            co_await applying;
        }
        if (!m_container)
            break;
        if (record.id)
            m_appliedHistory[email] = std::max(*record.id, m_appliedHistory.value(email));
    }
    auto draining = ahead.drain();
    co_await draining;
}

QCoro::Task<> MailPushService::applyOutlookChange(QString messageId, QString email, QString changeType)
{
    auto self = shared_from_this();
    if (!m_container)
        co_return;
    if (!signedInNotifier().value())
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    const std::shared_ptr<AccountAccess> access = m_container->read(accountAccessProvider);
    if (!findIntegrationAccount(access->accounts(IntegrationUse::mail), IntegrationService::microsoft, email))
        co_return;
    const std::shared_ptr<MicrosoftMailDatasource> source = m_container->read(microsoftMailDatasourceProvider);
    auto fetching = source->fetchMessageWithThread(email, messageId, mailLabelSnapshot().value(email));
    const std::optional<MailEntity> mail = co_await fetching;
    if (!m_container)
        co_return;
    const PushTargets targets = targetsIn(*m_container);
    if (!mail) {
        // Gone before its notice was read: a deletion removes it wherever it shows.
        if (changeType == QLatin1String("deleted")) {
            auto removing = applyRemovedMail(targets, MailIdEntity{messageId, email, {}});
            co_await removing;
        }
        co_return;
    }
    if (isNewlyCreated(*mail->msMessage)) {
        auto inserting = applyNewMail(targets, *mail);
        co_await inserting;
        co_return;
    }
    const std::optional<QString> selected = targets.selectedLabel();
    const QStringList labels = mail->headLabelIds().value_or(QStringList());
    // The folder the message is in now: the first of its labels.
    const std::optional<QString> folder = labels.isEmpty() ? std::nullopt : std::optional<QString>(labels.first());
    QStringList added;
    QStringList removed;
    if (changeType == QLatin1String("deleted")) {
        if (!folder)
            co_return;
        if (folder == selected)
            added << *folder;
        else if (!selected)
            co_return;
        else
            removed << *selected;
    } else if (changeType == QLatin1String("created")) {
        if (!folder)
            co_return;
        added << *folder;
    } else if (changeType == QLatin1String("updated")) {
        (labels.contains(kStarred) ? added : removed) << kStarred;
        (labels.contains(kUnread) ? added : removed) << kUnread;
    }
    auto adding = applyAddedLabels(targets, *mail, added);
    co_await adding;
    if (!m_container)
        co_return;
    auto removing = applyRemovedLabels(targetsIn(*m_container), *mail, removed);
    co_await removing;
}

} // namespace quorin
