#include "tests/peers/backend/task_backend.h"

#include "tests/peers/backend/backend_peer.h"

#include <QJsonArray>

namespace quorin::testpeer {

QStringList taskColumns()
{
    return {QStringLiteral("id"), QStringLiteral("owner_id"), QStringLiteral("title"), QStringLiteral("description"),
            QStringLiteral("created_at"), QStringLiteral("updated_at"), QStringLiteral("start_at"), QStringLiteral("end_at"),
            QStringLiteral("is_all_day"), QStringLiteral("rrule"), QStringLiteral("recurring_task_id"),
            QStringLiteral("linked_event"), QStringLiteral("linked_mails"), QStringLiteral("linked_messages"),
            QStringLiteral("status"), QStringLiteral("recurrence_end_at"), QStringLiteral("excluded_recurrence_date"),
            QStringLiteral("edited_recurrence_task_ids"), QStringLiteral("reminders"), QStringLiteral("background_color")};
}

TaskBackend::TaskBackend(BackendPeer &peer) : m_peer(peer)
{
    m_peer.addTable({QStringLiteral("tasks"), taskColumns(), QStringLiteral("id"), QStringLiteral("owner_id")});

    // Rows of the caller whose linked mail or message carries one of the keys (the message id).
    m_peer.addRpc(QStringLiteral("get_tasks_for_inboxes"), [this](const std::optional<QString> &userId, const QJsonObject &arguments) -> QJsonValue {
        if (!userId || arguments.value(QStringLiteral("uid")).toString() != *userId) {
            ++m_refused;
            throw PeerHttpError{403, {{QStringLiteral("code"), QStringLiteral("42501")},
                                      {QStringLiteral("message"), QStringLiteral("permission denied for function get_tasks_for_inboxes")}}};
        }
        const QJsonArray mailKeys = arguments.value(QStringLiteral("mail_keys")).toArray();
        const QJsonArray messageKeys = arguments.value(QStringLiteral("message_keys")).toArray();
        QJsonArray answer;
        for (const QJsonValue &row : m_peer.tableRows(QStringLiteral("tasks"))) {
            const QJsonObject task = row.toObject();
            if (task.value(QStringLiteral("owner_id")).toString() != *userId)
                continue;
            const auto collect = [&](const char *listKey, const QJsonArray &keys) {
                for (const QJsonValue &linked : task.value(QLatin1String(listKey)).toArray()) {
                    const QJsonValue key = linked.toObject().value(QStringLiteral("message_id"));
                    if (keys.contains(key))
                        answer.append(QJsonObject{{QStringLiteral("inbox_id"), key}, {QStringLiteral("task"), task}});
                }
            };
            collect("linked_mails", mailKeys);
            collect("linked_messages", messageKeys);
        }
        return answer;
    });

    m_peer.addFunction(QStringLiteral("sendtaskoreventchangenotificationforwidgets"), [this](const std::optional<QString> &userId, const QJsonValue &body) -> QJsonValue {
        const QJsonObject call = body.toObject();
        if (!userId || call.value(QStringLiteral("userId")).toString() != *userId) {
            ++m_refused;
            throw PeerHttpError{401, {{QStringLiteral("message"), QStringLiteral("a signed-in user may refresh only its own widgets")}}};
        }
        m_refreshes.append({*userId, call});
        return QJsonObject{{QStringLiteral("ok"), true}};
    });
}

} // namespace quorin::testpeer
