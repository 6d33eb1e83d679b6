#pragma once

#include "app/core/integrations/account_access.h"
#include "app/core/state/provider.h"
#include "app/features/mail/data/gmail_history.h"
#include "app/features/mail/data/mail_enums.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

class GoogleMailDatasource;
class SerialJobQueue;

// How a label change shows in the list of the selected label: the mail joins it, leaves
// it, or stays with new labels. Added SPAM decides over added TRASH; a removed INBOX
// decides over SPAM, SPAM over TRASH. No selected label gives a label update.
LocalUpdateType localUpdateForAddedLabels(const QStringList &added, const std::optional<QString> &selectedLabel);
LocalUpdateType localUpdateForRemovedLabels(const QStringList &removed, const std::optional<QString> &selectedLabel);

// Applies the providers' change notices ("gmail_changed", "outlook_mail_changed") to the
// shown mail and its cached views, without reloading a list. The notices of one account
// are applied one after the other, each history record at most once, so notices that
// arrive close together (and list overlapping history) never apply a change twice.
class MailPushService : public std::enable_shared_from_this<MailPushService> {
public:
    explicit MailPushService(state::ProviderContainer &container);
    ~MailPushService();

    // The account's mailbox history after `historyId` (the id stored from the last run,
    // not a notice's own, which names the history already made), applied record by record. A
    // message that is gone by the time it is fetched (or added and deleted within the
    // listed history) is passed over; a failed listing or fetch ends the run with its
    // error, the records applied before staying applied.
    QCoro::Task<> handleGmailHistoryNotification(QString historyId, QString email);
    // One Graph change ("created", "updated", "deleted") of the account's message.
    QCoro::Task<> handleOutlookMailNotification(QString messageId, QString email, QString changeType);

    // The mailbox's history id of the account's last listing whose records were all
    // applied: where the next run starts, and what is stored for the next session.
    std::optional<QString> listedGmailHistoryId(const QString &email) const;
    // The newest history record applied for the account, none before the first.
    std::optional<quint64> appliedGmailHistoryId(const QString &email) const;

    // The container went away: runs still waiting stop at their next step.
    void detach() { m_container = nullptr; }

private:
    std::shared_ptr<SerialJobQueue> queueFor(const QString &email);
    QCoro::Task<> applyGmailHistory(QString historyId, QString email);
    QCoro::Task<> applyGmailRecords(QList<GmailHistoryRecord> records, IntegrationAccount account,
                                    std::shared_ptr<GoogleMailDatasource> source);
    QCoro::Task<> applyOutlookChange(QString messageId, QString email, QString changeType);

    state::ProviderContainer *m_container;
    QHash<QString, std::shared_ptr<SerialJobQueue>> m_queues;
    QHash<QString, quint64> m_appliedHistory;
    QHash<QString, quint64> m_listedHistory;
};

// "mailPushServiceProvider": what the shell's realtime dispatch hands the mail notices to.
extern const state::Provider<std::shared_ptr<MailPushService>> mailPushServiceProvider;

} // namespace quorin
