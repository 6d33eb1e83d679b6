#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include "app/core/time/time_zones.h"

#include <QHash>

#include <utility>

namespace quorin::calendar_engine {

namespace {

const QString kDateline = QStringLiteral("Dateline Standard Time");

struct ZoneRow {
    const char *windowsId;
    const char *ianaName;
};

// Windows ids as the providers send them, mapped to IANA names.
constexpr ZoneRow kWindowsZones[] = {
        {"AUS Central Standard Time", "Australia/Darwin"},
        {"AUS Eastern Standard Time", "Australia/Sydney"},
        {"Afghanistan Standard Time", "Asia/Kabul"},
        {"Alaskan Standard Time", "America/Anchorage"},
        {"Arab Standard Time", "Asia/Riyadh"},
        {"Arabian Standard Time", "Indian/Reunion"},
        {"Arabic Standard Time", "Asia/Baghdad"},
        {"Argentina Standard Time", "America/Argentina/Buenos_Aires"},
        {"Atlantic Standard Time", "America/Halifax"},
        {"Azerbaijan Standard Time", "Asia/Baku"},
        {"Azores Standard Time", "Atlantic/Azores"},
        {"Bahia Standard Time", "America/Bahia"},
        {"Bangladesh Standard Time", "Asia/Dhaka"},
        {"Belarus Standard Time", "Europe/Minsk"},
        {"Canada Central Standard Time", "America/Regina"},
        {"Cape Verde Standard Time", "Atlantic/Cape_Verde"},
        {"Caucasus Standard Time", "Asia/Yerevan"},
        {"Cen. Australia Standard Time", "Australia/Adelaide"},
        {"Central America Standard Time", "America/Guatemala"},
        {"Central Asia Standard Time", "Asia/Almaty"},
        {"Central Brazilian Standard Time", "America/Cuiaba"},
        {"Central Europe Standard Time", "Europe/Budapest"},
        {"Central European Standard Time", "Europe/Warsaw"},
        {"Central Pacific Standard Time", "Pacific/Guadalcanal"},
        {"Central Standard Time", "America/Chicago"},
        {"China Standard Time", "Asia/Shanghai"},
        {"Dateline Standard Time", "Etc/GMT+12"},
        {"E. Africa Standard Time", "Africa/Nairobi"},
        {"E. Australia Standard Time", "Australia/Brisbane"},
        {"E. South America Standard Time", "America/Sao_Paulo"},
        {"Eastern Standard Time", "America/New_York"},
        {"Egypt Standard Time", "Africa/Cairo"},
        {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
        {"FLE Standard Time", "Europe/Kiev"},
        {"Fiji Standard Time", "Pacific/Fiji"},
        {"GMT Standard Time", "Europe/London"},
        {"GTB Standard Time", "Europe/Bucharest"},
        {"Georgian Standard Time", "Asia/Tbilisi"},
        {"Greenland Standard Time", "America/Godthab"},
        {"Greenwich Standard Time", "Atlantic/Reykjavik"},
        {"Hawaiian Standard Time", "Pacific/Honolulu"},
        {"India Standard Time", "Asia/Kolkata"},
        {"Iran Standard Time", "Asia/Tehran"},
        {"Israel Standard Time", "Asia/Jerusalem"},
        {"Jordan Standard Time", "Asia/Amman"},
        {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
        {"Korea Standard Time", "Asia/Seoul"},
        {"Libya Standard Time", "Africa/Tripoli"},
        {"Line Islands Standard Time", "Pacific/Kiritimati"},
        {"Magadan Standard Time", "Asia/Magadan"},
        {"Mauritius Standard Time", "Indian/Mauritius"},
        {"Middle East Standard Time", "Asia/Beirut"},
        {"Montevideo Standard Time", "America/Montevideo"},
        {"Morocco Standard Time", "Africa/Casablanca"},
        {"Mountain Standard Time", "America/Denver"},
        {"Mountain Standard Time (Mexico)", "America/Chihuahua"},
        {"Myanmar Standard Time", "Asia/Rangoon"},
        {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
        {"Namibia Standard Time", "Africa/Windhoek"},
        {"Nepal Standard Time", "Asia/Kathmandu"},
        {"New Zealand Standard Time", "Pacific/Auckland"},
        {"Newfoundland Standard Time", "America/St_Johns"},
        {"North Asia East Standard Time", "Asia/Irkutsk"},
        {"North Asia Standard Time", "Asia/Krasnoyarsk"},
        {"Pacific SA Standard Time", "America/Santiago"},
        {"Pacific Standard Time", "America/Los_Angeles"},
        {"Pacific Standard Time (Mexico)", "America/Santa_Isabel"},
        {"Pakistan Standard Time", "Asia/Karachi"},
        {"Paraguay Standard Time", "America/Asuncion"},
        {"Romance Standard Time", "Europe/Paris"},
        {"Russia Time Zone 10", "Asia/Srednekolymsk"},
        {"Russia Time Zone 11", "Asia/Kamchatka"},
        {"Russia Time Zone 3", "Europe/Samara"},
        {"Russian Standard Time", "Europe/Moscow"},
        {"SA Eastern Standard Time", "America/Cayenne"},
        {"SA Pacific Standard Time", "America/Bogota"},
        {"SA Western Standard Time", "America/La_Paz"},
        {"SE Asia Standard Time", "Asia/Bangkok"},
        {"Samoa Standard Time", "Pacific/Apia"},
        {"Singapore Standard Time", "Asia/Singapore"},
        {"South Africa Standard Time", "Africa/Johannesburg"},
        {"Sri Lanka Standard Time", "Asia/Colombo"},
        {"Syria Standard Time", "Asia/Damascus"},
        {"Taipei Standard Time", "Asia/Taipei"},
        {"Tasmania Standard Time", "Australia/Hobart"},
        {"Tokyo Standard Time", "Asia/Tokyo"},
        {"Tonga Standard Time", "Pacific/Tongatapu"},
        {"Turkey Standard Time", "Europe/Istanbul"},
        {"US Eastern Standard Time", "America/Indiana/Indianapolis"},
        {"US Mountain Standard Time", "America/Phoenix"},
        {"UTC", "America/Danmarkshavn"},
        {"UTC+12", "Pacific/Tarawa"},
        {"UTC-02", "America/Noronha"},
        {"UTC-11", "Pacific/Midway"},
        {"Ulaanbaatar Standard Time", "Asia/Ulaanbaatar"},
        {"Venezuela Standard Time", "America/Caracas"},
        {"Vladivostok Standard Time", "Asia/Vladivostok"},
        {"W. Australia Standard Time", "Australia/Perth"},
        {"W. Central Africa Standard Time", "Africa/Lagos"},
        {"W. Europe Standard Time", "Europe/Berlin"},
        {"West Asia Standard Time", "Asia/Tashkent"},
        {"West Pacific Standard Time", "Pacific/Port_Moresby"},
        {"Yakutsk Standard Time", "Asia/Yakutsk"},
};

bool isEmpty(const std::optional<QString> &id) { return !id || id->isEmpty(); }

} // namespace

namespace {

// Whether the local offset changes between the day before and the day after `date`.
// Answered from the local zone's transitions, gathered once per year: asking the C
// library for three local readings per date made this the expansion's main cost.
bool offsetChangesAround(QDate date)
{
    struct YearTransitions {
        QList<QDate> dates;
    };
    thread_local QHash<int, YearTransitions> cache;
    // The cache follows a change of TZ (tests switch it); the zone is only looked up then.
    thread_local QByteArray zoneSetting;
    thread_local QTimeZone local;
    const QByteArray setting = qgetenv("TZ");
    if (setting != zoneSetting || !local.isValid()) {
        zoneSetting = setting;
        local = QTimeZone::systemTimeZone();
        cache.clear();
    }
    YearTransitions &year = cache[date.year()];
    if (year.dates.isEmpty()) {
        year.dates.clear();
        const QDateTime from(QDate(date.year() - 1, 12, 30), QTime(0, 0), Qt::UTC);
        const QDateTime to(QDate(date.year() + 1, 1, 2), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData &transition : local.transitions(from, to))
            year.dates.append(transition.atUtc.toTimeZone(local).date());
        if (year.dates.isEmpty())
            year.dates.append(QDate()); // marks the year as looked at
    }
    for (const QDate &transition : year.dates) {
        if (transition.isValid() && qAbs(transition.daysTo(date)) <= 1)
            return true;
    }
    return false;
}

} // namespace

QDateTime localWallClock(QDate date, QTime time)
{
    const QTime reading(time.hour(), time.minute(), time.second());
    if (!offsetChangesAround(date))
        return QDateTime(date, reading);
    const int offsetBefore = QDateTime(date.addDays(-1), QTime(12, 0)).offsetFromUtc();
    const int offsetAfter = QDateTime(date.addDays(1), QTime(12, 0)).offsetFromUtc();
    if (offsetBefore == offsetAfter)
        return QDateTime(date, reading);
    // A day with a change of offset: resolve through UTC, since the C library's answer
    // for a reading that occurs twice depends on its previous call. A repeated reading
    // takes its first occurrence; one in a gap is read with the offset before the change,
    // which moves it forward by the gap's length.
    const QDateTime asUtc(date, reading, Qt::UTC);
    for (int offset : {offsetBefore, offsetAfter}) {
        const QDateTime local = asUtc.addSecs(-offset).toLocalTime();
        if (local.date() == date && local.time() == reading)
            return local;
    }
    return asUtc.addSecs(-offsetBefore).toLocalTime();
}

void ensureEngineTimeZones()
{
    // The zone asset "assets/latest_all.tzf" that the component loads at start is served
    // by the system's IANA database (tzdata): checking that it answers is the load.
    loadTimeZoneDatabase();
}

namespace {

QTimeZone resolveZone(const QString &id)
{
    for (const ZoneRow &row : kWindowsZones) {
        if (id == QLatin1String(row.windowsId))
            return timeZoneLocation(QString::fromLatin1(row.ianaName));
    }
    return timeZoneLocation(id);
}

} // namespace

QTimeZone windowsZoneToIana(const QString &id)
{
    // Every item of a view asks for the same zone: keep the last answer.
    thread_local QString lastId;
    thread_local QTimeZone lastZone;
    if (lastZone.isValid() && id == lastId)
        return lastZone;
    lastZone = resolveZone(id);
    lastId = id;
    return lastZone;
}


QDateTime convertTimeZone(const QDateTime &t, const std::optional<QString> &source,
                          const std::optional<QString> &target)
{
    if ((isEmpty(source) && isEmpty(target)) || source == target)
        return t;
    QDateTime result = t;
    if (!isEmpty(source)) {
        // The reading is resolved at its own instant, so a winter reading converts with the
        // winter offset even while the machine is on summer time.
        QDateTime instant;
        if (*source == kDateline) {
            instant = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(12 * 3600);
        } else {
            const QTimeZone zone = windowsZoneToIana(*source);
            instant = QDateTime(t.date(), t.time(), zone);
            if (!instant.isValid()) {
                const int offsetBefore = zone.offsetFromUtc(QDateTime(t.date().addDays(-1), QTime(12, 0), zone));
                instant = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(-offsetBefore);
            }
        }
        const QDateTime local = instant.toLocalTime();
        result = localWallClock(local.date(), local.time());
    }
    if (isEmpty(target))
        return localWallClock(result.date(), result.time());
    if (*target == kDateline) {
        const QDateTime reading = result.toUTC().addSecs(-12 * 3600);
        return localWallClock(reading.date(), reading.time());
    }
    const QDateTime reading = result.toTimeZone(windowsZoneToIana(*target));
    return localWallClock(reading.date(), reading.time());
}

} // namespace quorin::calendar_engine
