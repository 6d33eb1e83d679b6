#include "app/features/mail/application/mail_actions.h"

#include "app/core/notices/notices.h"
#include "app/core/start_task.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_thread_list_controller.h"

#include <QtGlobal>

namespace quorin {

namespace {

using Mails = QList<MailEntity>;
using ThreadStep = void (MailThreadListController::*)(const std::optional<QStringList> &);
using ListMethod = QCoro::Task<bool> (MailListController::*)(QList<MailEntity>);
using CountStep = std::function<void(const std::shared_ptr<MailLabelListController> &, const Mails &)>;
using CountJob = std::function<QCoro::Task<>(std::shared_ptr<MailLabelListController>, Mails)>;
using InboxStep = std::function<void(MailInboxSink &, const QStringList &threads, const Mails &)>;

QStringList threadIdsOf(const Mails &mails)
{
    QStringList ids;
    for (const MailEntity &mail : mails) {
        if (const std::optional<QString> thread = mail.threadId())
            ids << *thread;
    }
    return ids;
}

QCoro::Task<> decreaseInboxUnread(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    auto changing = labels->decreaseInboxUnreadCount(std::move(mails));
    co_await changing;
}

QCoro::Task<> increaseInboxUnread(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    auto changing = labels->increaseInboxUnreadCount(std::move(mails));
    co_await changing;
}

QCoro::Task<> increaseSpam(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    auto changing = labels->increaseSpamCounts(std::move(mails));
    co_await changing;
}

QCoro::Task<> decreaseSpam(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    auto changing = labels->decreaseSpamCounts(std::move(mails));
    co_await changing;
}

QCoro::Task<> decreaseInboxUnreadOfUnread(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    mails.removeIf([](const MailEntity &mail) { return !mail.hasLabel(QStringLiteral("UNREAD")); });
    auto changing = labels->decreaseInboxUnreadCount(std::move(mails));
    co_await changing;
}

QCoro::Task<> increaseInboxUnreadOfRead(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    // They are about to become unread: counted as the unread mails they will be.
    QList<MailEntity> unread;
    for (const MailEntity &mail : mails) {
        if (!mail.hasLabel(QStringLiteral("UNREAD"))) {
            QStringList labels = mail.headLabelIds().value_or(QStringList());
            labels << QStringLiteral("UNREAD");
            unread << mail.copyMailWith({.labelIds = labels});
        }
    }
    auto changing = labels->increaseInboxUnreadCount(std::move(unread));
    co_await changing;
}

QCoro::Task<> increasePinned(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    auto changing = labels->increasePinnedCount(std::move(mails));
    co_await changing;
}

QCoro::Task<> decreasePinned(std::shared_ptr<MailLabelListController> labels, Mails mails)
{
    auto changing = labels->decreasePinnedCount(std::move(mails));
    co_await changing;
}

// Count changes go through the label list's own queue, in the order they are asked;
// nothing waits for them.
CountStep sequence(CountJob first, CountJob then = {})
{
    return [first, then](const std::shared_ptr<MailLabelListController> &labels, const Mails &mails) {
        startTask(first(labels, mails), "changing mail label counts");
        if (then)
            startTask(then(labels, mails), "changing mail label counts");
    };
}

} // namespace

// What one action does at each step, and how it is put back.
struct MailActions::Plan {
    CountStep counts = {};
    CountStep countsBack = {};
    ThreadStep thread = {};
    ThreadStep threadBack = {};
    InboxStep inbox = {}; // none: the inbox list stays as it is
    InboxStep inboxBack = {};
    ListMethod method = {};
    ListMethod againOnFailure = nullptr; // started, not awaited, before putting back
    bool inboxBeforeThreads = false;
    bool inboxBackFirst = false;
    std::function<QString(qsizetype)> snack = {}; // none: no snack
    QCoro::Task<> (MailActions::*undo)(QList<MailEntity>) = nullptr;
};

QString trashedMailsText(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Mail moved to trash");
    return QString::number(count) + QStringLiteral(" mails moved to trash");
}

MailActions::MailActions(state::ProviderContainer &container)
    : m_mailList(container.notifierIfExists(mailListControllerProvider)),
      m_labels(container.notifierIfExists(mailLabelListControllerProvider)),
      m_inbox(existingMailInbox(container)),
      m_notices(container.notifierIfExists(noticeProvider))
{
    for (const TabType tab : kMailActionTabs)
        m_threads << container.notifierIfExists(mailThreadListControllerProvider(tab));
}

void MailActions::notify(const QString &text, std::function<void()> undo) const
{
    const std::shared_ptr<NoticeController> notices = m_notices.lock();
    if (!notices || !notices->mounted())
        return;
    notices->show(Notice{text, {NoticeAction{QStringLiteral("Undo"), std::move(undo)}}});
}

QCoro::Task<> MailActions::run(const Plan &plan, QList<MailEntity> mails)
{
    const MailActions self = *this;
    const QStringList threads = threadIdsOf(mails);
    const std::shared_ptr<MailLabelListController> labels = m_labels.lock();
    const std::shared_ptr<MailInboxSink> inbox = m_inbox.lock();
    QList<std::shared_ptr<MailThreadListController>> openThreads;
    for (const auto &weak : m_threads) {
        if (auto thread = weak.lock(); thread && thread->mounted())
            openThreads << thread;
    }
    const auto changeThreads = [&openThreads, &threads](ThreadStep step) {
        for (const auto &thread : openThreads) {
            try {
                (thread.get()->*step)(threads);
            } catch (const std::exception &) {
                // A thread that cannot change now (nobody signed in) shows the change
                // at its next load.
            }
        }
    };
    const auto changeInbox = [&inbox, &threads, &mails](const InboxStep &step) {
        if (step && inbox && inbox->isLive())
            step(*inbox, threads, mails);
    };

    if (labels && labels->mounted())
        plan.counts(labels, mails);
    if (plan.inboxBeforeThreads) {
        changeInbox(plan.inbox);
        changeThreads(plan.thread);
    } else {
        changeThreads(plan.thread);
        changeInbox(plan.inbox);
    }

    bool done = false;
    const std::shared_ptr<MailListController> mailList = m_mailList.lock();
    if (mailList && mailList->mounted()) {
        auto carrying = (mailList.get()->*plan.method)(mails);
        done = co_await carrying;
    }
    if (!done) {
        if (plan.againOnFailure && mailList && mailList->mounted())
            startTask((mailList.get()->*plan.againOnFailure)(mails), "repeating a mail action");
        if (plan.inboxBackFirst)
            changeInbox(plan.inboxBack);
        if (labels && labels->mounted())
            plan.countsBack(labels, mails);
        if (!plan.inboxBackFirst)
            changeInbox(plan.inboxBack);
        changeThreads(plan.threadBack);
        co_return;
    }
    if (plan.snack && plan.undo) {
        const auto undo = plan.undo;
        self.notify(plan.snack(mails.size()), [self, undo, mails] {
            MailActions back = self;
            startTask((back.*undo)(mails), "undoing a mail action");
        });
    }
}

QCoro::Task<> MailActions::reportSpamMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(decreaseInboxUnread, increaseSpam),
        .countsBack = sequence(increaseInboxUnread, decreaseSpam),
        .thread = &MailThreadListController::addSpamToOpenThread,
        .threadBack = &MailThreadListController::removeSpamFromOpenThread,
        .method = &MailListController::markAsSpam,
        .snack = [](qsizetype) { return QString::fromLatin1(kMailSpamText); },
        .undo = &MailActions::unspamMails,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::unspamMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(increaseInboxUnread, decreaseSpam),
        .countsBack = sequence(decreaseInboxUnread, increaseSpam),
        .thread = &MailThreadListController::removeSpamFromOpenThread,
        .threadBack = &MailThreadListController::addSpamToOpenThread,
        .method = &MailListController::markAsNotSpam,
        .againOnFailure = &MailListController::markAsSpam,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::trashMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(decreaseInboxUnread),
        .countsBack = sequence(increaseInboxUnread),
        .thread = &MailThreadListController::addTrashToOpenThread,
        .threadBack = &MailThreadListController::removeTrashFromOpenThread,
        .inbox = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.removeInboxItemsOfThreads(threads); },
        .inboxBack = [](MailInboxSink &inbox, const QStringList &, const Mails &mails) { inbox.addIncomingMails(mails); },
        .method = &MailListController::trash,
        .inboxBackFirst = true,
        .snack = trashedMailsText,
        .undo = &MailActions::untrashMails,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::untrashMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(increaseInboxUnread),
        .countsBack = sequence(decreaseInboxUnread),
        .thread = &MailThreadListController::removeTrashFromOpenThread,
        .threadBack = &MailThreadListController::addTrashToOpenThread,
        .method = &MailListController::untrash,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::archiveMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(decreaseInboxUnread),
        .countsBack = sequence(increaseInboxUnread),
        .thread = &MailThreadListController::removeInboxFromOpenThread,
        .threadBack = &MailThreadListController::addInboxToOpenThread,
        .method = &MailListController::archive,
        .snack = [](qsizetype) { return QString::fromLatin1(kMailArchivedText); },
        .undo = &MailActions::unarchiveMails,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::unarchiveMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(increaseInboxUnread),
        .countsBack = sequence(decreaseInboxUnread),
        .thread = &MailThreadListController::addInboxToOpenThread,
        .threadBack = &MailThreadListController::removeInboxFromOpenThread,
        .method = &MailListController::unarchive,
        .againOnFailure = &MailListController::archive,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::pinMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(increasePinned),
        .countsBack = sequence(decreasePinned),
        .thread = &MailThreadListController::pinOpenThread,
        .threadBack = &MailThreadListController::unpinOpenThread,
        .inbox = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.pinInboxItems(threads); },
        .inboxBack = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.unpinInboxItems(threads); },
        .method = &MailListController::star,
        .inboxBeforeThreads = true,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::markMailsRead(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(decreaseInboxUnreadOfUnread),
        .countsBack = sequence(increaseInboxUnread),
        .thread = &MailThreadListController::markOpenThreadRead,
        .threadBack = &MailThreadListController::markOpenThreadUnread,
        .inbox = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.markInboxItemsRead(threads); },
        .inboxBack = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.markInboxItemsUnread(threads); },
        .method = &MailListController::markAsRead,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::markMailsUnread(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(increaseInboxUnreadOfRead),
        .countsBack = sequence(decreaseInboxUnreadOfUnread),
        .thread = &MailThreadListController::markOpenThreadUnread,
        .threadBack = &MailThreadListController::markOpenThreadRead,
        .inbox = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.markInboxItemsUnread(threads); },
        .inboxBack = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.markInboxItemsRead(threads); },
        .method = &MailListController::markAsUnread,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::unpinMails(QList<MailEntity> mails)
{
    static const Plan plan{
        .counts = sequence(decreasePinned),
        .countsBack = sequence(increasePinned),
        .thread = &MailThreadListController::unpinOpenThread,
        .threadBack = &MailThreadListController::pinOpenThread,
        .inbox = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.unpinInboxItems(threads); },
        .inboxBack = [](MailInboxSink &inbox, const QStringList &threads, const Mails &) { inbox.pinInboxItems(threads); },
        .method = &MailListController::unstar,
        .inboxBeforeThreads = true,
    };
    auto running = run(plan, std::move(mails));
    co_await running;
}

QCoro::Task<> MailActions::deleteMailsForever(QList<MailEntity> mails)
{
    const MailActions self = *this;
    QList<MailIdEntity> ids;
    for (const MailEntity &mail : mails)
        ids << toMailId(mail);
    const std::shared_ptr<MailLabelListController> labels = m_labels.lock();
    if (labels && labels->mounted())
        startTask(labels->decreaseCountsForRemovedMails(ids), "changing mail label counts");
    // Each open thread as it was, to put back when the deletion fails.
    struct OpenThread {
        std::shared_ptr<MailThreadListController> controller;
        QList<MailEntity> before;
        QStringList left;
    };
    const auto idsOf = [](const QList<MailEntity> &list) {
        QStringList result;
        for (const MailEntity &mail : list)
            result << mail.messageIdOf().value_or(QString());
        return result;
    };
    QStringList gone;
    for (const MailEntity &mail : mails)
        gone << mail.messageIdOf().value_or(QString());
    QList<OpenThread> openThreads;
    for (const auto &weak : m_threads) {
        const auto thread = weak.lock();
        if (!thread || !thread->mounted())
            continue;
        const QList<MailEntity> before = thread->state().valueOrNull() ? *thread->state().valueOrNull() : QList<MailEntity>{};
        for (const QString &id : std::as_const(gone))
            thread->removeFromOpenThread(id);
        const QList<MailEntity> after = thread->state().valueOrNull() ? *thread->state().valueOrNull() : QList<MailEntity>{};
        openThreads << OpenThread{thread, before, idsOf(after)};
    }
    bool done = false;
    if (const std::shared_ptr<MailListController> mailList = m_mailList.lock(); mailList && mailList->mounted()) {
        auto deleting = mailList->deleteForever(mails);
        done = co_await deleting;
    }
    if (done)
        co_return;
    // A provider kept them: shown as gone they would be lost from sight.
    if (labels && labels->mounted())
        startTask(labels->increaseCountsForNewMails(mails), "changing mail label counts");
    for (const OpenThread &thread : openThreads) {
        if (!thread.controller->mounted() || thread.before.size() == thread.left.size())
            continue;
        // Only a pane that still shows what the deletion left gets its messages back.
        const auto *now = thread.controller->state().valueOrNull();
        if (now && idsOf(*now) == thread.left)
            thread.controller->setThreadMessages(thread.before);
    }
    const std::shared_ptr<NoticeController> notices = self.m_notices.lock();
    if (notices && notices->mounted())
        notices->show(Notice{QString::fromLatin1(kMailDeleteFailedText), {}});
}

} // namespace quorin
