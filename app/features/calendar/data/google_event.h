#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorin {

// A Google Calendar v3 EventDateTime: an all-day `date`, or a `dateTime` instant, and
// the zone name beside it.
struct GoogleEventDateTime {
    std::optional<QDate> date;
    std::optional<QDateTime> dateTime;
    std::optional<QString> timeZone;
};

// A Google Calendar v3 Event resource, held as its JSON object so that every field the
// system does not read survives a round trip. The fields the system reads are checked
// when the event is read and have typed accessors.
class GoogleEvent {
public:
    GoogleEvent() = default;

    // Throws TypeError for a field the system reads that has the wrong JSON type, and
    // FormatError for a "date" or "dateTime" that is not one.
    static GoogleEvent fromJson(const QJsonObject &json);
    // The resource as received, with "date" written yyyy-MM-dd and "dateTime" as the
    // UTC instant with milliseconds and "Z".
    QJsonObject toJson() const;
    // The object as held, without the normalisation of toJson.
    const QJsonObject &json() const { return m_json; }

    std::optional<QString> text(const QString &key) const;
    std::optional<bool> flag(const QString &key) const;
    bool has(const QString &key) const { return m_json.contains(key); }
    QJsonValue value(const QString &key) const { return m_json.value(key); }

    std::optional<QString> id() const;
    // The same id as held, without a copy; null when there is none.
    const QString *heldId() const;
    std::optional<QString> status() const { return text(QStringLiteral("status")); }
    std::optional<QString> summary() const { return text(QStringLiteral("summary")); }
    std::optional<QString> recurringEventId() const { return text(QStringLiteral("recurringEventId")); }
    std::optional<qint64> sequence() const;
    std::optional<GoogleEventDateTime> start() const;
    std::optional<GoogleEventDateTime> end() const;
    std::optional<GoogleEventDateTime> originalStartTime() const
    {
        return dateTimeOf(QStringLiteral("originalStartTime"));
    }
    std::optional<QStringList> recurrence() const;
    // There are attendees and every one has declined.
    bool everyAttendeeDeclined() const;
    QJsonArray array(const QString &key) const { return m_json.value(key).toArray(); }
    QJsonObject object(const QString &key) const { return m_json.value(key).toObject(); }

    // A copy with `key` set to `value`, or removed.
    GoogleEvent with(const QString &key, const QJsonValue &value) const;
    GoogleEvent without(const QString &key) const;

private:
    // The fields every list step reads, read once when the event is made: event lists of
    // many thousand events are merged, ordered and published at every change.
    struct Read;

    explicit GoogleEvent(QJsonObject json);
    std::optional<GoogleEventDateTime> dateTimeOf(const QString &key) const;

    QJsonObject m_json;
    std::shared_ptr<const Read> m_read;
};

// The JSON object of an EventDateTime; a date-time is written as a UTC instant.
QJsonObject googleEventDateTimeToJson(const GoogleEventDateTime &value);

// A copy of `event` in which every key of `replacements` replaces the old value. An empty
// text for "id", "iCalUID" or "recurringEventId" and an empty "recurrence" list remove the
// field, `removeConference` removes "conferenceData", and the birthday, focus-time and
// out-of-office properties are never carried into a copy.
GoogleEvent copyGoogleEvent(const GoogleEvent &event, const QJsonObject &replacements, bool removeConference = false);

} // namespace quorin
