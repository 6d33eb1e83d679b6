#pragma once

#include "app/features/mail/data/mail_datasource.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// The two demo accounts a signed-out user sees.
inline constexpr char kDemoGmailAccount[] = "maya.lindqvist@gmail.com";
inline constexpr char kDemoOutlookAccount[] = "maya@northwindstudio.com";

// The label ids a demo Outlook message shows under: its folder's, then "UNREAD" and
// "STARRED" by its read state and flag.
QStringList demoOutlookLabels(const OutlookMessageEntity &message);

// Every demo message of both accounts, Gmail by thread and Outlook by conversation, each
// in its asset order. Label changes make new message objects; the lists are values.
struct DemoMailbox {
    QList<QList<GmailMessagePtr>> gmailThreads;
    QList<QList<OutlookMessagePtr>> outlookConversations;
};

// A demo body with the dates it mentions moved by `shiftMs`, as the demo mail's own dates
// are: reply headers ("Wed, Sep 3, 2025 at 09:55") by the exact shift, weekday dates
// ("Friday 3 October", "Thursday Sep 11, 2025") by whole days so the weekday stays true.
QString movedDemoBodyDates(const QString &html, qint64 shiftMs);

// Reads the assets under "assets/mock/mail/". Throws when one is missing or malformed.
QCoro::Task<DemoMailbox> loadDemoMailbox();

// Whether a message with these labels shows under the label view: "ALL" holds all but
// spam and trash, "ARCHIVE" what is in no folder of its own, every other view its label
// (spam and trash only in their own views).
bool demoLabelShows(const QStringList &labels, const QString &labelId);

// The pages of a label view: each thread or conversation headed by its last message
// under the label, no paging.
MailPages demoPagesOf(const DemoMailbox &box, const QString &labelId);
// The pages of a label view holding only the threads one of whose messages matches the
// search text: every term (a word or a "quoted phrase") must occur, ignoring case, in the
// message's sender, recipients, subject or body text; "from:", "to:" and "subject:" tie a
// term to that part. An empty text matches every thread.
MailPages demoSearchPagesOf(const DemoMailbox &box, const QString &labelId, const QString &searchText);
// The label list of both accounts with message counts as the providers count them.
MailLabelsByAccount demoLabelsOf(const DemoMailbox &box);
// The messages of a thread (Gmail) or conversation (Outlook); none when unknown.
std::optional<QList<MailEntity>> demoThreadOf(const DemoMailbox &box, MailEntityType type, const QString &threadId);
// The messages of these ids get the labels added and removed.
DemoMailbox relabelDemoMail(const DemoMailbox &box, const QSet<QString> &messageIds, const QStringList &added,
                            const QStringList &removed);
// The messages of these ids are gone.
DemoMailbox removeDemoMail(const DemoMailbox &box, const QSet<QString> &messageIds);

// Reads the assets and gives the pages of one label view.
QCoro::Task<MailPages> demoMailPages(QString labelId);

} // namespace quorin
