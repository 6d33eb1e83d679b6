#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/mail/data/mail_datasource.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class MailRepository;
class SerialJobQueue;
struct MailIdEntity;

// Load progress of the labels: true while they load; the outcome (none while loading,
// true after the providers answered, false after they failed).
ValueNotifier<bool> &labelsLoadingNotifier();
ValueNotifier<std::optional<bool>> &labelsLoadedNotifier();

// The labels last published by the label list, by account (empty before the first).
const MailLabelsByAccount &mailLabelSnapshot();

// A label's counts, 0 when absent.
qint64 labelUnreadCount(const MailLabelEntity &label);
qint64 labelTotalCount(const MailLabelEntity &label);

// The labels of every connected mail account with their unread and total counts: the
// cached labels (with zero counts) first, then the providers'. Between loads the counts
// follow local changes. Loads and count changes run one at a time, in the order asked,
// so a change asked while a load waits applies to what the load published.
class MailLabelListController : public state::Notifier<state::AsyncValue<MailLabelsByAccount>> {
public:
    MailLabelListController();
    ~MailLabelListController() override;

    state::AsyncValue<MailLabelsByAccount> build() override;

    // With `keepLocalChanges`, negative counts shown now (changes the providers did not
    // count yet) are carried into the fetched counts. Nothing for a signed-out user.
    QCoro::Task<> loadLabels(bool keepLocalChanges = false);

    // Sets up the Gmail watches and Graph subscriptions of every mail account: by account
    // e-mail, the Gmail history id or Graph subscription id to keep with the user. None
    // for a signed-out user or when the set-up failed.
    QCoro::Task<std::optional<QMap<QString, QString>>> registerMailPushChannels();

    QCoro::Task<> decreaseCountsForRemovedLabels(QList<MailEntity> mails, QStringList labelIds);
    QCoro::Task<> increaseCountsForAddedLabels(QList<MailEntity> mails, QStringList labelIds);
    QCoro::Task<> increaseCountsForNewMails(QList<MailEntity> mails);
    QCoro::Task<> decreaseCountsForRemovedMails(QList<MailIdEntity> ids);
    QCoro::Task<> decreaseSpamCounts(QList<MailEntity> mails);
    QCoro::Task<> increaseSpamCounts(QList<MailEntity> mails);
    QCoro::Task<> increaseInboxUnreadCount(QList<MailEntity> mails);
    QCoro::Task<> decreaseInboxUnreadCount(QList<MailEntity> mails, std::optional<qint64> count = std::nullopt);
    QCoro::Task<> decreasePinnedCount(QList<MailEntity> mails);
    QCoro::Task<> increasePinnedCount(QList<MailEntity> mails);
    QCoro::Task<> decreaseDraftCount(QString accountEmail);
    QCoro::Task<> increaseDraftCount(QString accountEmail);
    QCoro::Task<> clearLabelCounts(std::optional<QString> accountEmail, QString labelId);

private:
    using Change = std::function<MailLabelsByAccount(const MailLabelsByAccount &)>;
    QCoro::Task<> changeCounts(Change change);
    static std::function<QCoro::Task<>()> loadJob(std::weak_ptr<MailLabelListController> weak,
                                                  std::shared_ptr<MailRepository> repo, bool keepLocalChanges);
    void applyLabels(MailLabelsByAccount labels);
    std::shared_ptr<MailRepository> repository() const;

    bool m_isRealUser = false;
    std::shared_ptr<SerialJobQueue> m_queue;
};

// "mailLabelListControllerProvider"
extern const state::NotifierProvider<MailLabelListController> mailLabelListControllerProvider;

} // namespace quorin
