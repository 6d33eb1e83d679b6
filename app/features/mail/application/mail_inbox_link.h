#pragma once

// The unified inbox as mail reaches it: the changes mail actions and arrivals make to the
// inbox's items. The inbox feature fills the link in every container; mail uses the inbox
// only while it exists there.

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_datasource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin {

class MailInboxSink {
public:
    virtual ~MailInboxSink() = default;
    virtual bool isLive() const = 0;
    // The mails that qualify by their account's inbox filter and fall on the shown day
    // become items (replacing earlier items of theirs, whose state they keep).
    virtual void addIncomingMails(const QList<MailEntity> &mails) = 0;
    // Drops the items of that provider message.
    virtual void removeItemsForMessage(const QString &messageId) = 0;
    // The changes of mail actions to the items of these threads.
    virtual void removeInboxItemsOfThreads(const QStringList &threadIds) = 0;
    virtual void pinInboxItems(const QStringList &threadIds) = 0;
    virtual void unpinInboxItems(const QStringList &threadIds) = 0;
    virtual void markInboxItemsRead(const QStringList &threadIds) = 0;
    virtual void markInboxItemsUnread(const QStringList &threadIds) = 0;
};

struct MailInboxLink {
    // The inbox of the container when it exists; null otherwise.
    std::function<std::shared_ptr<MailInboxSink>()> existing;
};
// "mailInboxLinkProvider"
extern const state::Provider<std::shared_ptr<MailInboxLink>> mailInboxLinkProvider;
std::shared_ptr<MailInboxSink> existingMailInbox(state::ProviderContainer &container);

// Whose inbox it is: the signed-in user's id and the inbox filter of each mail account
// (an account with no entry has no filter set). The shell keeps it current.
struct InboxMailUser {
    QString userId;
    MailInboxFilters filters;
    bool operator==(const InboxMailUser &) const = default;
};

class InboxMailUserController : public state::Notifier<InboxMailUser> {
public:
    InboxMailUser build() override { return {}; }
    void setUser(InboxMailUser user) { setState(std::move(user)); }
};
// "inboxMailUserProvider"
extern const state::NotifierProvider<InboxMailUserController> inboxMailUserProvider;

// One inbox page of mail: the mails of a day (received from `after` to `before`) or of a
// search, each account by its inbox filter, continued from the given page tokens.
// Signed out, the demonstration mailbox of the session: its inbox mails, no further page.
struct MailInboxRequest {
    std::optional<QDateTime> after;
    std::optional<QDateTime> before;
    QString searchText;
    std::optional<QMap<QString, std::optional<QString>>> pageTokens;
    MailInboxFilters filters;
    bool sample = false;
};
QCoro::Task<Result<MailPages>> fetchInboxMailPages(state::ProviderContainer &container, MailInboxRequest request);

// The text an item shows for a mail: its HTML body as plain text, else the provider's
// short preview.
QString mailPreviewText(const MailEntity &mail);

// How far the demonstration mailbox's dates are moved towards today, in milliseconds.
qint64 demoMailboxShiftMs();
// The moment the demonstration mailbox is written against.
QDateTime demoMailboxReferenceTime();

} // namespace quorin
