#pragma once

// The unified inbox as mail reaches it, kept as a plain list: what mail actions and
// arrivals hand it, in order. Installed through the container's mail inbox link.

#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/data/mail_entity.h"

#include <QSet>

namespace quorin::test {

class RecordingInbox final : public MailInboxSink {
public:
    struct Item {
        QString messageId;
        QString threadId;
        bool pinned = false;
        bool unread = false;
    };

    // Links a new inbox into the container; the container's link keeps it.
    static std::shared_ptr<RecordingInbox> installIn(state::ProviderContainer &container)
    {
        auto inbox = std::make_shared<RecordingInbox>();
        container.read(mailInboxLinkProvider)->existing = [inbox]() -> std::shared_ptr<MailInboxSink> { return inbox; };
        return inbox;
    }

    bool isLive() const override { return true; }
    void addIncomingMails(const QList<MailEntity> &mails) override
    {
        for (const MailEntity &mail : mails) {
            const QString id = mail.messageIdOf().value_or(QString());
            items.removeIf([&id](const Item &item) { return item.messageId == id; });
            items.append({id, mail.threadId().value_or(QString()), mail.isPinned(), mail.isUnread()});
        }
    }
    void removeItemsForMessage(const QString &messageId) override
    {
        items.removeIf([&messageId](const Item &item) { return item.messageId == messageId; });
    }
    void removeInboxItemsOfThreads(const QStringList &threadIds) override
    {
        items.removeIf([&threadIds](const Item &item) { return threadIds.contains(item.threadId); });
    }
    void pinInboxItems(const QStringList &threadIds) override { change(threadIds, [](Item &item) { item.pinned = true; }); }
    void unpinInboxItems(const QStringList &threadIds) override { change(threadIds, [](Item &item) { item.pinned = false; }); }
    void markInboxItemsRead(const QStringList &threadIds) override { change(threadIds, [](Item &item) { item.unread = false; }); }
    void markInboxItemsUnread(const QStringList &threadIds) override { change(threadIds, [](Item &item) { item.unread = true; }); }

    // Message ids, a "*" after the pinned ones.
    QStringList ids() const
    {
        QStringList shown;
        for (const Item &item : items)
            shown << item.messageId + (item.pinned ? "*" : "");
        return shown;
    }

    QList<Item> items;

private:
    template<typename Change>
    void change(const QStringList &threadIds, Change apply)
    {
        for (Item &item : items) {
            if (threadIds.contains(item.threadId))
                apply(item);
        }
    }
};

} // namespace quorin::test
