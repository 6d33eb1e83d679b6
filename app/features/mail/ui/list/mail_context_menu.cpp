#include "app/features/mail/ui/list/mail_context_menu.h"

#include <algorithm>

namespace quorin::mail_ui {

namespace {

bool anyOf(const QList<MailEntity> &mails, bool (MailEntity::*test)() const)
{
    return std::any_of(mails.begin(), mails.end(), [test](const MailEntity &mail) { return (mail.*test)(); });
}

bool isTrashOrSpam(const QString &label)
{
    return label == QLatin1String("TRASH") || label == QLatin1String("SPAM");
}

} // namespace

QList<MailEntity> threadMessagesOfTargets(const QList<MailEntity> &targets)
{
    QList<MailEntity> messages;
    for (const MailEntity &target : targets) {
        const std::optional<QList<MailEntity>> thread = target.threadMessages();
        if (thread && !thread->isEmpty())
            messages << *thread;
        else
            messages << target;
    }
    return messages;
}

QList<MailRightClickOptionType> mailContextMenuItems(const QString &currentLabel, const QList<MailEntity> &targets)
{
    using Item = MailRightClickOptionType;
    const QString lower = currentLabel.toLower();
    if (lower == QLatin1String("draft"))
        return {Item::delete_};
    QList<Item> items{Item::reply, Item::replyAll, Item::forward, Item::read,   Item::pin,
                      Item::createTask, Item::archive, Item::delete_, Item::spam, Item::untrash};
    if (lower == QLatin1String("spam")) {
        items.removeAll(Item::read);
        items.removeAll(Item::pin);
        items.removeAll(Item::createTask);
        items.removeAll(Item::untrash);
    } else if (lower == QLatin1String("trash")) {
        items.removeAll(Item::pin);
        items.removeAll(Item::createTask);
        items.removeAll(Item::read);
        items.removeAll(Item::archive);
    } else {
        if (lower == QLatin1String("sent"))
            items.removeAll(Item::spam);
        items.removeAll(Item::untrash);
    }
    // Reply All only when someone but the account itself was addressed.
    bool othersAddressed = false;
    if (targets.size() == 1) {
        const QList<MailUserEntity> to = targets.first().toRecipients();
        othersAddressed = std::any_of(to.begin(), to.end(), [&](const MailUserEntity &user) {
            return user.email.compare(targets.first().hostEmail, Qt::CaseInsensitive) != 0;
        });
    }
    if (!othersAddressed)
        items.removeAll(Item::replyAll);
    if (targets.size() != 1) {
        items.removeAll(Item::forward);
        items.removeAll(Item::reply);
        items.removeAll(Item::createTask);
    }
    const bool outlook = std::any_of(targets.begin(), targets.end(),
                                     [](const MailEntity &mail) { return mail.type == MailEntityType::microsoft; });
    if (outlook && isTrashOrSpam(currentLabel))
        items.removeAll(Item::delete_);
    return items;
}

QString mailMenuItemTitle(MailRightClickOptionType item, const QList<MailEntity> &targets, const QString &currentLabel)
{
    switch (item) {
    case MailRightClickOptionType::reply:
        return QStringLiteral("Reply");
    case MailRightClickOptionType::replyAll:
        return QStringLiteral("Reply All");
    case MailRightClickOptionType::forward:
        return QStringLiteral("Forward");
    case MailRightClickOptionType::createTask:
        return QStringLiteral("Create task");
    case MailRightClickOptionType::read:
        return anyOf(targets, &MailEntity::isUnread) ? QStringLiteral("Mark as read") : QStringLiteral("Mark as unread");
    case MailRightClickOptionType::pin:
        return anyOf(targets, &MailEntity::isPinned) ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    case MailRightClickOptionType::archive:
        return anyOf(targets, &MailEntity::isArchived) ? QStringLiteral("Unarchive") : QStringLiteral("Archive");
    case MailRightClickOptionType::delete_:
        return isTrashOrSpam(currentLabel) ? QStringLiteral("Delete forever") : QStringLiteral("Delete");
    case MailRightClickOptionType::spam:
        return anyOf(targets, &MailEntity::isInSpam) ? QStringLiteral("Not spam") : QStringLiteral("Report spam");
    case MailRightClickOptionType::untrash:
        return QStringLiteral("Move to Inbox");
    default:
        break;
    }
    return {};
}

bool isDestructiveMenuItem(MailRightClickOptionType item, const QList<MailEntity> &targets, const QString &)
{
    if (item == MailRightClickOptionType::delete_)
        return true;
    return item == MailRightClickOptionType::spam && !anyOf(targets, &MailEntity::isInSpam);
}

char32_t mailMenuItemIcon(MailRightClickOptionType item, const QList<MailEntity> &targets)
{
    switch (item) {
    case MailRightClickOptionType::reply:
        return kReplyGlyph;
    case MailRightClickOptionType::replyAll:
        return kReplyAllGlyph;
    case MailRightClickOptionType::forward:
        return kForwardGlyph;
    case MailRightClickOptionType::createTask:
        return 59413;
    case MailRightClickOptionType::read:
        return anyOf(targets, &MailEntity::isUnread) ? 59565 : 59462;
    case MailRightClickOptionType::pin:
        return 59537;
    case MailRightClickOptionType::archive:
        return 59500;
    case MailRightClickOptionType::delete_:
        return 59594;
    case MailRightClickOptionType::spam:
        return 59552;
    case MailRightClickOptionType::untrash:
        return 59481;
    default:
        break;
    }
    return 0;
}

bool menuItemClosesDetails(MailRightClickOptionType item)
{
    return item == MailRightClickOptionType::delete_ || item == MailRightClickOptionType::spam
        || item == MailRightClickOptionType::untrash;
}

} // namespace quorin::mail_ui
