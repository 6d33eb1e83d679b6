// The peer's events watch channels.
#include "tests/peers/google_calendar/google_calendar_peer.h"

#include <QRegularExpression>

namespace quorin::test {

// Returns nothing for a path that is neither watch nor stop, which lets answer() go on. Any other
// outcome, errors included, ends the request here.
std::optional<GoogleCalendarPeer::Answer> GoogleCalendarPeer::watchAnswer(const Request &request)
{
    const QStringList &s = request.segments;
    // A path of four segments normally names an event, so "watch" in that place is claimed here
    // before answerEvents could take it for an event id.
    const bool watch = s.size() == 4 && s.at(0) == QLatin1String("calendars") && s.at(2) == QLatin1String("events")
        && s.at(3) == QLatin1String("watch");
    const bool stop = s == QStringList{QStringLiteral("channels"), QStringLiteral("stop")};
    if (!watch && !stop)
        return std::nullopt;
    if (request.method != QLatin1String("POST"))
        return error(405, QStringLiteral("Method Not Allowed"));
    const QJsonObject &body = request.body;
    const QString id = body.value("id").toString();
    if (watch) {
        // A failure set for the calendar must be checked here too, since answerEvents is not
        // reached for a watch.
        if (m_failures.contains(s.at(1)))
            return error(m_failures.value(s.at(1)), QStringLiteral("calendar refused"));
        if (id.isEmpty() || body.value("type").toString() != QLatin1String("web_hook")
            || body.value("address").toString().isEmpty())
            return error(400, QStringLiteral("invalid channel"));
        // Google's push notification guide: a channel id is at most 64 characters of
        // [A-Za-z0-9-_+/=]; the client packages do not encode it.
        static const QRegularExpression channelId(QStringLiteral("^[A-Za-z0-9\\-_\\+/=]{1,64}$"));
        if (!channelId.match(id).hasMatch())
            return error(400, QStringLiteral("Invalid channel id: at most 64 characters of [A-Za-z0-9-_+/=]"));
        // Channel ids must be unique across calendars, not just within one.
        for (const WatchChannel &open : m_channels) {
            if (open.id == id)
                return error(400, QStringLiteral("channelIdNotUnique"));
        }
        // The counter moves only when a channel opens and never goes back, so a channel reopened
        // after a stop gets a new resource id.
        WatchChannel channel{id, QStringLiteral("resource-%1").arg(++m_channelResources), s.at(1), body};
        m_channels.append(channel);
        QJsonObject answered{{"kind", "api#channel"},
                             {"id", id},
                             {"resourceId", channel.resourceId},
                             {"resourceUri", QStringLiteral("%1/calendar/v3/calendars/%2/events").arg(baseUrl().toString(), s.at(1))}};
        // The token and expiration are echoed as sent, and left out if the client gave none.
        if (body.contains("token"))
            answered.insert("token", body.value("token"));
        if (body.contains("expiration"))
            answered.insert("expiration", body.value("expiration"));
        return Answer{200, answered};
    }
    const QString resourceId = body.value("resourceId").toString();
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        // Both ids must match. The function returns right after the removal, so the shifted
        // indexes are not used; stopping the same channel again gives 404.
        if (m_channels.at(i).id == id && m_channels.at(i).resourceId == resourceId) {
            m_channels.removeAt(i);
            return Answer{204, {}};
        }
    }
    return error(404, QStringLiteral("Channel not found"));
}

} // namespace quorin::test
