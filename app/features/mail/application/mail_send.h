#pragma once

// What the compose window calls to send a mail with Undo and to save a draft: the send
// waits its Undo window in the outbox, goes to the mail's provider, and a local copy of
// the sent message shows in every open thread of its thread until the next fetch.

#include "app/core/state/provider.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mime/mime_message.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class DemoMailStore;
class MailDraftListController;
class MailLabelListController;
class MailListController;
class MailOutbox;
class MailThreadListController;
class NoticeController;

inline constexpr char kMailSentText[] = "Mail sent";
inline constexpr char kMailSendFailedText[] = "Failed to send mail";
inline constexpr char kRetrySendingMailLabel[] = "Retry sending mail";

// The local copy of a sent mail: for Gmail the mail's message with the composed message
// as its payload and a short snippet of its HTML; an Outlook mail as it is.
MailEntity sentCopyOf(const MailEntity &mail, const MimeMessage &mime);

// One Send of the compose window.
struct ComposedSend {
    // Made by the compose window for this send alone: the outbox keeps the mail under it
    // and "Undo" undoes exactly this send.
    QString sendId;
    MailEntity mail;
    MimeMessage mime;
    // What the window held: "Undo" and "Retry sending mail" open the window with it.
    ComposeRequest content;
};

// The sending over the controllers one container holds when it is made (none is made
// here). A copy holds them weakly, so an "Undo" that outlives the container does nothing.
class MailSending {
public:
    explicit MailSending(state::ProviderContainer &container);

    // Shows "Mail sent" with "Undo", sends the mail once its window closed without Undo,
    // then puts its sent copy into the open threads, or shows "Failed to send mail" with
    // "Retry sending mail". Completes when it is over.
    QCoro::Task<> sendWithUndo(ComposedSend send);
    // The "Undo" of "Mail sent": while the send still waits, nothing of it reaches its
    // provider and the compose window opens again with what it held. Nothing happens once
    // the window for Undo has ended.
    void undoSend(const ComposedSend &send) const;
    // Waits the window, then sends: true when sent (a signed-out user's demo mail goes
    // nowhere and counts as sent), false when it failed, none when it was undone.
    QCoro::Task<std::optional<bool>> delayedSend(QString sendId, MailEntity mail) const;
    // The end of a send: the sent copy into the open threads, or the failure snack.
    void buildSentCopy(bool sent, const ComposedSend &send) const;

    // Saves the composed draft after the current frame: listed at once (when `listed`)
    // and counted when new, then stored; a failed save takes both back.
    QCoro::Task<> saveDraftAfterFrame(MailEntity draft, bool listed);
    // Deletes the draft being edited: its account's draft count goes down at once and
    // back up when the deletion fails.
    QCoro::Task<> deleteDraftWithCounts(MailEntity draft);

private:
    void reopen(const ComposeRequest &content) const;
    void notify(const QString &text, const QString &actionLabel, std::function<void()> action,
                std::optional<int> shownForMs = std::nullopt) const;

    std::weak_ptr<MailListController> m_mailList;
    std::weak_ptr<MailDraftListController> m_drafts;
    std::weak_ptr<MailLabelListController> m_labels;
    QList<std::weak_ptr<MailThreadListController>> m_threads;
    std::weak_ptr<NoticeController> m_notices;
    std::weak_ptr<MailComposeController> m_compose;
    std::weak_ptr<MailOutbox> m_outbox;
    std::weak_ptr<DemoMailStore> m_demo;
};

} // namespace quorin
