#pragma once

// The records of the time-saved statistics: a counted switch between two actions, the
// counts of one ordered pair of actions, and what the screens derive from an action
// (its logo, whether it can be told apart from other contexts).

#include "app/core/record/enum_names.h"
#include "app/core/record/user_action_entity.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace quorin {

enum class TimeSavedShareType { x, linkedin, facebook, reddit, thread, share, download };

template <>
struct EnumNames<TimeSavedShareType> {
    static constexpr const char *typeName = "TimeSavedShareType";
    static constexpr std::array names{"x", "linkedin", "facebook", "reddit", "thread", "share", "download"};
};

struct UserActionSwitchEntity {
    QString id;
    QString userId;
    QDateTime createdAt;
    UserActionEntity prevAction;
    UserActionEntity nextAction;

    bool operator==(const UserActionSwitchEntity &) const = default;
    // "UserActionSwitchEntity(id: ..., userId: ..., createdAt: ..., prevAction: ..., nextAction: ...)"
    QString toString() const;
    // The two actions lie in different contexts.
    bool isContextChange() const;
};

// Every key written: "id", "user_id", "created_at", "prev_action", "next_action".
QJsonObject userActionSwitchToJson(const UserActionSwitchEntity &entity);

// The id of the switch between two recorded actions: the same on every device and on
// every retry, so storing it again merges into the one row.
QString userActionSwitchId(const UserActionEntity &previous, const UserActionEntity &next);

struct UserActionSwitchCountEntity {
    qint64 count = 0;
    UserActionEntity prevAction;
    UserActionEntity nextAction;
    // Seconds.
    double totalLowFocusDuration = 0;

    bool operator==(const UserActionSwitchCountEntity &) const = default;
    // The previous action's key, "_", the next action's key.
    QString id() const;
};

// "count", "prev_action", "next_action", "total_low_focus_duration".
QJsonObject userActionSwitchCountToJson(const UserActionSwitchCountEntity &entity);
UserActionSwitchCountEntity userActionSwitchCountFromJson(const QJsonObject &json, const QString &where);
// A row of the count procedure: "cnt", "prev_action_id" and "next_action_id" (whole action
// objects), "total_low_focus_duration_seconds".
UserActionSwitchCountEntity userActionSwitchCountFromRow(const QJsonObject &row, const QString &where);
QList<UserActionSwitchCountEntity> userActionSwitchCountsFromJson(const QJsonArray &array, const QString &where);

// The demo file of one period: its chart buckets in file order, a repeated date
// replacing the earlier list.
struct TimeSavedDemoBucket {
    QDateTime date;
    QList<UserActionSwitchCountEntity> list;
};
QList<TimeSavedDemoBucket> timeSavedDemoBucketsFromJson(const QJsonArray &array);

// "assets/logos/logo_gcal.png" and the like; empty for a provider the context has none of.
QString userActionLogo(const UserActionEntity &action);
// An action the statistics cannot attribute to one context (a calendar without a known
// provider, a mail or chat context without its name); dropped from every shown list.
bool isUnattributableAction(const UserActionEntity &action);
// The small icon of the transition animation and of the share card.
QString userActionTransitionIcon(const UserActionEntity &action);

} // namespace quorin
