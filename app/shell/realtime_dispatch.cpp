/*
 * Decides what incoming realtime data means for the main window, working only on the values passed
 * in and returning the outcome for the caller to apply. Where a function returns an optional, an
 * empty one means there is nothing to do, so callers can skip publishing or storing. The chat and
 * mail functions build changed copies of entities, and the small JSON helpers serve only the mail
 * token merge.
 */
#include "app/shell/realtime_dispatch.h"

#include "app/features/auth/realtime/realtime_records.h"
#include "app/features/chat/data/slack_ts.h"

#include <QJsonDocument>

namespace quorin::shell {

std::optional<TabType> tabForNotificationRoute(const NotificationRoute &route)
{
    // Only the presence of the key counts, not its value, and it is checked first: a route with
    // both "isHome" and type "gmail" opens home.
    if (route.contains(QStringLiteral("isHome")))
        return TabType::home;
    const QString type = route.value(QStringLiteral("type"));
    if (type == u"task" || type == u"gcal")
        return TabType::home;
    if (type == u"gmail")
        return TabType::mail;
    if (type == u"slack")
        return TabType::messages;
    return std::nullopt;
}

QList<int> inboxItemsForConfigRow(const QList<std::optional<QString>> &itemConfigIds, const QString &rowId)
{
    // Several items may share a config id, so all matches are collected in ascending order: ids
    // {a, none, a} with row a give 0 and 2.
    QList<int> positions;
    for (int i = 0; i < itemConfigIds.size(); ++i) {
        if (itemConfigIds[i] && *itemConfigIds[i] == rowId)
            positions << i;
    }
    return positions;
}

std::optional<ConversationReadChange> readChangeForUnreadRow(const QList<QList<MessageChannelEntity>> &conversationsByAccount,
                                                             const realtime::MessageUnreadEntity &row)
{
    // Points into the caller's lists and is copied into the result before returning. The first
    // match wins across all accounts.
    const MessageChannelEntity *found = nullptr;
    for (const QList<MessageChannelEntity> &conversations : conversationsByAccount) {
        for (const MessageChannelEntity &conversation : conversations) {
            if (conversation.slackChannel && conversation.slackChannel->id == row.channelId) {
                found = &conversation;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found || !row.lastMessageUserReadAt.isValid())
        return std::nullopt;
    // The row's time has millisecond precision while Slack times are compared in microseconds, so
    // 1700000000123 ms becomes 1700000000123000.
    const qint64 rowMicros = row.lastMessageUserReadAt.toMSecsSinceEpoch() * 1000;
    const std::optional<QString> &ownRead = found->slackChannel->lastRead;
    if (ownRead && !ownRead->isEmpty()) {
        try {
            // An equal time is no change either. An own read time ending in 123456 microseconds
            // also beats a row ending in 123 ms, since the row scales to 123000.
            if (rowMicros <= slackTsMicros(*ownRead))
                return std::nullopt;
        } catch (...) {
            // An unreadable read time of our own is no read time: the row decides.
        }
    }
    ConversationReadChange change{*found, false};
    change.conversation.slackChannel->lastRead = slackTsFromMicros(rowMicros);
    const std::optional<QDateTime> &latest = found->slackChannel->lastUpdated;
    // Without a usable latest time the conversation counts as unread. A latest time equal to the
    // row's counts as read.
    change.unread = !latest || !latest->isValid() || *latest > row.lastMessageUserReadAt;
    return change;
}

bool accountCountChanged(const std::optional<QList<OAuthEntity>> &previous, const std::optional<QList<OAuthEntity>> &next)
{
    // Absent against empty is a change, two absent lists are not, and neither is swapping one
    // account for another at the same size.
    if (bool(previous) != bool(next))
        return true;
    return previous && previous->size() != next->size();
}

namespace {

QString compactJson(const std::optional<QJsonObject> &object)
{
    // An absent object gives "null" and an empty one "{}", so the two compare as different.
    if (!object)
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> codeObject(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return std::nullopt;
    // Text that does not parse yields a null document, which fails the object check below.
    const QJsonDocument decoded = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!decoded.isObject())
        return std::nullopt;
    return decoded.object();
}

} // namespace

std::optional<QList<OAuthEntity>> mailAccountsWithDeviceTokens(const QList<OAuthEntity> &accounts,
                                                               const std::optional<QJsonObject> &previousCodes,
                                                               const std::optional<QJsonObject> &nextCodes)
{
    // Codes that disappear altogether change nothing: accounts keep the tokens they have.
    if (compactJson(previousCodes) == compactJson(nextCodes) || !nextCodes)
        return std::nullopt;
    QList<OAuthEntity> working = accounts;
    bool changed = false;
    for (auto entry = nextCodes->constBegin(); entry != nextCodes->constEnd(); ++entry) {
        const QString email = entry.key();
        const std::optional<QJsonObject> code = codeObject(entry.value());
        if (!code)
            continue;
        const QJsonValue accessValue = code->value(QStringLiteral("accessToken"));
        const QJsonValue refreshValue = code->value(QStringLiteral("refreshToken"));
        if (!accessValue.isObject() || !refreshValue.isString())
            continue;
        const QJsonObject accessToken = accessValue.toObject();
        const QString refreshToken = refreshValue.toString();
        const auto stored = std::find_if(working.cbegin(), working.cend(), [&](const OAuthEntity &account) {
            return account.type == OAuthType::microsoft && account.email == email;
        });
        if (stored == working.cend())
            continue;
        // Both tokens must be new; one that matches the stored value is enough to skip the entry.
        if (stored->accessToken.value(QStringLiteral("data")) == accessToken.value(QStringLiteral("data"))
            || stored->refreshToken == refreshToken)
            continue;
        // Copied before the removal below, which invalidates the iterator.
        OAuthEntity updated = *stored;
        updated.accessToken = accessToken;
        updated.refreshToken = refreshToken;
        updated.serverCode = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("refreshToken"), refreshToken}})
                .toJson(QJsonDocument::Compact));
        // Takes out every Microsoft account with this address, so duplicates collapse into the one
        // appended next. The updated account therefore moves to the end of the list.
        working.removeIf([&](const OAuthEntity &account) {
            return account.type == OAuthType::microsoft && account.email == email;
        });
        working.append(updated);
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return working;
}

} // namespace quorin::shell
