#include "app/features/mail/application/mail_list_controller.h"

#include "app/features/mail/application/demo_mail_store.h"
#include "app/features/mail/application/mail_integration_list_controller.h"

#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"

#include <QSet>

#include "app/core/state/settle_signal.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <utility>

namespace quorin {

namespace {

const QString kInbox = QStringLiteral("INBOX");

// A page standing in for a listing that failed: it must not replace what is shown.
bool isFailedPage(const MailFetchResultEntity &page)
{
    return page.isRateLimited == true && page.messages.isEmpty();
}

// The answer with each failed account's page replaced by the one shown, when there is one.
MailPages keepingShownPages(MailPages answer, const MailPages &current)
{
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        if (isFailedPage(it.value()) && current.contains(it.key()))
            it.value() = current.value(it.key());
    }
    return answer;
}

MailPages withoutFailedPages(MailPages pages)
{
    pages.removeIf([](const auto &entry) { return isFailedPage(entry.value()); });
    return pages;
}

QList<MailEntity> distinctByMessageId(const QList<MailEntity> &mails)
{
    QList<MailEntity> out;
    QSet<QString> seen;
    for (const MailEntity &mail : mails) {
        const QString key = mail.messageIdOf().value_or(QString());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << mail;
    }
    return out;
}

QList<MailEntity> distinctByThreadId(const QList<MailEntity> &mails)
{
    QList<MailEntity> out;
    QSet<QString> seen;
    for (const MailEntity &mail : mails) {
        const QString key = mail.threadId().value_or(QString());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << mail;
    }
    return out;
}

// Newest first by receivedAt (now when absent), the message id breaking ties.
void sortByReceived(QList<MailEntity> &mails)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Keyed {
        qint64 at;
        QString id;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(mails.size());
    for (qsizetype i = 0; i < mails.size(); ++i)
        keys.push_back({mails.at(i).receivedAt().value_or(now).toMSecsSinceEpoch(), mails.at(i).messageIdOf().value_or(QString()), i});
    std::sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.at != b.at)
            return a.at > b.at;
        if (a.id != b.id)
            return a.id < b.id;
        return a.index < b.index;
    });
    QList<MailEntity> sorted;
    sorted.reserve(mails.size());
    for (const Keyed &key : keys)
        sorted << mails.at(key.index);
    mails = sorted;
}

// Current mails followed by the answer's, with the answer page's other fields; accounts
// the answer lacks keep their current page.
MailPages appended(const MailPages &current, const MailPages &answer)
{
    MailPages result = answer;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (answer.contains(it.key())) {
            MailFetchResultEntity page = answer.value(it.key());
            page.messages = it.value().messages + page.messages;
            result.insert(it.key(), page);
        } else {
            result.insert(it.key(), it.value());
        }
    }
    return result;
}

MailPages sortedDistinct(MailPages pages)
{
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        sortByReceived(it.value().messages);
        it.value().messages = distinctByMessageId(it.value().messages);
    }
    return pages;
}

// How a label change of a mail action shows in the list of the selected label: a mail
// joins the list of the label it gains and leaves the list of the label it loses; the
// inbox changes only its own list and that of all mail (which the mail leaves when it
// returns to the inbox); stars and read state never move a mail.
// The next page token of every listed account: where a further page goes on from.
QMap<QString, std::optional<QString>> nextPageTokens(const MailPages &pages)
{
    QMap<QString, std::optional<QString>> tokens;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        tokens.insert(it.key(), it.value().nextPageToken);
    return tokens;
}

LocalUpdateType actionUpdate(bool add, const QString &labelId, const QString &selected)
{
    if (labelId == QLatin1String("STARRED") || labelId == QLatin1String("UNREAD"))
        return LocalUpdateType::updateLabel;
    if (selected == labelId)
        return add ? LocalUpdateType::addMail : LocalUpdateType::removeMail;
    if (labelId == kInbox) {
        if (selected == QLatin1String("ALL"))
            return add ? LocalUpdateType::removeMail : LocalUpdateType::addMail;
        return LocalUpdateType::updateLabel;
    }
    return add ? LocalUpdateType::removeMail : LocalUpdateType::addMail;
}

} // namespace

const state::NotifierProvider<MailViewTargetController> mailViewTargetProvider{QStringLiteral("mailViewTargetProvider")};

const state::NotifierProvider<MailListController> mailListControllerProvider{QStringLiteral("mailListControllerProvider")};

ValueNotifier<bool> &mailListLoadingNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<std::optional<bool>> &mailListLoadedNotifier()
{
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

state::AsyncValue<MailPages> MailListController::build()
{
    ref().watch(mailRepositoryProvider);
    const MailViewTarget target = ref().watch(mailViewTargetProvider);
    m_selectedLabel = target.labelId.isEmpty() ? kInbox : target.labelId;
    m_selectedAccount = target.accountEmail;
    if (m_builtTarget != target)
        m_demoQuery.reset();
    m_builtTarget = target;
    m_isRealUser = signedInNotifier().value();
    m_viewState->setValue(MailListViewState{});
    if (m_isRealUser) {
        // After the build has set the first state, which an answer must not precede.
        const std::weak_ptr<MailListController> self = std::static_pointer_cast<MailListController>(shared_from_this());
        // The accounts may arrive with the preference record after this first load (which
        // then found none), and an account may come or go: the view loads again.
        onMailAccountsChanged(ref(), [self] {
            const std::shared_ptr<MailListController> controller = self.lock();
            if (controller && controller->mounted())
                startTask(controller->loadPages(controller->m_selectedAccount, controller->m_selectedLabel, true),
                          "loading the mail list");
        });
        startTask([](std::weak_ptr<MailListController> weak) -> QCoro::Task<> {
            auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await yielding;
            const std::shared_ptr<MailListController> controller = weak.lock();
            if (!controller || !controller->mounted())
                co_return;
            auto loading = controller->loadPages(controller->m_selectedAccount, controller->m_selectedLabel, true);
            co_await loading;
        }(self), "loading the mail list");
    } else {
        return buildDemoPages();
    }
    return state::AsyncValue<MailPages>::data(MailPages{});
}

state::AsyncValue<MailPages> MailListController::buildDemoPages()
{
    // Nobody is signed in: the session's demo mail of the selected label, never cached;
    // every change of the demo mail builds the view again.
    return demoView(ref().watch(demoMailStoreProvider));
}

state::AsyncValue<MailPages> MailListController::demoView(const state::AsyncValue<std::shared_ptr<const DemoMailbox>> &store)
{
    MailListViewState view;
    MailPages pages;
    if (store.isLoading()) {
        view.loading = true;
    } else if (store.hasError()) {
        view.failure = store.errorText().isEmpty() ? QStringLiteral("The demo mail could not be read") : store.errorText();
    } else if (const auto *box = store.valueOrNull(); box && *box) {
        pages = m_demoQuery ? demoSearchPagesOf(**box, m_selectedLabel, *m_demoQuery) : demoPagesOf(**box, m_selectedLabel);
        view.query = m_demoQuery;
    }
    m_viewState->setValue(view);
    return state::AsyncValue<MailPages>::data(std::move(pages));
}

QCoro::Task<> MailListController::retry()
{
    if (!mounted())
        co_return;
    if (!m_isRealUser) {
        ref().read(demoMailStoreProvider);
        if (const std::shared_ptr<DemoMailStore> store = ref().container().notifier(demoMailStoreProvider))
            store->reload();
        co_return;
    }
    auto loading = loadPages(m_selectedAccount, m_selectedLabel, true);
    co_await loading;
}

MailPages MailListController::currentPages() const
{
    const state::AsyncValue<MailPages> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return {};
    return *current->valueOrNull();
}

std::shared_ptr<MailRepository> MailListController::repository() const
{
    return ref().read(mailRepositoryProvider);
}

void MailListController::markLoading()
{
    mailListLoadedNotifier().setValue(std::nullopt);
    mailListLoadingNotifier().setValue(true);
    MailListViewState view = m_viewState->value();
    view.loading = true;
    view.failure.reset();
    m_viewState->setValue(view);
    shellNotifiers().loads.mailList.begin();
}

void MailListController::markLoaded(bool success, std::optional<QString> failure)
{
    mailListLoadedNotifier().setValue(success);
    mailListLoadingNotifier().setValue(false);
    MailListViewState view = m_viewState->value();
    view.loading = false;
    view.failure = success ? std::nullopt : std::optional<QString>(failure.value_or(QStringLiteral("The mail could not be loaded")));
    m_viewState->setValue(view);
    shellNotifiers().loads.mailList.end(success);
}

QCoro::Task<std::optional<MailListController::FetchedPages>> MailListController::fetchMarked(MailPageQuery query)
{
    const std::weak_ptr<MailListController> self = std::static_pointer_cast<MailListController>(shared_from_this());
    const std::shared_ptr<MailRepository> repo = repository();
    markLoading();
    auto fetching = repo->fetchMailPages(query);
    const Result<MailPages> answer = co_await fetching;
    const std::shared_ptr<MailListController> controller = self.lock();
    if (!controller || !controller->mounted())
        co_return std::nullopt;
    if (answer.isFailure()) {
        controller->markLoaded(false, answer.failure().message());
        co_return std::nullopt;
    }
    controller->markLoaded(true);
    co_return FetchedPages{controller, answer.value()};
}

void MailListController::showPages(MailPages pages)
{
    setState(state::AsyncValue<MailPages>::data(std::move(pages)));
}

void MailListController::publishMailPages(MailPages pages, const QString &labelId,
                                          const std::optional<QString> &accountEmail, const QDateTime &startTime,
                                          bool skipCache)
{
    if (!m_isRealUser)
        return;
    const MailPages current = currentPages();
    MailPages rebuilt;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        QHash<QString, const MailEntity *> changedLocally;
        const auto shown = current.constFind(it.key());
        if (shown != current.cend()) {
            for (const MailEntity &mail : shown->messages) {
                if (mail.localChangedAt && *mail.localChangedAt > startTime)
                    changedLocally.insert(mail.messageIdOf().value_or(QString()), &mail);
            }
        }
        MailFetchResultEntity page = it.value();
        QList<MailEntity> mails;
        mails.reserve(page.messages.size());
        for (const MailEntity &mail : page.messages) {
            const MailEntity *local = changedLocally.value(mail.messageIdOf().value_or(QString()));
            const MailEntity &chosen = local ? *local : mail;
            if (m_selectedLabel == kInbox && !chosen.hasLabel(kInbox))
                continue;
            mails << chosen;
        }
        page.messages = mails;
        rebuilt.insert(it.key(), page);
    }
    setState(state::AsyncValue<MailPages>::data(rebuilt));
    if (labelId == kInbox && !accountEmail)
        m_inboxSnapshot = rebuilt;
    if (!skipCache) {
        // A failed listing is never kept as that account's cached page.
        if (m_cacheHolds > 0) {
            m_heldSaves.removeIf([&](const HeldPageSave &held) { return held.accountEmail == accountEmail && held.labelId == labelId; });
            m_heldSaves.append({accountEmail, labelId, withoutFailedPages(pages)});
        } else {
            startTask(repository()->saveMailPages(accountEmail, labelId, withoutFailedPages(pages)), "caching mail pages");
        }
    }
}

void MailListController::addMailsToPages(const QList<MailEntity> &mails, const std::optional<QStringList> &labelIds)
{
    MailPages pages = currentPages();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QList<MailEntity> added;
        for (const MailEntity &mail : mails) {
            if (mail.hostEmail != it.key())
                continue;
            if (!labelIds) {
                added << mail;
                continue;
            }
            QStringList labels = mail.headLabelIds().value_or(QStringList()) + *labelIds;
            labels.removeDuplicates();
            added << mail.copyMailWith({.labelIds = labels});
        }
        if (added.isEmpty())
            continue;
        it.value().messages = distinctByMessageId(it.value().messages + added);
    }
    publishMailPages(pages, m_selectedLabel, m_selectedAccount, now);
}

void MailListController::removeMailsFromPages(const QList<MailIdEntity> &ids)
{
    MailPages pages = currentPages();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QSet<QString> gone;
        for (const MailIdEntity &id : ids) {
            if (id.hostEmail == it.key())
                gone.insert(id.id);
        }
        if (gone.isEmpty())
            continue;
        it.value().messages.removeIf([&gone](const MailEntity &mail) {
            const std::optional<QString> key = mail.messageIdOf() ? mail.messageIdOf() : mail.draftId;
            return key && gone.contains(*key);
        });
    }
    publishMailPages(pages, m_selectedLabel, m_selectedAccount, now);
}

QCoro::Task<> MailListController::dropSentDraft(QString hostEmail, QString draftId)
{
    QList<MailIdEntity> gone;
    const MailPages pages = currentPages();
    for (const MailEntity &mail : pages.value(hostEmail).messages) {
        if (mail.draftId == draftId)
            gone << toMailId(mail);
    }
    if (gone.isEmpty())
        co_return;
    auto removing = removeMailsLocally(gone);
    co_await removing;
}

namespace {

// Gives each shown mail among `mails` (matched by account and message id) the labels
// `relabel` makes of its own, stamped as changed now.
void relabelPageMails(MailPages &pages, const QList<MailEntity> &mails, const QDateTime &now,
                      const std::function<QStringList(QStringList)> &relabel)
{
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QSet<QString> targets;
        for (const MailEntity &mail : mails) {
            if (mail.hostEmail == it.key() && mail.messageIdOf())
                targets.insert(*mail.messageIdOf());
        }
        if (targets.isEmpty())
            continue;
        for (MailEntity &mail : it.value().messages) {
            if (mail.messageIdOf() && targets.contains(*mail.messageIdOf()))
                mail = mail.copyMailWith({.labelIds = relabel(mail.headLabelIds().value_or(QStringList())), .localChangedAt = now});
        }
    }
}

} // namespace

void MailListController::addLabelsToPageMails(const QList<MailEntity> &mails, const QStringList &labelIds)
{
    MailPages pages = currentPages();
    const QDateTime now = QDateTime::currentDateTime();
    relabelPageMails(pages, mails, now, [&labelIds](QStringList labels) { return labels + labelIds; });
    publishMailPages(pages, m_selectedLabel, m_selectedAccount, now);
}

void MailListController::removeLabelsFromPageMails(const QList<MailEntity> &mails, const QStringList &labelIds)
{
    MailPages pages = currentPages();
    const QDateTime now = QDateTime::currentDateTime();
    relabelPageMails(pages, mails, now, [&labelIds](QStringList labels) {
        labels.removeIf([&labelIds](const QString &label) { return labelIds.contains(label); });
        return labels;
    });
    publishMailPages(pages, m_selectedLabel, m_selectedAccount, now);
}

QCoro::Task<> MailListController::loadPages(std::optional<QString> accountEmail, QString labelId, bool force)
{
    if (!mounted() || !signedInNotifier().value())
        co_return;
    const std::weak_ptr<MailListController> self = std::static_pointer_cast<MailListController>(shared_from_this());
    const std::shared_ptr<MailRepository> repo = repository();
    const MailPages current = currentPages();
    MailPageQuery query;
    query.accountEmail = accountEmail;
    query.labelId = labelId;
    if (!force && !current.isEmpty())
        query.pageTokens = nextPageTokens(current);
    const QDateTime startedAt = QDateTime::currentDateTime();
    // The fetch starts at once and marks the list loading.
    auto fetching = fetchMarked(query);
    if (!query.pageTokens) {
        // The cached pages show only while the remote load they accompany has not answered.
        startTask([](std::weak_ptr<MailListController> weak, std::shared_ptr<MailRepository> repo, MailPageQuery query) -> QCoro::Task<> {
            auto reading = repo->fetchMailPages(query, true);
            const Result<MailPages> cached = co_await reading;
            const std::shared_ptr<MailListController> controller = weak.lock();
            if (!controller || !controller->mounted() || cached.isFailure())
                co_return;
            if (!mailListLoadedNotifier().value() && mailListLoadingNotifier().value())
                controller->publishMailPages(cached.value(), *query.labelId, query.accountEmail, QDateTime::currentDateTime());
        }(self, repo, query), "reading cached mail pages");
    }
    const std::optional<FetchedPages> fetched = co_await fetching;
    if (!fetched || labelId != m_selectedLabel || accountEmail != m_selectedAccount)
        co_return;
    const MailPages shown = currentPages();
    const MailPages pages = keepingShownPages(fetched->pages, shown);
    if (force) {
        publishMailPages(pages, labelId, accountEmail, startedAt);
        co_return;
    }
    MailPages next;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (pages.contains(it.key())) {
            MailFetchResultEntity page = pages.value(it.key());
            page.messages = it.value().messages + page.messages;
            next.insert(it.key(), page);
        } else {
            MailFetchResultEntity page = it.value();
            page.messages = distinctByThreadId(page.messages);
            next.insert(it.key(), page);
        }
    }
    publishMailPages(next, labelId, accountEmail, startedAt);
}

QCoro::Task<> MailListController::refreshCurrentLabel()
{
    if (!mounted())
        co_return;
    auto loading = loadPages(m_selectedAccount, m_selectedLabel, true);
    co_await loading;
}

QCoro::Task<> MailListController::loadMoreMailPages()
{
    if (!mounted())
        co_return;
    auto loading = loadPages(m_selectedAccount, m_selectedLabel, false);
    co_await loading;
}

QCoro::Task<> MailListController::searchMailPages(std::optional<QString> accountEmail, QString labelId, QString searchText,
                                                  bool loadMore)
{
    if (!mounted())
        co_return;
    if (!m_isRealUser) {
        // The demo mail is searched whole at once: a next page has nothing to add.
        if (loadMore)
            co_return;
        m_demoQuery = searchText;
        setState(demoView(ref().read(demoMailStoreProvider)));
        co_return;
    }
    if (!signedInNotifier().value())
        co_return;
    const MailPages current = currentPages();
    MailPageQuery query;
    query.accountEmail = accountEmail;
    query.labelId = labelId;
    query.searchText = searchText;
    if (loadMore && !current.isEmpty())
        query.pageTokens = nextPageTokens(current);
    const QDateTime startedAt = QDateTime::currentDateTime();
    auto fetching = fetchMarked(query);
    const std::optional<FetchedPages> fetched = co_await fetching;
    if (!fetched)
        co_return;
    {
        MailListViewState view = m_viewState->value();
        view.query = searchText;
        m_viewState->setValue(view);
    }
    const MailPages shown = currentPages();
    MailPages pages = keepingShownPages(fetched->pages, shown);
    if (loadMore)
        pages = sortedDistinct(appended(shown, pages));
    // Search results are never cached.
    publishMailPages(pages, labelId, accountEmail, startedAt, true);
}

QCoro::Task<> MailListController::reloadLabel(QString labelId)
{
    if (!mounted())
        co_return;
    if (!m_isRealUser) {
        m_demoQuery.reset();
        setState(demoView(ref().read(demoMailStoreProvider)));
        co_return;
    }
    if (!signedInNotifier().value())
        co_return;
    MailPageQuery query;
    query.accountEmail = m_selectedAccount;
    query.labelId = m_selectedLabel;
    const QString shownLabel = m_selectedLabel;
    const std::optional<QString> shownAccount = m_selectedAccount;
    auto fetching = fetchMarked(query);
    const std::optional<FetchedPages> fetched = co_await fetching;
    if (!fetched || shownLabel != m_selectedLabel || shownAccount != m_selectedAccount)
        co_return;
    {
        MailListViewState view = m_viewState->value();
        view.query.reset();
        m_viewState->setValue(view);
    }
    MailPages pages = fetched->pages;
    static const QStringList kEveryMail{QStringLiteral("UNREAD"), QStringLiteral("STARRED"), QStringLiteral("ALL")};
    if (!kEveryMail.contains(labelId)) {
        for (auto it = pages.begin(); it != pages.end(); ++it)
            it.value().messages.removeIf([&labelId](const MailEntity &mail) { return !mail.hasLabel(labelId); });
    }
    publishMailPages(pages, m_selectedLabel, m_selectedAccount, QDateTime::currentDateTime());
}

QCoro::Task<> MailListController::reloadMailPagesFromCache(QString labelId)
{
    if (!mounted() || !signedInNotifier().value())
        co_return;
    const std::weak_ptr<MailListController> self = std::static_pointer_cast<MailListController>(shared_from_this());
    MailPageQuery query;
    query.accountEmail = m_selectedAccount;
    query.labelId = m_selectedLabel;
    auto reading = repository()->fetchMailPages(query, true);
    const Result<MailPages> cached = co_await reading;
    const std::shared_ptr<MailListController> controller = self.lock();
    if (!controller || !controller->mounted() || cached.isFailure())
        co_return;
    MailPages pages = cached.value();
    for (auto it = pages.begin(); it != pages.end(); ++it)
        it.value().messages.removeIf([&labelId](const MailEntity &mail) { return !mail.hasLabel(labelId); });
    publishMailPages(pages, m_selectedLabel, m_selectedAccount, QDateTime::currentDateTime());
}

std::optional<QList<MailEntity>> MailListController::threadMessagesFor(const QString &threadId) const
{
    const auto search = [&threadId](const MailPages &pages) -> std::optional<QList<MailEntity>> {
        for (const MailFetchResultEntity &page : pages) {
            for (const MailEntity &mail : page.messages) {
                if (mail.threadId() == threadId)
                    return mail.threadMessages();
            }
        }
        return std::nullopt;
    };
    std::optional<QList<MailEntity>> found = search(currentPages());
    if (!found)
        found = search(m_inboxSnapshot);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found;
}

bool MailListController::canLoadMore() const
{
    const MailPages pages = currentPages();
    for (const MailFetchResultEntity &page : pages) {
        if (page.nextPageToken)
            return true;
    }
    return false;
}

QList<MailEntity> MailListController::mergedMailList(const MailPages &pages) const
{
    return mergeMailPages(pages, m_selectedLabel, m_selectedAccount);
}

QList<MailEntity> mergeMailPages(const MailPages &pages, const QString &selectedLabel,
                                 const std::optional<QString> &selectedAccount)
{
    // An archived Gmail mail carries no label of the archive: the listing chose the view's
    // mails, and a label test would leave the archive empty.
    const bool anyLabel = selectedLabel == QLatin1String("UNREAD") || selectedLabel == QLatin1String("STARRED")
        || selectedLabel == QLatin1String("ALL") || selectedLabel == QLatin1String("ARCHIVE");
    struct Eligible {
        const MailEntity *mail;
        qint64 at;
    };
    // Thread dates are read once per mail: they parse headers.
    std::vector<std::vector<Eligible>> perPage;
    std::optional<qint64> boundary;
    bool anyToken = false;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        if (selectedAccount && it.key() != *selectedAccount)
            continue;
        std::vector<Eligible> eligible;
        for (const MailEntity &mail : it.value().messages) {
            if (!anyLabel && !mail.hasLabel(selectedLabel))
                continue;
            const std::optional<qint64> date = mail.threadDateMsecs();
            if (!date)
                continue;
            eligible.push_back({&mail, *date});
        }
        if (!eligible.empty() && it.value().nextPageToken) {
            const auto oldest = std::min_element(eligible.begin(), eligible.end(),
                                                 [](const Eligible &a, const Eligible &b) { return a.at < b.at; });
            boundary = boundary ? std::max(*boundary, oldest->at) : oldest->at;
            anyToken = anyToken || oldest->mail->pageToken.has_value();
        }
        perPage.push_back(std::move(eligible));
    }
    std::vector<Eligible> taken;
    for (const std::vector<Eligible> &eligible : perPage) {
        for (const Eligible &entry : eligible) {
            if (!anyToken || !boundary || entry.at > *boundary)
                taken.push_back(entry);
        }
    }
    std::sort(taken.begin(), taken.end(), [](const Eligible &a, const Eligible &b) {
        if (a.at != b.at)
            return a.at > b.at;
        const QString ida = a.mail->messageIdOf().value_or(QString());
        const QString idb = b.mail->messageIdOf().value_or(QString());
        if (ida != idb)
            return ida < idb;
        return a.mail < b.mail;
    });
    // Repeated messages go first, then repeated threads among the rest: one pass does both,
    // as a message seen before is skipped before its thread is looked at.
    QList<MailEntity> merged;
    merged.reserve(static_cast<qsizetype>(taken.size()));
    QSet<QString> messageIds;
    QSet<QString> threadIds;
    messageIds.reserve(static_cast<qsizetype>(taken.size()));
    threadIds.reserve(static_cast<qsizetype>(taken.size()));
    for (const Eligible &entry : taken) {
        const qsizetype messagesBefore = messageIds.size();
        messageIds.insert(entry.mail->messageIdOf().value_or(QString()));
        if (messageIds.size() == messagesBefore)
            continue;
        const qsizetype threadsBefore = threadIds.size();
        threadIds.insert(entry.mail->threadId().value_or(QString()));
        if (threadIds.size() == threadsBefore)
            continue;
        merged << *entry.mail;
    }
    return merged;
}

QCoro::Task<std::optional<MailAttachmentData>> MailListController::fetchAttachmentsForMail(QStringList attachmentIds,
                                                                                         QString accountEmail,
                                                                                         QString messageId,
                                                                                         MailEntityType type)
{
    if (!mounted())
        co_return std::nullopt;
    if (!signedInNotifier().value())
        co_return MailAttachmentData{};
    auto fetching = repository()->fetchAttachments(attachmentIds, accountEmail, messageId, type);
    const Result<MailAttachmentData> data = co_await fetching;
    if (data.isFailure())
        co_return std::nullopt;
    MailAttachmentData value = data.value();
    co_return value;
}

} // namespace quorin

namespace quorin {

namespace {

const QStringList kCommonLabelIds{QStringLiteral("INBOX"), QStringLiteral("STARRED"), QStringLiteral("UNREAD"),
                                  QStringLiteral("DRAFT"), QStringLiteral("ARCHIVE"), QStringLiteral("SENT"),
                                  QStringLiteral("SPAM"), QStringLiteral("TRASH"), QStringLiteral("ALL")};

// The cached views a label of an account's mail appears in: the account's own, and for
// a common label the view of all accounts. Each view keeps its label beside its key.
void addViews(QList<std::pair<QString, QString>> &views, const QString &label, const QString &account)
{
    const auto add = [&views](const QString &key, const QString &viewLabel) {
        for (const auto &view : views) {
            if (view.first == key)
                return;
        }
        views.append({key, viewLabel});
    };
    add(mailViewKey(label, account), label);
    if (kCommonLabelIds.contains(label))
        add(mailViewKey(label, std::nullopt), label);
}

QStringList labelsOf(const MailEntity &mail)
{
    return mail.headLabelIds().value_or(QStringList());
}

} // namespace

MailIdEntity toMailId(const MailEntity &mail)
{
    return {mail.messageIdOf().value_or(mail.draftId.value_or(QString())), mail.hostEmail, labelsOf(mail)};
}

SerialJobQueue::SerialJobQueue() : m_settled(std::make_unique<state::SettleSignal>()) {}
SerialJobQueue::~SerialJobQueue() = default;

QCoro::Task<> SerialJobQueue::run(std::function<QCoro::Task<>()> job)
{
    const std::shared_ptr<SerialJobQueue> self = weak_from_this().lock(); // none for a queue not shared
    while (m_busy) {
        co_await m_settled->next(std::chrono::seconds(30));
    }
    m_busy = true;
    std::exception_ptr error;
    try {
        auto running = job();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    m_busy = false;
    m_settled->notify();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> MailListController::updateCachedViews(QList<std::pair<QString, QString>> views,
                                                    std::function<MailPages(const QString &label, MailPages pages)> change)
{
    if (views.isEmpty())
        co_return;
    if (m_cacheHolds > 0) {
        m_heldChanges.append({views, change});
        co_return;
    }
    const std::shared_ptr<MailRepository> repo = repository();
    const bool write = m_isRealUser;
    const std::shared_ptr<SerialJobQueue> queue = m_cacheQueue;
    auto running = queue->run([repo, views, change, write]() -> QCoro::Task<> {
        QStringList keys;
        for (const auto &view : views)
            keys << view.first;
        auto reading = repo->readCachedPages(keys);
        const CachedMailViews cached = co_await reading;
        CachedMailViews changed;
        for (const auto &[key, label] : views) {
            if (cached.contains(key))
                changed.insert(key, change(label, cached.value(key)));
        }
        if (!write)
            co_return;
        auto writing = repo->writeCachedPages(changed);
        co_await writing;
    });
    co_await running;
}

void MailListController::holdCacheWrites()
{
    ++m_cacheHolds;
}

QCoro::Task<> MailListController::releaseCacheWrites()
{
    if (m_cacheHolds == 0 || --m_cacheHolds > 0)
        co_return;
    const QList<HeldViewChange> changes = std::exchange(m_heldChanges, {});
    const QList<HeldPageSave> saves = std::exchange(m_heldSaves, {});
    if (changes.isEmpty() && saves.isEmpty())
        co_return;
    const std::shared_ptr<MailRepository> repo = repository();
    const bool write = m_isRealUser;
    const std::shared_ptr<SerialJobQueue> queue = m_cacheQueue;
    auto running = queue->run([repo, changes, saves, write]() -> QCoro::Task<> {
        // The shown views first, as publishing would have saved them; then every held
        // change in the order it was made.
        for (const HeldPageSave &save : saves) {
            auto saving = repo->saveMailPages(save.accountEmail, save.labelId, save.pages);
            co_await saving;
        }
        QStringList keys;
        for (const HeldViewChange &held : changes) {
            for (const auto &view : held.views) {
                if (!keys.contains(view.first))
                    keys << view.first;
            }
        }
        if (keys.isEmpty())
            co_return;
        if (!saves.isEmpty()) {
            auto flushing = repo->flushCachedPages();
            co_await flushing;
        }
        auto reading = repo->readCachedPages(keys);
        CachedMailViews cached = co_await reading;
        CachedMailViews changed;
        for (const HeldViewChange &held : changes) {
            for (const auto &[key, label] : held.views) {
                if (!cached.contains(key))
                    continue;
                cached.insert(key, held.change(label, cached.value(key)));
                changed.insert(key, cached.value(key));
            }
        }
        if (!write)
            co_return;
        auto writing = repo->writeCachedPages(changed);
        co_await writing;
    });
    co_await running;
}

QCoro::Task<> MailListController::addLabelsLocally(QStringList labelIds, LocalUpdateType type, QList<MailEntity> mails)
{
    if (!mounted() || !signedInNotifier().value())
        co_return;
    if (type == LocalUpdateType::addMail)
        addMailsToPages(mails, labelIds);
    else if (type == LocalUpdateType::removeMail) {
        QList<MailIdEntity> ids;
        for (const MailEntity &mail : mails)
            ids << toMailId(mail);
        removeMailsFromPages(ids);
    } else {
        addLabelsToPageMails(mails, labelIds);
    }
    QList<MailEntity> copies;
    QList<std::pair<QString, QString>> views;
    for (const MailEntity &mail : mails) {
        QStringList labels = labelsOf(mail) + labelIds;
        labels.removeDuplicates();
        copies << mail.copyMailWith({.labelIds = labels});
        for (const QString &label : labels)
            addViews(views, label, mail.hostEmail);
    }
    auto updating = updateCachedViews(views, [copies, labelIds](const QString &label, MailPages pages) {
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            QList<MailEntity> &list = it.value().messages;
            if (labelIds.contains(label)) {
                for (const MailEntity &copy : copies) {
                    if (copy.hostEmail == it.key())
                        list << copy;
                }
            } else {
                for (MailEntity &mail : list) {
                    for (const MailEntity &copy : copies) {
                        if (copy.messageIdOf() && copy.messageIdOf() == mail.messageIdOf())
                            mail = copy;
                    }
                }
            }
            list = distinctByMessageId(list);
        }
        return pages;
    });
    co_await updating;
}

QCoro::Task<> MailListController::removeLabelsLocally(QStringList labelIds, LocalUpdateType type, QList<MailEntity> mails)
{
    if (!mounted())
        co_return;
    QList<MailEntity> copies;
    for (const MailEntity &mail : mails) {
        QStringList labels = labelsOf(mail);
        labels.removeIf([&labelIds](const QString &label) { return labelIds.contains(label); });
        copies << mail.copyMailWith({.labelIds = labels});
    }
    if (type == LocalUpdateType::addMail)
        addMailsToPages(copies);
    else if (type == LocalUpdateType::removeMail) {
        QList<MailIdEntity> ids;
        for (const MailEntity &mail : mails)
            ids << toMailId(mail);
        removeMailsFromPages(ids);
    } else {
        removeLabelsFromPageMails(mails, labelIds);
    }
    QList<std::pair<QString, QString>> views;
    QSet<QString> threads;
    for (const MailEntity &copy : copies) {
        for (const QString &label : labelsOf(copy))
            addViews(views, label, copy.hostEmail);
        for (const QString &label : labelIds)
            addViews(views, label, copy.hostEmail);
        threads.insert(copy.threadId().value_or(QString()));
    }
    auto updating = updateCachedViews(views, [threads, labelIds](const QString &label, MailPages pages) {
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            QList<MailEntity> &list = it.value().messages;
            if (labelIds.contains(label)) {
                list.removeIf([&threads](const MailEntity &mail) { return threads.contains(mail.threadId().value_or(QString())); });
            } else {
                for (MailEntity &mail : list) {
                    if (!threads.contains(mail.threadId().value_or(QString())))
                        continue;
                    QStringList labels = labelsOf(mail);
                    labels.removeIf([&labelIds](const QString &l) { return labelIds.contains(l); });
                    mail = mail.copyMailWith({.labelIds = labels});
                }
                list = distinctByMessageId(list);
            }
        }
        return pages;
    });
    co_await updating;
}

QCoro::Task<> MailListController::insertMailsLocally(QList<MailEntity> mails)
{
    if (!mounted() || !signedInNotifier().value())
        co_return;
    addMailsToPages(mails);
    QList<std::pair<QString, QString>> views;
    for (const MailEntity &mail : mails) {
        for (const QString &label : labelsOf(mail))
            addViews(views, label, mail.hostEmail);
    }
    auto updating = updateCachedViews(views, [mails](const QString &, MailPages pages) {
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            QList<MailEntity> list = distinctByMessageId(it.value().messages);
            for (const MailEntity &mail : mails) {
                if (mail.hostEmail == it.key())
                    list << mail;
            }
            it.value().messages = list;
        }
        return pages;
    });
    co_await updating;
}

QCoro::Task<> MailListController::removeMailsLocally(QList<MailIdEntity> ids)
{
    if (!mounted() || !signedInNotifier().value())
        co_return;
    removeMailsFromPages(ids);
    QList<std::pair<QString, QString>> views;
    QSet<QString> gone;
    for (const MailIdEntity &id : ids) {
        gone.insert(id.id);
        for (const QString &label : id.labelIds)
            addViews(views, label, id.hostEmail);
    }
    auto updating = updateCachedViews(views, [gone](const QString &, MailPages pages) {
        for (auto it = pages.begin(); it != pages.end(); ++it)
            it.value().messages.removeIf([&gone](const MailEntity &mail) { return gone.contains(mail.messageIdOf().value_or(QString())); });
        return pages;
    });
    co_await updating;
}

QCoro::Task<bool> MailListController::emptyFolder(QString labelId)
{
    if (!mounted())
        co_return false;
    if (!signedInNotifier().value()) {
        const std::shared_ptr<DemoMailStore> store = ref().container().notifierIfExists(demoMailStoreProvider);
        const std::shared_ptr<const DemoMailbox> box = store ? store->mailbox() : nullptr;
        if (!box)
            co_return false;
        QSet<QString> gone;
        for (const MailFetchResultEntity &page : demoPagesOf(*box, labelId)) {
            for (const MailEntity &mail : page.messages) {
                if (m_selectedAccount && mail.hostEmail != *m_selectedAccount)
                    continue;
                for (const MailEntity &message : mail.threadMessages().value_or(QList<MailEntity>{mail})) {
                    if (demoLabelShows(message.headLabelIds().value_or(QStringList()), labelId) && message.messageIdOf())
                        gone.insert(*message.messageIdOf());
                }
            }
        }
        store->remove(gone);
        co_return true;
    }
    auto self = std::static_pointer_cast<MailListController>(shared_from_this());
    const MailPages kept = currentPages();
    const std::optional<QString> account = m_selectedAccount;
    MailPages cleared;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        MailFetchResultEntity page = it.value();
        page.messages.clear();
        page.nextPageToken.reset();
        page.hasMore = false;
        cleared.insert(it.key(), page);
    }
    publishMailPages(cleared, labelId, account, QDateTime::currentDateTime());
    auto emptying = repository()->emptyFolder(account, labelId);
    const Result<bool> done = co_await emptying;
    const bool emptied = done.isValue() && done.value();
    if (!self->mounted())
        co_return emptied;
    if (!emptied)
        self->publishMailPages(kept, labelId, account, QDateTime::currentDateTime());
    co_return emptied;
}

QCoro::Task<bool> MailListController::discardDraft(MailEntity draft)
{
    if (!mounted() || !signedInNotifier().value())
        co_return false;
    auto self = std::static_pointer_cast<MailListController>(shared_from_this());
    removeMailsFromPages({toMailId(draft)});
    auto deleting = repository()->deleteDraft(draft);
    const Result<bool> done = co_await deleting;
    if (done.isValue() && done.value())
        co_return true;
    if (mounted())
        addMailsToPages({draft});
    co_return false;
}

QCoro::Task<bool> MailListController::applyAction(MailAction action, bool add, QString labelId, QList<MailEntity> mails)
{
    if (!mounted())
        co_return false;
    auto self = std::static_pointer_cast<MailListController>(shared_from_this());
    const QString selected = m_selectedLabel;
    const auto change = [self, labelId, mails, selected](bool adding) -> QCoro::Task<> {
        const LocalUpdateType type = actionUpdate(adding, labelId, selected);
        if (adding) {
            auto changing = self->addLabelsLocally({labelId}, type, mails);
            co_await changing;
        } else {
            auto changing = self->removeLabelsLocally({labelId}, type, mails);
            co_await changing;
        }
    };
    // Signed out, the demo mail changes for the session alone.
    if (!signedInNotifier().value()) {
        if (const std::shared_ptr<DemoMailStore> store = ref().container().notifierIfExists(demoMailStoreProvider))
            store->relabel(messageIdsOf(mails), add ? QStringList{labelId} : QStringList{}, add ? QStringList{} : QStringList{labelId});
        co_return true;
    }
    auto changing = change(add);
    co_await changing;
    auto applying = repository()->applyMailAction(action, mails);
    const UnitResult done = co_await applying;
    if (done.isValue())
        co_return true;
    if (self->mounted()) {
        auto puttingBack = change(!add);
        co_await puttingBack;
    }
    co_return false;
}

QCoro::Task<bool> MailListController::markAsSpam(QList<MailEntity> mails)
{
    return applyAction(MailAction::markAsSpam, true, QStringLiteral("SPAM"), std::move(mails));
}

QCoro::Task<bool> MailListController::markAsNotSpam(QList<MailEntity> mails)
{
    return applyAction(MailAction::markAsNotSpam, false, QStringLiteral("SPAM"), std::move(mails));
}

QCoro::Task<bool> MailListController::trash(QList<MailEntity> mails)
{
    return applyAction(MailAction::trash, true, QStringLiteral("TRASH"), std::move(mails));
}

QCoro::Task<bool> MailListController::untrash(QList<MailEntity> mails)
{
    return applyAction(MailAction::untrash, false, QStringLiteral("TRASH"), std::move(mails));
}

QCoro::Task<bool> MailListController::archive(QList<MailEntity> mails)
{
    return applyAction(MailAction::archive, false, kInbox, std::move(mails));
}

QCoro::Task<bool> MailListController::unarchive(QList<MailEntity> mails)
{
    return applyAction(MailAction::unarchive, true, kInbox, std::move(mails));
}

QCoro::Task<bool> MailListController::star(QList<MailEntity> mails)
{
    return applyAction(MailAction::star, true, QStringLiteral("STARRED"), std::move(mails));
}

QCoro::Task<bool> MailListController::unstar(QList<MailEntity> mails)
{
    return applyAction(MailAction::unstar, false, QStringLiteral("STARRED"), std::move(mails));
}

QCoro::Task<bool> MailListController::markAsUnread(QList<MailEntity> mails)
{
    return applyAction(MailAction::markAsUnread, true, QStringLiteral("UNREAD"), std::move(mails));
}

QCoro::Task<bool> MailListController::markAsRead(QList<MailEntity> mails)
{
    return applyAction(MailAction::markAsRead, false, QStringLiteral("UNREAD"), std::move(mails));
}

QCoro::Task<bool> MailListController::deleteForever(QList<MailEntity> mails)
{
    if (!mounted())
        co_return false;
    auto self = std::static_pointer_cast<MailListController>(shared_from_this());
    QList<MailIdEntity> ids;
    for (const MailEntity &mail : mails)
        ids << toMailId(mail);
    if (!signedInNotifier().value()) {
        if (const std::shared_ptr<DemoMailStore> store = ref().container().notifierIfExists(demoMailStoreProvider))
            store->remove(messageIdsOf(mails));
        co_return true;
    }
    auto removing = removeMailsLocally(ids);
    co_await removing;
    auto deleting = repository()->deleteForever(mails);
    const Result<bool> done = co_await deleting;
    if (done.isValue() && done.value())
        co_return true;
    // A provider kept some of them: shown as gone, they would be lost from sight.
    if (self->mounted()) {
        auto puttingBack = self->insertMailsLocally(mails);
        co_await puttingBack;
    }
    co_return false;
}

void MailListController::cancelSend(const QString &sendId)
{
    if (sendId.isEmpty() || m_cancelledSendIds.contains(sendId))
        return;
    m_cancelledSendIds << sendId;
    while (m_cancelledSendIds.size() > kMaxCancelledSends)
        m_cancelledSendIds.removeFirst();
}

bool MailListController::takeCancelledSend(const QString &sendId)
{
    return m_cancelledSendIds.removeAll(sendId) > 0;
}

QCoro::Task<std::optional<MailEntity>> MailListController::saveDraft(MailEntity mail)
{
    if (!mounted())
        co_return std::nullopt;
    if (!signedInNotifier().value()) {
        // Signed out, the draft stays in the session's demo mailbox.
        const std::shared_ptr<DemoMailStore> store = ref().container().notifierIfExists(demoMailStoreProvider);
        co_return store ? store->saveDraft(mail) : std::nullopt;
    }
    auto self = std::static_pointer_cast<MailListController>(shared_from_this());
    addMailsToPages({mail}, QStringList{QStringLiteral("DRAFT")});
    auto saving = repository()->saveDraft(mail);
    const Result<MailEntity> saved = co_await saving;
    if (saved.isValue())
        co_return saved.value();
    if (self->mounted())
        self->removeMailsFromPages({toMailId(mail)});
    co_return std::nullopt;
}

} // namespace quorin
