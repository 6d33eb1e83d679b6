#include "app/features/mail/application/mail_send.h"

#include "app/core/flags/app_flags.h"
#include "app/core/notices/notices.h"
#include "app/core/start_task.h"
#include "app/features/mail/application/demo_mail_store.h"
#include "app/features/mail/application/mail_actions.h"
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/gmail_resources.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mail_outbox.h"
#include "app/features/mail/data/mime/mail_snippet.h"

#include <QSet>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace quorin {

namespace {

// Signed out, sends wait here instead of in the outbox: the ids inside their window.
QSet<QString> &demoSendsWaiting()
{
    static QSet<QString> waiting;
    return waiting;
}

QCoro::Task<> waitPrecisely(std::chrono::milliseconds span)
{
    QTimer window;
    window.setTimerType(Qt::PreciseTimer);
    window.setSingleShot(true);
    window.start(span);
    auto waiting = qCoro(window).waitForTimeout();
    co_await waiting;
}

QCoro::Task<> changeDraftCount(std::shared_ptr<MailLabelListController> labels, QString account, bool up)
{
    if (up) {
        auto counting = labels->increaseDraftCount(account);
        co_await counting;
    } else {
        auto counting = labels->decreaseDraftCount(account);
        co_await counting;
    }
}

} // namespace

MailEntity sentCopyOf(const MailEntity &mail, const MimeMessage &mime)
{
    if (mail.type == MailEntityType::microsoft || !mail.gmailMessage)
        return mail;
    // The written body as it stands: unescaped first, a "<" the user typed would turn into markup
    // and its text leave the preview.
    const QString snippet = mailSnippetFromHtml(mime.html());
    GmailMessage message = copyGmailMessageWith(*mail.gmailMessage, std::nullopt, snippet, mimeToGmailPayload(mime));
    return MailEntity::google(mail.hostEmail, std::make_shared<const GmailMessage>(std::move(message)), mail.gmailThreads,
                              mail.pageToken, mail.draftId, mail.localChangedAt);
}

MailSending::MailSending(state::ProviderContainer &container)
    : m_mailList(container.notifierIfExists(mailListControllerProvider)),
      m_drafts(container.notifierIfExists(mailDraftListControllerProvider)),
      m_labels(container.notifierIfExists(mailLabelListControllerProvider)),
      m_notices(container.notifierIfExists(noticeProvider)),
      m_compose(container.notifierIfExists(mailComposeProvider)),
      m_demo(container.notifierIfExists(demoMailStoreProvider))
{
    for (const TabType tab : kMailActionTabs)
        m_threads << container.notifierIfExists(mailThreadListControllerProvider(tab));
    try {
        m_outbox = container.read(mailOutboxProvider);
    } catch (const std::exception &) {
        // No outbox (no database): every send counts as failed.
    }
}

void MailSending::notify(const QString &text, const QString &actionLabel, std::function<void()> action,
                         std::optional<int> shownForMs) const
{
    const std::shared_ptr<NoticeController> notices = m_notices.lock();
    if (!notices || !notices->mounted())
        return;
    notices->show(Notice{text, {NoticeAction{actionLabel, std::move(action)}}, shownForMs});
}

void MailSending::reopen(const ComposeRequest &content) const
{
    if (const auto opener = m_compose.lock(); opener && opener->mounted())
        opener->open(content);
}

void MailSending::undoSend(const ComposedSend &send) const
{
    const std::shared_ptr<MailOutbox> outbox = m_outbox.lock();
    // Both are asked: a send waits in exactly one of them.
    const bool stoppedInOutbox = outbox && outbox->undo(send.sendId);
    const bool stoppedDemo = demoSendsWaiting().remove(send.sendId);
    if (!stoppedInOutbox && !stoppedDemo)
        return;
    if (const auto mailList = m_mailList.lock(); mailList && mailList->mounted())
        mailList->cancelSend(send.sendId);
    ComposeRequest content = send.content;
    // What comes back was never sent: closing the window again keeps it as a draft.
    content.saveOnClose = true;
    reopen(content);
}

QCoro::Task<std::optional<bool>> MailSending::delayedSend(QString sendId, MailEntity mail) const
{
    const std::weak_ptr<MailListController> weakList = m_mailList;
    const auto forget = [weakList, sendId] {
        if (const auto mailList = weakList.lock(); mailList && mailList->mounted())
            mailList->takeCancelledSend(sendId);
    };
    const std::shared_ptr<MailOutbox> outbox = m_outbox.lock();
    if (!signedInNotifier().value()) {
        // The demo mail of a signed-out user waits its window and goes nowhere.
        demoSendsWaiting().insert(sendId);
        auto waiting = waitPrecisely(outbox ? outbox->window() : std::chrono::milliseconds(kUndoSendWindow));
        co_await waiting;
        const bool undone = !demoSendsWaiting().remove(sendId);
        forget();
        if (undone)
            co_return std::nullopt;
        co_return true;
    }
    if (!outbox)
        co_return false;
    auto sending = outbox->sendAfterWindow(sendId, mail);
    const MailOutbox::Outcome outcome = co_await sending;
    forget();
    switch (outcome) {
    case MailOutbox::Outcome::sent:
        co_return true;
    case MailOutbox::Outcome::undone:
        co_return std::nullopt;
    case MailOutbox::Outcome::failed:
        break;
    }
    co_return false;
}

void MailSending::buildSentCopy(bool sent, const ComposedSend &send) const
{
    if (!sent) {
        const MailSending self = *this;
        ComposeRequest content = send.content;
        content.saveOnClose = false;
        notify(QString::fromLatin1(kMailSendFailedText), QString::fromLatin1(kRetrySendingMailLabel),
               [self, content] { self.reopen(content); });
        return;
    }
    const MailEntity copy = sentCopyOf(send.mail, send.mime);
    // Signed out, the demo mailbox keeps what was sent for the rest of the session.
    if (const auto demo = m_demo.lock(); demo && demo->mounted() && !signedInNotifier().value())
        demo->addSent(copy);
    // A draft that was sent is gone from its account: from the list and the dock as well.
    if (send.mail.draftId) {
        if (const auto mailList = m_mailList.lock(); mailList && mailList->mounted() && signedInNotifier().value())
            startTask(mailList->dropSentDraft(send.mail.hostEmail, *send.mail.draftId), "taking a sent draft off the list");
        if (const auto drafts = m_drafts.lock(); drafts && drafts->mounted())
            drafts->removeDraft(send.mail);
    }
    for (const auto &weak : m_threads) {
        if (const auto thread = weak.lock(); thread && thread->mounted())
            thread->appendToOpenThread(copy);
    }
}

QCoro::Task<> MailSending::sendWithUndo(ComposedSend send)
{
    const MailSending self = *this;
    // "Undo" stays offered for as long as the send can still be undone.
    const std::shared_ptr<MailOutbox> outbox = self.m_outbox.lock();
    const std::chrono::milliseconds window = outbox ? outbox->window() : std::chrono::milliseconds(kUndoSendWindow);
    self.notify(QString::fromLatin1(kMailSentText), QStringLiteral("Undo"), [self, send] { self.undoSend(send); }, int(window.count()));
    auto sending = self.delayedSend(send.sendId, send.mail);
    const std::optional<bool> sent = co_await sending;
    // An undone send sent nothing, so no copy of it may show as sent.
    if (!sent)
        co_return;
    self.buildSentCopy(*sent, send);
}

QCoro::Task<> MailSending::saveDraftAfterFrame(MailEntity draft, bool listed)
{
    const MailSending self = *this;
    auto frame = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await frame;
    const std::shared_ptr<MailDraftListController> drafts = self.m_drafts.lock();
    const std::shared_ptr<MailLabelListController> labels = self.m_labels.lock();
    const bool isNew = !draft.draftId.has_value();
    if (listed && drafts && drafts->mounted())
        drafts->addDraft(draft);
    if (isNew && labels && labels->mounted())
        startTask(changeDraftCount(labels, draft.hostEmail, true), "counting a new draft");

    std::optional<MailEntity> saved;
    if (const auto mailList = self.m_mailList.lock(); mailList && mailList->mounted()) {
        auto saving = mailList->saveDraft(draft);
        saved = co_await saving;
    }
    if (!saved) {
        if (listed && drafts && drafts->mounted())
            drafts->removeDraft(draft);
        if (isNew && labels && labels->mounted())
            startTask(changeDraftCount(labels, draft.hostEmail, false), "taking back a draft count");
        co_return;
    }
    if (listed && drafts && drafts->mounted())
        drafts->replaceDraft(draft, *saved);
}

QCoro::Task<> MailSending::deleteDraftWithCounts(MailEntity draft)
{
    const MailSending self = *this;
    const std::shared_ptr<MailLabelListController> labels = self.m_labels.lock();
    if (labels && labels->mounted()) {
        auto lowering = changeDraftCount(labels, draft.hostEmail, false);
        co_await lowering;
    }
    bool deleted = false;
    if (const auto mailList = self.m_mailList.lock(); mailList && mailList->mounted()) {
        auto discarding = mailList->discardDraft(draft);
        deleted = co_await discarding;
    }
    if (!deleted && labels && labels->mounted())
        startTask(changeDraftCount(labels, draft.hostEmail, true), "putting back a draft count");
}

} // namespace quorin
