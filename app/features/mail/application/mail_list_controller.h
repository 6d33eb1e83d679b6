#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/mail/data/mail_datasource.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class MailRepository;
struct DemoMailbox;

// A mail that is gone or relabelled: its provider message id (or draft id), account and labels.
struct MailIdEntity {
    QString id;
    QString hostEmail;
    QStringList labelIds;
    bool operator==(const MailIdEntity &) const = default;
};
MailIdEntity toMailId(const MailEntity &mail);

namespace state {
class SettleSignal;
}

// Runs jobs one at a time, in the order they were queued. A job under way keeps a shared
// queue alive, so the queue's owner may go before the job's last await ends.
class SerialJobQueue : public std::enable_shared_from_this<SerialJobQueue> {
public:
    SerialJobQueue();
    ~SerialJobQueue();
    // Completes when the job has run; its error comes back to the caller.
    QCoro::Task<> run(std::function<QCoro::Task<>()> job);

private:
    std::unique_ptr<state::SettleSignal> m_settled;
    bool m_busy = false;
};

// The label view the mail tab shows: a label id, for all accounts or one.
struct MailViewTarget {
    QString labelId = QStringLiteral("INBOX");
    std::optional<QString> accountEmail;
    bool operator==(const MailViewTarget &) const = default;
};

class MailViewTargetController : public state::Notifier<MailViewTarget> {
public:
    MailViewTarget build() override { return {}; }
    void select(MailViewTarget target) { setState(std::move(target)); }
};
// "mailViewTargetProvider"
extern const state::NotifierProvider<MailViewTargetController> mailViewTargetProvider;

// Load progress of the mail list: true while a remote load or search runs; the outcome
// (none while it runs, true after success, false after failure).
ValueNotifier<bool> &mailListLoadingNotifier();
ValueNotifier<std::optional<bool>> &mailListLoadedNotifier();

// What the mail list of one label view is doing: loading its first page, failed to load
// it (the reason, shown with a way to try again), or showing the results of a search.
struct MailListViewState {
    bool loading = false;
    std::optional<QString> failure;
    std::optional<QString> query;
    bool operator==(const MailListViewState &) const = default;
};

// The mail list of the selected label view: one page per connected account, cached pages
// first, paged further per account, with the local changes of actions, pushes and sends.
class MailListController : public state::Notifier<state::AsyncValue<MailPages>> {
public:
    state::AsyncValue<MailPages> build() override;

    // Publishes fetched pages; a mail changed locally after `startTime` keeps its local form.
    void publishMailPages(MailPages pages, const QString &labelId, const std::optional<QString> &accountEmail,
                          const QDateTime &startTime, bool skipCache = false);
    void addMailsToPages(const QList<MailEntity> &mails, const std::optional<QStringList> &labelIds = std::nullopt);
    void removeMailsFromPages(const QList<MailIdEntity> &ids);
    // A draft that went out leaves the shown pages (and their cached views): the rows of
    // the account whose draft id it is.
    QCoro::Task<> dropSentDraft(QString hostEmail, QString draftId);
    void addLabelsToPageMails(const QList<MailEntity> &mails, const QStringList &labelIds);
    void removeLabelsFromPageMails(const QList<MailEntity> &mails, const QStringList &labelIds);

    QCoro::Task<> loadPages(std::optional<QString> accountEmail, QString labelId, bool force = false);
    QCoro::Task<> refreshCurrentLabel();
    QCoro::Task<> loadMoreMailPages();
    QCoro::Task<> searchMailPages(std::optional<QString> accountEmail, QString labelId, QString searchText, bool loadMore);
    QCoro::Task<> reloadMailPagesFromCache(QString labelId);
    // Search mode of the mail list (its field stands in place of the header); the mode
    // outlives the list screens of label switches.
    ValueNotifier<bool> &searchOpen() const { return *m_searchOpen; }
    void setSearchOpen(bool open) { m_searchOpen->setValue(open); }
    // The selected view's first page again after a search, keeping of each account's page
    // the mails of `labelId` (all of them for "UNREAD", "STARRED" and "ALL"); nothing
    // changes when it fails. Signed out: the demo mail of the view.
    QCoro::Task<> reloadLabel(QString labelId);

    std::optional<QList<MailEntity>> threadMessagesFor(const QString &threadId) const;
    bool canLoadMore() const;
    // One list over every account's page that never leaves a gap between accounts: mails
    // older than the newest of the accounts' oldest paged mails wait for the next pages.
    QList<MailEntity> mergedMailList(const MailPages &pages) const;
    QCoro::Task<std::optional<MailAttachmentData>> fetchAttachmentsForMail(QStringList attachmentIds, QString accountEmail,
                                                                           QString messageId, MailEntityType type);

    // The state of the selected label view; a new view starts idle.
    ValueNotifier<MailListViewState> &viewState() const { return *m_viewState; }
    // Loads the selected view again after a failure (the demo mail: reads it again).
    QCoro::Task<> retry();

    const QString &selectedMailLabel() const { return m_selectedLabel; }
    const std::optional<QString> &selectedMailAccount() const { return m_selectedAccount; }
    const MailPages &inboxPagesSnapshot() const { return m_inboxSnapshot; }

    // A label change, an arrival or a removal applied to the shown pages at once and then
    // to every cached view it touches. Cache updates run one at a time: each reads, changes
    // and writes whole views, which the views of all accounts share between accounts.
    QCoro::Task<> addLabelsLocally(QStringList labelIds, LocalUpdateType type, QList<MailEntity> mails);
    QCoro::Task<> removeLabelsLocally(QStringList labelIds, LocalUpdateType type, QList<MailEntity> mails);
    QCoro::Task<> insertMailsLocally(QList<MailEntity> mails);
    QCoro::Task<> removeMailsLocally(QList<MailIdEntity> ids);

    // Empties the label's folder of the selected account (none: of every account): the
    // view shows empty at once and the pages shown before come back when a provider
    // failed or did not empty all of it. True when emptied. Signed out, the demo mail of
    // the label leaves the session's mailbox.
    QCoro::Task<bool> emptyFolder(QString labelId);
    // Discards the draft: it leaves the pages at once and comes back when its provider
    // failed or kept it. True when it is gone.
    QCoro::Task<bool> discardDraft(MailEntity draft);

    // The user's mail actions: the change shows in the pages (and the cached views) at
    // once, then goes to the mails' providers, and is put back when they fail. Whether a
    // mail joins or leaves the shown list follows the selected label. True when carried
    // out; the demo mail of a signed-out user changes with no provider call.
    QCoro::Task<bool> markAsSpam(QList<MailEntity> mails);
    QCoro::Task<bool> markAsNotSpam(QList<MailEntity> mails);
    QCoro::Task<bool> trash(QList<MailEntity> mails);
    QCoro::Task<bool> untrash(QList<MailEntity> mails);
    QCoro::Task<bool> archive(QList<MailEntity> mails);
    QCoro::Task<bool> unarchive(QList<MailEntity> mails);
    QCoro::Task<bool> star(QList<MailEntity> mails);
    QCoro::Task<bool> unstar(QList<MailEntity> mails);
    QCoro::Task<bool> markAsUnread(QList<MailEntity> mails);
    QCoro::Task<bool> markAsRead(QList<MailEntity> mails);
    // The mails leave the pages and their cached views, and come back unless every
    // provider deleted all of its own.
    QCoro::Task<bool> deleteForever(QList<MailEntity> mails);

    // Stores the composed draft: it shows under "DRAFT" at once and leaves again when the
    // provider stored nothing. What the provider stored, none then.
    QCoro::Task<std::optional<MailEntity>> saveDraft(MailEntity mail);

    // Send ids undone while their send waits. Each leaves when its send ends
    // (`takeCancelledSend`); the list keeps at most the latest kMaxCancelledSends, so an
    // Undo pressed for a send that had already ended cannot make it grow for good.
    static constexpr qsizetype kMaxCancelledSends = 64;
    const QStringList &cancelledSendIds() const { return m_cancelledSendIds; }
    void cancelSend(const QString &sendId);
    // Whether the send was undone; it is forgotten either way.
    bool takeCancelledSend(const QString &sendId);

    // Between these, local changes still show at once, but their cache writes are held
    // and applied together, in order, by the release (one read and one write of each
    // view however many changes touch it). Holds nest.
    void holdCacheWrites();
    QCoro::Task<> releaseCacheWrites();

    // Shows pages as they are, with no cache write (the demo mail of a signed-out user).
    void showPages(MailPages pages);

private:
    MailPages currentPages() const;
    std::shared_ptr<MailRepository> repository() const;
    void markLoading();
    void markLoaded(bool success, std::optional<QString> failure = std::nullopt);
    // Fetches `query` with the list marked loading until it answers. None when the
    // controller has gone meanwhile or the fetch failed (the failure is then shown); else
    // the controller, kept alive, and the answer.
    struct FetchedPages {
        std::shared_ptr<MailListController> controller;
        MailPages pages;
    };
    QCoro::Task<std::optional<FetchedPages>> fetchMarked(MailPageQuery query);
    // Signed out: the demo mail of the selected view, from the session's demo store.
    state::AsyncValue<MailPages> buildDemoPages();
    state::AsyncValue<MailPages> demoView(const state::AsyncValue<std::shared_ptr<const DemoMailbox>> &store);

    QString m_selectedLabel = QStringLiteral("INBOX");
    std::optional<QString> m_selectedAccount;
    bool m_isRealUser = false;
    // Signed out: the search the demo view shows, kept while the view stays selected.
    std::optional<QString> m_demoQuery;
    std::optional<MailViewTarget> m_builtTarget;
    QCoro::Task<> updateCachedViews(QList<std::pair<QString, QString>> views,
                                    std::function<MailPages(const QString &label, MailPages pages)> change);

    QCoro::Task<bool> applyAction(MailAction action, bool add, QString labelId, QList<MailEntity> mails);

    MailPages m_inboxSnapshot;
    std::shared_ptr<ValueNotifier<bool>> m_searchOpen = std::make_shared<ValueNotifier<bool>>(false);
    std::shared_ptr<ValueNotifier<MailListViewState>> m_viewState = std::make_shared<ValueNotifier<MailListViewState>>(MailListViewState{});
    QStringList m_cancelledSendIds;
    std::shared_ptr<SerialJobQueue> m_cacheQueue = std::make_shared<SerialJobQueue>();
    struct HeldViewChange {
        QList<std::pair<QString, QString>> views;
        std::function<MailPages(const QString &label, MailPages pages)> change;
    };
    struct HeldPageSave {
        std::optional<QString> accountEmail;
        QString labelId;
        MailPages pages;
    };
    int m_cacheHolds = 0;
    QList<HeldViewChange> m_heldChanges;
    QList<HeldPageSave> m_heldSaves;
};

// "mailListControllerProvider"
extern const state::NotifierProvider<MailListController> mailListControllerProvider;

// The merged list of mergedMailList for a label view (none: all accounts).
QList<MailEntity> mergeMailPages(const MailPages &pages, const QString &selectedLabel,
                                 const std::optional<QString> &selectedAccount);

} // namespace quorin
