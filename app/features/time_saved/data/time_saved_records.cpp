#include "app/features/time_saved/data/time_saved_records.h"

#include "app/core/record/record_fields.h"

#include <QUuid>

namespace quorin {

QString UserActionSwitchEntity::toString() const
{
    return QStringLiteral("UserActionSwitchEntity(id: %1, userId: %2, createdAt: %3, prevAction: %4, nextAction: %5)")
        .arg(id, userId, record::printableTime(createdAt), prevAction.toString(), nextAction.toString());
}

bool UserActionSwitchEntity::isContextChange() const
{
    return userActionKey(prevAction) != userActionKey(nextAction);
}

QJsonObject userActionSwitchToJson(const UserActionSwitchEntity &entity)
{
    return QJsonObject{{QStringLiteral("id"), entity.id},
                       {QStringLiteral("user_id"), entity.userId},
                       {QStringLiteral("created_at"), record::isoDateTime(entity.createdAt)},
                       {QStringLiteral("prev_action"), userActionToJson(entity.prevAction)},
                       {QStringLiteral("next_action"), userActionToJson(entity.nextAction)}};
}

QString userActionSwitchId(const UserActionEntity &previous, const UserActionEntity &next)
{
    // A fixed namespace of our own; the name is the two action ids in order.
    static const QUuid kSwitchNamespace(QStringLiteral("6f1c2a52-93a4-4d0e-b1f6-2f6b8e0c7d31"));
    const QString name = previous.id.value_or(userActionKey(previous)) + QLatin1Char('>')
        + next.id.value_or(userActionKey(next));
    return QUuid::createUuidV5(kSwitchNamespace, name).toString(QUuid::WithoutBraces);
}

QString UserActionSwitchCountEntity::id() const
{
    return userActionKey(prevAction) + QLatin1Char('_') + userActionKey(nextAction);
}

QJsonObject userActionSwitchCountToJson(const UserActionSwitchCountEntity &entity)
{
    return QJsonObject{{QStringLiteral("count"), entity.count},
                       {QStringLiteral("prev_action"), userActionToJson(entity.prevAction)},
                       {QStringLiteral("next_action"), userActionToJson(entity.nextAction)},
                       {QStringLiteral("total_low_focus_duration"), entity.totalLowFocusDuration}};
}

UserActionSwitchCountEntity userActionSwitchCountFromJson(const QJsonObject &json, const QString &where)
{
    UserActionSwitchCountEntity entity;
    entity.count = record::intFrom(json.value(QStringLiteral("count")), record::entryPath(where, QStringLiteral("count")));
    const QString prev = record::entryPath(where, QStringLiteral("prev_action"));
    const QString next = record::entryPath(where, QStringLiteral("next_action"));
    entity.prevAction = userActionFromJson(record::objectFrom(json.value(QStringLiteral("prev_action")), prev), prev);
    entity.nextAction = userActionFromJson(record::objectFrom(json.value(QStringLiteral("next_action")), next), next);
    entity.totalLowFocusDuration = record::doubleFrom(json.value(QStringLiteral("total_low_focus_duration")),
                                                      record::entryPath(where, QStringLiteral("total_low_focus_duration")));
    return entity;
}

UserActionSwitchCountEntity userActionSwitchCountFromRow(const QJsonObject &row, const QString &where)
{
    UserActionSwitchCountEntity entity;
    entity.count = record::intFrom(row.value(QStringLiteral("cnt")), record::entryPath(where, QStringLiteral("cnt")));
    const QString prev = record::entryPath(where, QStringLiteral("prev_action_id"));
    const QString next = record::entryPath(where, QStringLiteral("next_action_id"));
    entity.prevAction = userActionFromJson(record::objectFrom(row.value(QStringLiteral("prev_action_id")), prev), prev);
    entity.nextAction = userActionFromJson(record::objectFrom(row.value(QStringLiteral("next_action_id")), next), next);
    entity.totalLowFocusDuration = record::doubleFrom(row.value(QStringLiteral("total_low_focus_duration_seconds")),
                                                      record::entryPath(where, QStringLiteral("total_low_focus_duration_seconds")));
    return entity;
}

QList<UserActionSwitchCountEntity> userActionSwitchCountsFromJson(const QJsonArray &array, const QString &where)
{
    QList<UserActionSwitchCountEntity> list;
    list.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QString item = record::itemPath(where, index);
        list.append(userActionSwitchCountFromJson(record::objectFrom(array.at(index), item), item));
    }
    return list;
}

QList<TimeSavedDemoBucket> timeSavedDemoBucketsFromJson(const QJsonArray &array)
{
    QList<TimeSavedDemoBucket> buckets;
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QString item = record::itemPath(QStringLiteral("buckets"), index);
        const QJsonObject bucket = record::objectFrom(array.at(index), item);
        TimeSavedDemoBucket entry;
        entry.date = record::dateTimeFrom(bucket.value(QStringLiteral("date")), record::entryPath(item, QStringLiteral("date")));
        const QString list = record::entryPath(item, QStringLiteral("list"));
        entry.list = userActionSwitchCountsFromJson(record::arrayFrom(bucket.value(QStringLiteral("list")), list), list);
        buckets.append(std::move(entry));
    }
    return buckets;
}

QString userActionLogo(const UserActionEntity &action)
{
    const QString provider = action.oAuthType.value_or(QString());
    switch (action.type) {
    case UserActionType::task: return QStringLiteral("assets/logos/logo_todo.png");
    case UserActionType::calendar:
        if (provider == u"google")
            return QStringLiteral("assets/logos/logo_gcal.png");
        if (provider == u"microsoft")
            return QStringLiteral("assets/logos/logo_outlook.png");
        return {};
    case UserActionType::message:
        if (provider == u"slack")
            return QStringLiteral("assets/logos/logo_slack.png");
        if (provider == u"discord")
            return QStringLiteral("assets/logos/logo_discord.png");
        return {};
    case UserActionType::mail:
        if (provider == u"google")
            return QStringLiteral("assets/logos/logo_gmail.png");
        if (provider == u"microsoft")
            return QStringLiteral("assets/logos/logo_outlook.png");
        return {};
    }
    return {};
}

bool isUnattributableAction(const UserActionEntity &action)
{
    switch (action.type) {
    case UserActionType::task: return false;
    case UserActionType::calendar:
        return !action.oAuthType || *action.oAuthType == u"slack" || userActionLogo(action).isEmpty();
    case UserActionType::message:
    case UserActionType::mail: return !action.oAuthType || !action.identifier || userActionLogo(action).isEmpty();
    }
    return true;
}

QString userActionTransitionIcon(const UserActionEntity &action)
{
    switch (action.type) {
    case UserActionType::task: return QStringLiteral("assets/logos/icon_todo_transition.png");
    case UserActionType::calendar: return QStringLiteral("assets/logos/icon_gcal_transition.png");
    case UserActionType::message: return QStringLiteral("assets/logos/icon_slack_transition.png");
    case UserActionType::mail:
        return action.oAuthType == QStringLiteral("google") ? QStringLiteral("assets/logos/icon_gmail_transition.png")
                                                            : QStringLiteral("assets/logos/icon_outlook_transition.png");
    }
    return {};
}

} // namespace quorin
