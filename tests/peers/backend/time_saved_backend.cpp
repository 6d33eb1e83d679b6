#include "tests/peers/backend/time_saved_backend.h"

#include "tests/peers/backend/backend_peer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>

namespace quorin::testpeer {

namespace {

// "2026-03-16T09:30:00" or with milliseconds; a zone designator is refused, as the
// procedure's parameters are local date-times.
std::optional<QDateTime> switchLocalTime(const QJsonValue &value)
{
    static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?$)"));
    const QString text = value.toString();
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

PeerHttpError switchInputRefusal(const QString &message)
{
    return PeerHttpError{400, {{QStringLiteral("code"), QStringLiteral("22007")}, {QStringLiteral("message"), message}}};
}

// The low-focus seconds of one switch: the gap between its actions, five minutes for a
// gap longer than 9.5 minutes.
double lowFocusSecondsOf(const QJsonObject &prev, const QJsonObject &next)
{
    const QDateTime from = QDateTime::fromString(prev.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(next.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
    if (!from.isValid() || !to.isValid())
        return 0;
    const qint64 gap = from.msecsTo(to);
    return gap > 570000 ? 300 : double(std::max<qint64>(0, gap / 1000));
}

} // namespace

TimeSavedBackend::TimeSavedBackend(BackendPeer &peer) : m_peer(peer)
{
    m_peer.addTable({QStringLiteral("user_action_switches"),
                     {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("created_at"), QStringLiteral("prev_action"),
                      QStringLiteral("next_action")},
                     QStringLiteral("id"), QStringLiteral("user_id")});
    m_peer.addTable({QStringLiteral("user_last_actions"), {QStringLiteral("user_id"), QStringLiteral("last_action")},
                     QStringLiteral("user_id"), QStringLiteral("user_id")});

    m_peer.addRpc(QStringLiteral("getactioncountfordaterange"), [this](const std::optional<QString> &userId,
                                                                      const QJsonObject &arguments) -> QJsonValue {
        ++m_calls;
        if (!userId || arguments.value(QStringLiteral("uid")).toString() != *userId) {
            ++m_refused;
            throw PeerHttpError{403, {{QStringLiteral("code"), QStringLiteral("42501")},
                                      {QStringLiteral("message"), QStringLiteral("permission denied for function getactioncountfordaterange")}}};
        }
        const std::optional<QDateTime> start = switchLocalTime(arguments.value(QStringLiteral("start_date")));
        const std::optional<QDateTime> end = switchLocalTime(arguments.value(QStringLiteral("end_date")));
        if (!start || !end) {
            ++m_refused;
            throw switchInputRefusal(QStringLiteral("invalid input syntax for type timestamp"));
        }
        struct Pair {
            QJsonObject prev;
            QJsonObject next;
            qint64 count = 0;
            double seconds = 0;
        };
        QMap<QString, Pair> pairs;
        QStringList order;
        for (const QJsonValue &value : m_peer.tableRows(QStringLiteral("user_action_switches"))) {
            const QJsonObject row = value.toObject();
            if (row.value(QStringLiteral("user_id")).toString() != *userId)
                continue;
            const QDateTime at = QDateTime::fromString(row.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
            if (!at.isValid() || at < *start || at >= *end)
                continue;
            const QJsonObject prev = row.value(QStringLiteral("prev_action")).toObject();
            const QJsonObject next = row.value(QStringLiteral("next_action")).toObject();
            // One row per distinct ordered pair of the stored actions' contexts.
            const QString key = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("t"), prev.value(QStringLiteral("type"))},
                                                                             {QStringLiteral("o"), prev.value(QStringLiteral("o_auth_type"))},
                                                                             {QStringLiteral("i"), prev.value(QStringLiteral("identifier"))}})
                                                      .toJson(QJsonDocument::Compact))
                + QLatin1Char('>')
                + QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("t"), next.value(QStringLiteral("type"))},
                                                              {QStringLiteral("o"), next.value(QStringLiteral("o_auth_type"))},
                                                              {QStringLiteral("i"), next.value(QStringLiteral("identifier"))}})
                                        .toJson(QJsonDocument::Compact));
            if (!pairs.contains(key)) {
                order << key;
                pairs.insert(key, Pair{prev, next});
            }
            Pair &pair = pairs[key];
            pair.count += 1;
            pair.seconds += lowFocusSecondsOf(prev, next);
        }
        QJsonArray answer;
        for (const QString &key : std::as_const(order)) {
            const Pair &pair = pairs[key];
            answer.append(QJsonObject{{QStringLiteral("cnt"), pair.count},
                                      {QStringLiteral("prev_action_id"), pair.prev},
                                      {QStringLiteral("next_action_id"), pair.next},
                                      {QStringLiteral("total_low_focus_duration_seconds"), pair.seconds}});
        }
        return answer;
    });
}

} // namespace quorin::testpeer
