#pragma once

// The unified inbox's list of the day as far as mail reaches it: items made from mails,
// and the changes mail actions and arrivals make to them. The rest of the inbox (its own
// loading, suggestions, linked tasks) builds on this list.

#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_datasource.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

namespace inbox {

// The mail an inbox item stands for.
struct LinkedMailEntity {
    QString title;
    QString hostMail;
    QString fromName;
    QString messageId;
    QString threadId;
    MailEntityType type = MailEntityType::google;
    QDateTime date;
    QString link;
    std::optional<QString> pageToken;
    QStringList labelIds;
    bool encrypted = true;
    std::optional<QString> timezone;

    LinkedMailEntity copyWithLabelIds(QStringList ids) const;
    bool operator==(const LinkedMailEntity &) const = default;
};

// What the user did with an item (read, deleted, turned into a task); every flag starts
// at its default.
struct InboxConfigEntity {
    QString id;
    QString userId;
    QDateTime dateTime;
    bool isRead = false;
    bool isDeleted = false;
    std::optional<QString> taskId;
    std::optional<QDateTime> updatedAt; // when the user last changed the state
    bool operator==(const InboxConfigEntity &) const = default;
};

struct InboxEntity {
    QString id;
    QString title;
    QString description;
    std::optional<LinkedMailEntity> linkedMail;
    InboxConfigEntity config;
    bool isPinned = false;

    InboxEntity copyWith(std::optional<LinkedMailEntity> mail, bool pinned) const;
    bool operator==(const InboxEntity &) const = default;
};

struct InboxListEntity {
    QList<InboxEntity> inboxes;
    QList<QDate> separator;
    bool operator==(const InboxListEntity &) const = default;
};

} // namespace inbox

// Whose inbox it is: the signed-in user's id and the inbox filter of each mail account
// (an account with no entry has no filter set). The accounts feature keeps it current.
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

// "mail_" + provider + "_" + account e-mail + "_" + message id.
QString inboxItemIdOfMail(const MailEntity &mail);
// The item a mail becomes; `current` is the item of the same id shown now, whose state
// (read, deleted, task) the new item keeps.
inbox::InboxEntity inboxItemFromMail(const MailEntity &mail, const QString &userId,
                                     const std::optional<inbox::InboxEntity> &current);
// The text an item shows for a mail: its HTML body as plain text, else the provider's
// short preview.
QString mailPreviewText(const MailEntity &mail);

// The day's inbox list: the items shown for the selected day and search text.
class InboxListController : public state::Notifier<inbox::InboxListEntity> {
public:
    inbox::InboxListEntity build() override;

    const QList<inbox::InboxEntity> &inboxes() const { return state().inboxes; }
    const QList<QDate> &separators() const { return state().separator; }
    const std::optional<QString> &searchText() const { return m_searchText; }
    QDate selectedDay() const { return m_day; }

    // Publishes the list for that search text and day. Unless forced, a list of another
    // day or search text than the current ones is dropped, and an item whose shown copy
    // carries a newer state keeps its shown form.
    void setInboxList(inbox::InboxListEntity list, std::optional<QString> searchText, bool force, QDate day);

    // The mails of one account that qualify by its inbox filter, received on the shown
    // day and in the inbox, become items at the end of the list (replacing their earlier
    // items, whose state they keep).
    void addIncomingMails(const QList<MailEntity> &mails);
    // Drops the items of that message.
    void removeMailItems(const QString &messageId);

    // The changes of mail actions to the items of these threads.
    void removeInboxItemsOfThreads(const QStringList &threadIds);
    void pinInboxItems(const QStringList &threadIds);
    void unpinInboxItems(const QStringList &threadIds);
    void markInboxItemsRead(const QStringList &threadIds);
    void markInboxItemsUnread(const QStringList &threadIds);

private:
    void changeItemsOfThreads(const QStringList &threadIds,
                              const std::function<std::optional<inbox::InboxEntity>(const inbox::InboxEntity &)> &change);

    std::optional<QString> m_searchText;
    QDate m_day = QDate::currentDate();
};

// "inboxListControllerProvider"
extern const state::NotifierProvider<InboxListController> inboxListControllerProvider;

} // namespace quorin
