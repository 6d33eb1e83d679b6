#include "app/features/mail/application/mail_label_list_controller.h"

#include "app/features/mail/application/demo_mail_store.h"

#include "app/features/mail/application/mail_integration_list_controller.h"

#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/integrations/account_access.h"
#include "app/core/start_task.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace quorin {

namespace {

const QString kDraft = QStringLiteral("DRAFT");
const QString kUnread = QStringLiteral("UNREAD");

MailLabelsByAccount &snapshot()
{
    static MailLabelsByAccount labels;
    return labels;
}

QString idOf(const MailLabelEntity &label)
{
    return label.outlookFolderLabelId().value_or(QString());
}

MailLabelEntity withCounts(const MailLabelEntity &label, qint64 total, qint64 unread)
{
    return label.copyLabelWith(total, unread);
}

// The eight common labels with zero counts, each both a Gmail label and an Outlook folder.
// The mails' numbers by account: all of them, and the unread ones.
struct Tally {
    qint64 all = 0;
    qint64 unread = 0;
};

QHash<QString, Tally> tallyOf(const QList<MailEntity> &mails, const std::function<bool(const MailEntity &)> &isUnread)
{
    QHash<QString, Tally> tally;
    for (const MailEntity &mail : mails) {
        Tally &entry = tally[mail.hostEmail];
        ++entry.all;
        if (isUnread(mail))
            ++entry.unread;
    }
    return tally;
}

bool anyUnread(const MailEntity &mail)
{
    return mail.isUnread();
}

bool ownLabelsUnread(const MailEntity &mail)
{
    return mail.headLabelIds().value_or(QStringList()).contains(kUnread);
}

// Every label of the accounts in `tally` for which `touches` holds gets new counts.
MailLabelsByAccount changed(const MailLabelsByAccount &labels, const QHash<QString, Tally> &tally,
                            const std::function<bool(const QString &id)> &touches,
                            const std::function<MailLabelEntity(const MailLabelEntity &, const Tally &)> &change)
{
    MailLabelsByAccount result = labels;
    for (auto it = result.begin(); it != result.end(); ++it) {
        const auto counted = tally.constFind(it.key());
        if (counted == tally.cend())
            continue;
        for (MailLabelEntity &label : it.value()) {
            if (touches(idOf(label)))
                label = change(label, *counted);
        }
    }
    return result;
}

} // namespace

const state::NotifierProvider<MailLabelListController> mailLabelListControllerProvider{
    QStringLiteral("mailLabelListControllerProvider")};

ValueNotifier<bool> &labelsLoadingNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<std::optional<bool>> &labelsLoadedNotifier()
{
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

const MailLabelsByAccount &mailLabelSnapshot()
{
    return snapshot();
}

qint64 labelUnreadCount(const MailLabelEntity &label)
{
    if (label.googleLabel)
        return label.googleLabel->messagesUnread.value_or(0);
    if (label.msLabel)
        return label.msLabel->unreadItemCount.value_or(0);
    return 0;
}

qint64 labelTotalCount(const MailLabelEntity &label)
{
    if (label.googleLabel)
        return label.googleLabel->messagesTotal.value_or(0);
    if (label.msLabel)
        return label.msLabel->totalItemCount.value_or(0);
    return 0;
}

MailLabelListController::MailLabelListController() : m_queue(std::make_shared<SerialJobQueue>()) {}
MailLabelListController::~MailLabelListController() = default;

state::AsyncValue<MailLabelsByAccount> MailLabelListController::build()
{
    const std::shared_ptr<MailRepository> repository = ref().watch(mailRepositoryProvider);
    m_isRealUser = signedInNotifier().value();
    if (!m_isRealUser) {
        // The demo accounts' labels, counted over the session's demo mail as it changes.
        const state::AsyncValue<std::shared_ptr<const DemoMailbox>> store = ref().watch(demoMailStoreProvider);
        if (const auto *box = store.valueOrNull(); box && *box) {
            const MailLabelsByAccount labels = demoLabelsOf(**box);
            snapshot() = labels;
            return state::AsyncValue<MailLabelsByAccount>::data(labels);
        }
        if (store.hasError())
            return state::AsyncValue<MailLabelsByAccount>::error(*store.error());
        return state::AsyncValue<MailLabelsByAccount>::loading();
    }
    // Queued now, so count changes asked from here on apply to what it publishes.
    const std::weak_ptr<MailLabelListController> self = std::static_pointer_cast<MailLabelListController>(shared_from_this());
    startTask(m_queue->run(loadJob(self, repository, false)), "loading the mail labels");
    // The accounts may arrive with the preference record after that load, or change.
    onMailAccountsChanged(ref(), [self] {
        const std::shared_ptr<MailLabelListController> controller = self.lock();
        if (controller && controller->mounted())
            startTask(controller->loadLabels(true), "loading the mail labels");
    });
    return state::AsyncValue<MailLabelsByAccount>::data(MailLabelsByAccount{});
}

std::shared_ptr<MailRepository> MailLabelListController::repository() const
{
    return ref().read(mailRepositoryProvider);
}

void MailLabelListController::applyLabels(MailLabelsByAccount labels)
{
    snapshot() = labels;
    setState(state::AsyncValue<MailLabelsByAccount>::data(labels));
    if (m_isRealUser)
        startTask(repository()->saveLabels(labels), "caching the mail labels");
}

std::function<QCoro::Task<>()> MailLabelListController::loadJob(std::weak_ptr<MailLabelListController> weak,
                                                                std::shared_ptr<MailRepository> repo, bool keepLocalChanges)
{
    return [weak, repo, keepLocalChanges]() -> QCoro::Task<> {
        // Nothing is published before the build that queued the load has ended.
        auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await yielding;
        if (const auto controller = weak.lock(); !controller || !controller->mounted())
            co_return;
        if (!signedInNotifier().value())
            throw StateError(QStringLiteral("the local preferences are not loaded"));
        // The counts shown before the cached labels (with zero counts) replace them.
        MailLabelsByAccount shownBefore;
        if (const auto controller = weak.lock()) {
            if (const state::AsyncValue<MailLabelsByAccount> *current = controller->stateOrNull(); current && current->valueOrNull())
                shownBefore = *current->valueOrNull();
        }
        labelsLoadedNotifier().setValue(std::nullopt);
        labelsLoadingNotifier().setValue(true);
        shellNotifiers().loads.mailLabels.begin();
        auto reading = repo->fetchLabels(true);
        const Result<MailLabelsByAccount> cached = co_await reading;
        if (cached.isValue()) {
            const auto controller = weak.lock();
            if (!controller || !controller->mounted())
                co_return;
            MailLabelsByAccount zeroed = cached.value();
            for (auto it = zeroed.begin(); it != zeroed.end(); ++it) {
                for (MailLabelEntity &label : it.value())
                    label = withCounts(label, 0, 0);
            }
            controller->applyLabels(zeroed);
        }
        auto fetching = repo->fetchLabels(false);
        const Result<MailLabelsByAccount> fetched = co_await fetching;
        const auto controller = weak.lock();
        if (!controller || !controller->mounted())
            co_return;
        if (fetched.isFailure()) {
            labelsLoadedNotifier().setValue(false);
            labelsLoadingNotifier().setValue(false);
            shellNotifiers().loads.mailLabels.end(false);
            co_return;
        }
        labelsLoadedNotifier().setValue(true);
        labelsLoadingNotifier().setValue(false);
        shellNotifiers().loads.mailLabels.end(true);
        MailLabelsByAccount labels = fetched.value();
        if (keepLocalChanges) {
            const MailLabelsByAccount &shown = shownBefore;
            for (auto it = labels.begin(); it != labels.end(); ++it) {
                const QList<MailLabelEntity> shownLabels = shown.value(it.key());
                for (MailLabelEntity &label : it.value()) {
                    const auto same = std::find_if(shownLabels.cbegin(), shownLabels.cend(),
                                                   [&label](const MailLabelEntity &other) { return idOf(other) == idOf(label); });
                    if (same == shownLabels.cend())
                        continue;
                    qint64 unread = labelUnreadCount(label);
                    qint64 total = labelTotalCount(label);
                    if (labelUnreadCount(*same) < 0)
                        unread += labelUnreadCount(*same);
                    if (labelTotalCount(*same) < 0)
                        total += labelTotalCount(*same);
                    std::optional<QString> wellKnown;
                    if (same->msLabel && same->msLabel->wellKnownName)
                        wellKnown = same->msLabel->wellKnownName;
                    label = label.copyLabelWith(total, unread, wellKnown);
                }
            }
        }
        controller->applyLabels(labels);
    };
}

QCoro::Task<> MailLabelListController::loadLabels(bool keepLocalChanges)
{
    if (!m_isRealUser || !mounted())
        co_return;
    const std::weak_ptr<MailLabelListController> weak = std::static_pointer_cast<MailLabelListController>(shared_from_this());
    const std::shared_ptr<SerialJobQueue> queue = m_queue;
    auto running = queue->run(loadJob(weak, repository(), keepLocalChanges));
    co_await running;
}

QCoro::Task<std::optional<QMap<QString, QString>>> MailLabelListController::registerMailPushChannels()
{
    if (!m_isRealUser || !mounted())
        co_return std::nullopt;
    if (!signedInNotifier().value())
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    const std::shared_ptr<MailRepository> repo = repository();
    auto setting = repo->setUpPush();
    const Result<QMap<QString, QString>> ids = co_await setting;
    if (ids.isFailure())
        co_return std::nullopt;
    std::optional<QMap<QString, QString>> result = ids.value();
    co_return result;
}

QCoro::Task<> MailLabelListController::changeCounts(Change change)
{
    if (!mounted())
        co_return;
    const std::weak_ptr<MailLabelListController> weak = std::static_pointer_cast<MailLabelListController>(shared_from_this());
    const std::shared_ptr<SerialJobQueue> queue = m_queue;
    auto running = queue->run([weak, change]() -> QCoro::Task<> {
        const auto controller = weak.lock();
        if (!controller || !controller->mounted())
            co_return;
        const state::AsyncValue<MailLabelsByAccount> *current = controller->stateOrNull();
        if (!current || !current->valueOrNull())
            co_return;
        controller->applyLabels(change(*current->valueOrNull()));
    });
    co_await running;
}

QCoro::Task<> MailLabelListController::decreaseCountsForRemovedLabels(QList<MailEntity> mails, QStringList labelIds)
{
    const QHash<QString, Tally> tally = tallyOf(mails, ownLabelsUnread);
    auto changing = changeCounts([tally, labelIds](const MailLabelsByAccount &labels) {
        return changed(labels, tally, [&labelIds](const QString &id) { return id != kDraft && labelIds.contains(id); },
                       [](const MailLabelEntity &label, const Tally &t) {
                           return withCounts(label, labelTotalCount(label) - t.all, labelUnreadCount(label) - t.unread);
                       });
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::increaseCountsForAddedLabels(QList<MailEntity> mails, QStringList labelIds)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    const bool addsUnread = labelIds.contains(kUnread);
    auto changing = changeCounts([tally, labelIds, addsUnread](const MailLabelsByAccount &labels) {
        return changed(labels, tally, [&labelIds](const QString &id) { return id != kDraft && labelIds.contains(id); },
                       [addsUnread](const MailLabelEntity &label, const Tally &t) {
                           return withCounts(label, labelTotalCount(label) + t.all,
                                             labelUnreadCount(label) + (addsUnread ? t.unread : 0));
                       });
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::increaseCountsForNewMails(QList<MailEntity> mails)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    QStringList carried;
    bool unread = false;
    for (const MailEntity &mail : mails) {
        carried << mail.headLabelIds().value_or(QStringList());
        unread = unread || mail.isUnread();
    }
    auto changing = changeCounts([tally, carried, unread](const MailLabelsByAccount &labels) {
        return changed(labels, tally, [&carried](const QString &id) { return id != kDraft && carried.contains(id); },
                       [unread](const MailLabelEntity &label, const Tally &t) {
                           // A count below zero waited for the provider's figure; new mail starts from 0.
                           const qint64 total = std::max<qint64>(labelTotalCount(label), 0) + t.all;
                           const qint64 unreadCount = std::max<qint64>(labelUnreadCount(label), 0) + (unread ? t.unread : 0);
                           return withCounts(label, total, unreadCount);
                       });
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::decreaseCountsForRemovedMails(QList<MailIdEntity> ids)
{
    QHash<QString, Tally> tally;
    QStringList carried;
    for (const MailIdEntity &id : ids) {
        Tally &entry = tally[id.hostEmail];
        ++entry.all;
        if (id.labelIds.contains(kUnread))
            ++entry.unread;
        carried << id.labelIds;
    }
    auto changing = changeCounts([tally, carried](const MailLabelsByAccount &labels) {
        return changed(labels, tally, [&carried](const QString &id) { return id != kDraft && carried.contains(id); },
                       [](const MailLabelEntity &label, const Tally &t) {
                           return withCounts(label, labelTotalCount(label) - t.all, labelUnreadCount(label) - t.unread);
                       });
    });
    co_await changing;
}

namespace {

// One fixed label's counts moved by the given mails: `totalSign` and `unreadSign` are
// -1, 0 or +1.
MailLabelsByAccount movedCounts(const MailLabelsByAccount &labels, const QHash<QString, Tally> &tally, const QString &labelId,
                                int totalSign, int unreadSign)
{
    return changed(labels, tally, [&labelId](const QString &id) { return id == labelId; },
                   [totalSign, unreadSign](const MailLabelEntity &label, const Tally &t) {
                       return withCounts(label, labelTotalCount(label) + totalSign * t.all,
                                         labelUnreadCount(label) + unreadSign * t.unread);
                   });
}

} // namespace

QCoro::Task<> MailLabelListController::decreaseSpamCounts(QList<MailEntity> mails)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, QStringLiteral("SPAM"), -1, -1);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::increaseSpamCounts(QList<MailEntity> mails)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, QStringLiteral("SPAM"), 1, 1);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::increaseInboxUnreadCount(QList<MailEntity> mails)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, QStringLiteral("INBOX"), 0, 1);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::decreaseInboxUnreadCount(QList<MailEntity> mails, std::optional<qint64> count)
{
    QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    if (count) {
        for (Tally &entry : tally)
            entry.unread = *count;
    }
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, QStringLiteral("INBOX"), 0, -1);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::decreasePinnedCount(QList<MailEntity> mails)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, QStringLiteral("STARRED"), -1, 0);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::increasePinnedCount(QList<MailEntity> mails)
{
    const QHash<QString, Tally> tally = tallyOf(mails, anyUnread);
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, QStringLiteral("STARRED"), 1, 0);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::decreaseDraftCount(QString accountEmail)
{
    const QHash<QString, Tally> tally{{accountEmail, Tally{1, 0}}};
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, kDraft, -1, 0);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::increaseDraftCount(QString accountEmail)
{
    const QHash<QString, Tally> tally{{accountEmail, Tally{1, 0}}};
    auto changing = changeCounts([tally](const MailLabelsByAccount &labels) {
        return movedCounts(labels, tally, kDraft, 1, 0);
    });
    co_await changing;
}

QCoro::Task<> MailLabelListController::clearLabelCounts(std::optional<QString> accountEmail, QString labelId)
{
    auto changing = changeCounts([accountEmail, labelId](const MailLabelsByAccount &labels) {
        MailLabelsByAccount result = labels;
        for (auto it = result.begin(); it != result.end(); ++it) {
            if (accountEmail && *accountEmail != it.key())
                continue;
            for (MailLabelEntity &label : it.value()) {
                if (idOf(label) == labelId)
                    label = withCounts(label, 0, 0);
            }
        }
        return result;
    });
    co_await changing;
}

} // namespace quorin
