#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/tab_type.h"
#include "app/features/mail/application/mail_detail_targets.h"
#include "app/features/mail/data/mail_datasource.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// Load progress of the open thread: true while it loads; the outcome (none while it
// loads, true after success, false after failure).
ValueNotifier<bool> &threadLoadingNotifier();
ValueNotifier<std::optional<bool>> &threadLoadedNotifier();

// The messages of the thread one tab's detail pane shows, one per message id, oldest
// first. It follows the tab's detail target: another thread opened rebuilds it and loads
// that thread (the demo thread while nobody is signed in). Label changes, arrivals and
// removals change only the messages shown; they never fetch.
class MailThreadListController : public state::Notifier<state::AsyncValue<QList<MailEntity>>> {
public:
    explicit MailThreadListController(TabType tab) : m_tab(tab) {}

    state::AsyncValue<QList<MailEntity>> build() override;

    TabType tab() const { return m_tab; }

    // Keeps the first message of each message id, sorts oldest first (a message without
    // a date as now) and publishes them.
    void setThreadMessages(QList<MailEntity> messages);
    // Fetches the open thread through the repository. Throws StateError for a user who
    // is not signed in. A result that arrives after another thread was opened is dropped.
    QCoro::Task<> loadThread();

    // When the open thread is among `threadIds`: every message gets its labels with the
    // given ones added (no duplicate check) or removed, sorted by text.
    void addLabelsToOpenThread(const QStringList &threadIds, const QStringList &labelIds);
    void removeLabelsFromOpenThread(const QStringList &threadIds, const QStringList &labelIds);

    // One label added to or removed from the open thread. Each throws StateError for a
    // user who is not signed in.
    // With `threadIds`, only when the open thread is among them (what a mail action
    // changes); without, the open thread whichever it is.
    void markOpenThreadUnread(const std::optional<QStringList> &threadIds = std::nullopt);
    void markOpenThreadRead(const std::optional<QStringList> &threadIds = std::nullopt);
    void pinOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void unpinOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void addInboxToOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void removeInboxFromOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void addSpamToOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void removeSpamFromOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void addTrashToOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);
    void removeTrashFromOpenThread(const std::optional<QStringList> &threadIds = std::nullopt);

    // Drops the first shown message of that id.
    void removeFromOpenThread(const QString &messageId);
    // Appends the mail when it belongs to the open thread (the thread of its first message).
    void appendToOpenThread(const MailEntity &mail);

    // The bytes of the mail's attachments by attachment id; empty when they cannot be had
    // (always for the demo mail of a signed-out user).
    QCoro::Task<MailAttachmentData> fetchMailAttachments(QStringList attachmentIds, MailEntity mail);

private:
    void changeOpenThreadLabels(const QStringList &threadIds, const std::function<QStringList(QStringList)> &relabel);
    void changeOneLabel(const QString &labelId, bool add, const std::optional<QStringList> &threadIds);
    QList<MailEntity> shown() const;
    bool isOpen(const MailDetailTarget &target) const;

    TabType m_tab;
    MailDetailTarget m_target;
    bool m_isRealUser = false;
};

// "mailThreadListControllerProvider", one per tab.
extern const state::NotifierFamily<TabType, MailThreadListController> mailThreadListControllerProvider;

// The tabs whose open thread follows mail actions and pushes, in this order.
inline constexpr std::array<TabType, 3> kThreadFollowingTabs{TabType::mail, TabType::home, TabType::inbox};

// The messages a detail pane shows: its tab's open thread when that holds any; else the
// thread the mail list holds under `threadId`; else the pane's own messages; drafts left
// out. None when none of the three gives a list.
std::optional<QList<MailEntity>> findThreadForDetails(state::ProviderContainer &container, TabType tab,
                                                      const std::optional<QString> &threadId,
                                                      const std::optional<QList<MailEntity>> &ownMessages);

} // namespace quorin
