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

    // Rows of the caller whose linked mail ("host_mail:message_id") or linked message
    // ("team_id:channel_id:message_id") carries one of the keys, each answered under the
    // id of the inbox item it was made from. The procedure takes exactly its three
    // parameters: other names find no function, and keys that are not texts are refused.
    m_peer.addRpc(QStringLiteral("get_tasks_for_inboxes"), [this](const std::optional<QString> &userId, const QJsonObject &arguments) -> QJsonValue {
        QStringList names = arguments.keys();
        names.sort();
        if (names != QStringList{QStringLiteral("mail_keys"), QStringLiteral("message_keys"), QStringLiteral("uid")}) {
            ++m_refused;
            throw PeerHttpError{404, {{QStringLiteral("code"), QStringLiteral("PGRST202")},
                                      {QStringLiteral("message"), QString(QStringLiteral("Could not find the function public.get_tasks_for_inboxes(")
                                                                              + names.join(QLatin1Char(',')) + QStringLiteral(") in the schema cache"))}}};
        }
        const auto textList = [](const QJsonValue &value) -> std::optional<QStringList> {
            if (!value.isArray())
                return std::nullopt;
            QStringList texts;
            for (const QJsonValue &entry : value.toArray()) {
                if (!entry.isString())
                    return std::nullopt;
                texts.append(entry.toString());
            }
            return texts;
        };
        const std::optional<QStringList> mailKeys = textList(arguments.value(QStringLiteral("mail_keys")));
        const std::optional<QStringList> messageKeys = textList(arguments.value(QStringLiteral("message_keys")));
        if (!arguments.value(QStringLiteral("uid")).isString() || !mailKeys || !messageKeys) {
            ++m_refused;
            throw PeerHttpError{400, {{QStringLiteral("code"), QStringLiteral("22P02")},
                                      {QStringLiteral("message"), QStringLiteral("malformed array literal")}}};
        }
        if (!userId || arguments.value(QStringLiteral("uid")).toString() != *userId) {
            ++m_refused;
            throw PeerHttpError{403, {{QStringLiteral("code"), QStringLiteral("42501")},
                                      {QStringLiteral("message"), QStringLiteral("permission denied for function get_tasks_for_inboxes")}}};
        }
        const auto text = [](const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)).toString(); };
        QJsonArray answer;
        for (const QJsonValue &row : m_peer.tableRows(QStringLiteral("tasks"))) {
            const QJsonObject task = row.toObject();
            if (task.value(QStringLiteral("owner_id")).toString() != *userId)
                continue;
            for (const QJsonValue &linked : task.value(QStringLiteral("linked_mails")).toArray()) {
                const QJsonObject mail = linked.toObject();
                if (mailKeys->contains(text(mail, "host_mail") + QLatin1Char(':') + text(mail, "message_id")))
                    answer.append(QJsonObject{{QStringLiteral("inbox_id"), QString(QStringLiteral("mail_") + text(mail, "type") + QLatin1Char('_')
                                                                                     + text(mail, "host_mail") + QLatin1Char('_') + text(mail, "message_id"))},
                                              {QStringLiteral("task"), task}});
            }
            for (const QJsonValue &linked : task.value(QStringLiteral("linked_messages")).toArray()) {
                const QJsonObject message = linked.toObject();
                const QString ids = text(message, "team_id") + QLatin1Char(':') + text(message, "channel_id") + QLatin1Char(':')
                    + text(message, "message_id");
                if (messageKeys->contains(ids))
                    answer.append(QJsonObject{{QStringLiteral("inbox_id"), QString(QStringLiteral("message_slack_") + text(message, "team_id")
                                                                                     + QLatin1Char('_') + text(message, "channel_id") + QLatin1Char('_')
                                                                                     + text(message, "message_id"))},
                                              {QStringLiteral("task"), task}});
            }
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
