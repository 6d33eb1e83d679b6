#include "app/features/mail/application/mail_thread_list_controller.h"

#include "app/features/mail/application/demo_mail_store.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <vector>

namespace quorin {

namespace {

// The latest thread load of any tab: the shared loading marks are its.
quint64 latestThreadLoad = 0;

const QString kUnread = QStringLiteral("UNREAD");
const QString kStarred = QStringLiteral("STARRED");
const QString kInbox = QStringLiteral("INBOX");
const QString kSpam = QStringLiteral("SPAM");
const QString kTrash = QStringLiteral("TRASH");

void requireSignedIn()
{
    if (!signedInNotifier().value())
        throw StateError(QStringLiteral("the local preferences are not loaded"));
}

// The first message of each message id, oldest first (a message without a date as now).
QList<MailEntity> sortedThread(const QList<MailEntity> &messages)
{
    QSet<QString> seen;
    struct Keyed {
        qint64 at;
        QString id;
        qsizetype index;
    };
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<Keyed> keys;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString id = messages.at(i).messageIdOf().value_or(QString());
        if (seen.contains(id))
            continue;
        seen.insert(id);
        keys.push_back({messages.at(i).receivedAt().value_or(now).toMSecsSinceEpoch(), id, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.at != b.at)
            return a.at < b.at;
        if (a.id != b.id)
            return a.id < b.id;
        return a.index < b.index;
    });
    QList<MailEntity> sorted;
    sorted.reserve(static_cast<qsizetype>(keys.size()));
    for (const Keyed &key : keys)
        sorted << messages.at(key.index);
    return sorted;
}

} // namespace

ValueNotifier<bool> &threadLoadingNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<std::optional<bool>> &threadLoadedNotifier()
{
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

const state::NotifierFamily<TabType, MailThreadListController> mailThreadListControllerProvider{
    QStringLiteral("mailThreadListControllerProvider")};

state::AsyncValue<QList<MailEntity>> MailThreadListController::build()
{
    ref().watch(mailRepositoryProvider);
    const std::weak_ptr<MailThreadListController> self = std::static_pointer_cast<MailThreadListController>(shared_from_this());
    // Only this tab's entry matters: another tab opening a thread must not reload this one.
    m_target = ref().read(mailDetailTargetsProvider).value(m_tab);
    ref().listen(mailDetailTargetsProvider, [self, tab = m_tab](const auto *, const auto &targets) {
        const std::shared_ptr<MailThreadListController> controller = self.lock();
        if (controller && controller->mounted() && !(targets.value(tab) == controller->m_target))
            controller->ref().invalidateSelf();
    });
    m_isRealUser = signedInNotifier().value();
    if (m_isRealUser) {
        if (m_target.threadId && m_target.type && m_target.accountEmail) {
            // After the build has set the first state, which an answer must not precede.
            startTask([](std::weak_ptr<MailThreadListController> weak) -> QCoro::Task<> {
                auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await yielding;
                const std::shared_ptr<MailThreadListController> controller = weak.lock();
                if (!controller || !controller->mounted())
                    co_return;
                auto loading = controller->loadThread();
                co_await loading;
            }(self), "loading the open mail thread");
        }
    } else if (m_target.threadId && m_target.type) {
        // The session's demo mail holds every thread of both demo accounts, as the user's
        // actions left it; a thread it lacks shows the opener's messages.
        const state::AsyncValue<std::shared_ptr<const DemoMailbox>> store = ref().watch(demoMailStoreProvider);
        if (const auto *box = store.valueOrNull(); box && *box) {
            if (const std::optional<QList<MailEntity>> messages = demoThreadOf(**box, *m_target.type, *m_target.threadId))
                return state::AsyncValue<QList<MailEntity>>::data(sortedThread(*messages));
        }
    }
    return state::AsyncValue<QList<MailEntity>>::data(m_target.messages);
}

bool MailThreadListController::isOpen(const MailDetailTarget &target) const
{
    return mounted() && m_target.threadId == target.threadId && m_target.accountEmail == target.accountEmail
           && m_target.type == target.type;
}

QList<MailEntity> MailThreadListController::shown() const
{
    const state::AsyncValue<QList<MailEntity>> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return {};
    return *current->valueOrNull();
}

void MailThreadListController::setThreadMessages(QList<MailEntity> messages)
{
    setState(state::AsyncValue<QList<MailEntity>>::data(sortedThread(messages)));
}

QCoro::Task<> MailThreadListController::loadThread()
{
    const MailDetailTarget target = m_target;
    if (!target.threadId || !target.type || !target.accountEmail)
        co_return;
    requireSignedIn();
    auto self = std::static_pointer_cast<MailThreadListController>(shared_from_this());
    threadLoadedNotifier().setValue(std::nullopt);
    threadLoadingNotifier().setValue(true);
    shellNotifiers().loads.mailThread.begin();
    const quint64 load = ++latestThreadLoad;
    const std::shared_ptr<MailRepository> repository = ref().read(mailRepositoryProvider);
    auto fetching = repository->fetchThread(target.accountEmail, target.labelId, *target.threadId, *target.type);
    const Result<QList<MailEntity>> thread = co_await fetching;
    if (!isOpen(target)) {
        // The thread was closed or another opened: unless a later load holds the marks,
        // this one's loading ends, with nothing to report.
        if (load == latestThreadLoad) {
            threadLoadingNotifier().setValue(false);
            shellNotifiers().loads.mailThread.drop();
        }
        co_return;
    }
    if (thread.isFailure()) {
        threadLoadedNotifier().setValue(false);
        threadLoadingNotifier().setValue(false);
        shellNotifiers().loads.mailThread.end(false);
        co_return;
    }
    threadLoadedNotifier().setValue(true);
    threadLoadingNotifier().setValue(false);
    shellNotifiers().loads.mailThread.end(true);
    setThreadMessages(thread.value());
}

void MailThreadListController::changeOpenThreadLabels(const QStringList &threadIds,
                                                      const std::function<QStringList(QStringList)> &relabel)
{
    if (!m_target.threadId || !threadIds.contains(*m_target.threadId))
        return;
    QList<MailEntity> messages = shown();
    for (MailEntity &mail : messages) {
        QStringList labels = relabel(mail.headLabelIds().value_or(QStringList()));
        labels.sort();
        mail = mail.copyMailWith({.labelIds = labels});
    }
    setThreadMessages(std::move(messages));
}

void MailThreadListController::addLabelsToOpenThread(const QStringList &threadIds, const QStringList &labelIds)
{
    changeOpenThreadLabels(threadIds, [&labelIds](QStringList labels) { return labels + labelIds; });
}

void MailThreadListController::removeLabelsFromOpenThread(const QStringList &threadIds, const QStringList &labelIds)
{
    changeOpenThreadLabels(threadIds, [&labelIds](QStringList labels) {
        labels.removeIf([&labelIds](const QString &label) { return labelIds.contains(label); });
        return labels;
    });
}

void MailThreadListController::changeOneLabel(const QString &labelId, bool add, const std::optional<QStringList> &threadIds)
{
    requireSignedIn();
    const QStringList threads = threadIds ? *threadIds : m_target.threadId ? QStringList{*m_target.threadId} : QStringList();
    if (add)
        addLabelsToOpenThread(threads, {labelId});
    else
        removeLabelsFromOpenThread(threads, {labelId});
}

void MailThreadListController::markOpenThreadUnread(const std::optional<QStringList> &ids) { changeOneLabel(kUnread, true, ids); }
void MailThreadListController::markOpenThreadRead(const std::optional<QStringList> &ids) { changeOneLabel(kUnread, false, ids); }
void MailThreadListController::pinOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kStarred, true, ids); }
void MailThreadListController::unpinOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kStarred, false, ids); }
void MailThreadListController::addInboxToOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kInbox, true, ids); }
void MailThreadListController::removeInboxFromOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kInbox, false, ids); }
void MailThreadListController::addSpamToOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kSpam, true, ids); }
void MailThreadListController::removeSpamFromOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kSpam, false, ids); }
void MailThreadListController::addTrashToOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kTrash, true, ids); }
void MailThreadListController::removeTrashFromOpenThread(const std::optional<QStringList> &ids) { changeOneLabel(kTrash, false, ids); }

void MailThreadListController::removeFromOpenThread(const QString &messageId)
{
    const state::AsyncValue<QList<MailEntity>> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return;
    QList<MailEntity> messages = *current->valueOrNull();
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&messageId](const MailEntity &mail) { return mail.messageIdOf() == messageId; });
    if (found == messages.cend())
        return;
    messages.erase(found);
    setThreadMessages(std::move(messages));
}

void MailThreadListController::appendToOpenThread(const MailEntity &mail)
{
    const state::AsyncValue<QList<MailEntity>> *current = stateOrNull();
    if (!current || !current->valueOrNull() || current->valueOrNull()->isEmpty())
        return;
    QList<MailEntity> messages = *current->valueOrNull();
    if (messages.first().threadId() != mail.threadId())
        return;
    messages << mail;
    setThreadMessages(std::move(messages));
}

QCoro::Task<MailAttachmentData> MailThreadListController::fetchMailAttachments(QStringList attachmentIds, MailEntity mail)
{
    // The demo mail names its attachments but holds none of their bytes.
    if (!signedInNotifier().value())
        co_return MailAttachmentData{};
    auto self = std::static_pointer_cast<MailThreadListController>(shared_from_this());
    const std::shared_ptr<MailRepository> repository = ref().read(mailRepositoryProvider);
    auto fetching = repository->fetchAttachments(attachmentIds, mail.hostEmail, mail.messageIdOf().value_or(QString()), mail.type);
    const Result<MailAttachmentData> data = co_await fetching;
    if (data.isFailure())
        co_return MailAttachmentData{};
    co_return data.value();
}

std::optional<QList<MailEntity>> findThreadForDetails(state::ProviderContainer &container, TabType tab,
                                                      const std::optional<QString> &threadId,
                                                      const std::optional<QList<MailEntity>> &ownMessages)
{
    std::optional<QList<MailEntity>> found;
    if (const auto thread = container.notifierIfExists(mailThreadListControllerProvider(tab))) {
        const state::AsyncValue<QList<MailEntity>> value = container.read(mailThreadListControllerProvider(tab));
        if (value.valueOrNull() && !value.valueOrNull()->isEmpty())
            found = *value.valueOrNull();
    }
    if (!found && threadId) {
        if (const auto mailList = container.notifierIfExists(mailListControllerProvider))
            found = mailList->threadMessagesFor(*threadId);
    }
    if (!found)
        found = ownMessages;
    if (found)
        found->removeIf([](const MailEntity &mail) { return mail.isDraft(); });
    return found;
}

} // namespace quorin
