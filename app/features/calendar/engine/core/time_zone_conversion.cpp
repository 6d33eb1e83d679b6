#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include "app/core/time/time_zones.h"

#include <QHash>

#include <cstdlib>
#include <map>
#include <string>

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

constexpr qint64 kMSecsPerDay = 86'400'000;
constexpr qint64 kJulianDayOfEpoch = 2'440'588;

// A wall-clock reading as milliseconds from 1970-01-01 00:00 on the same clock.
qint64 readingMSecs(QDate date, QTime time)
{
    return (date.toJulianDay() - kJulianDayOfEpoch) * kMSecsPerDay + time.msecsSinceStartOfDay();
}

QDate dateOfMSecs(qint64 msecs)
{
    const qint64 days = msecs >= 0 ? msecs / kMSecsPerDay : -((-msecs + kMSecsPerDay - 1) / kMSecsPerDay);
    return QDate::fromJulianDay(days + kJulianDayOfEpoch);
}

QTime timeOfMSecs(qint64 msecs)
{
    const qint64 inDay = ((msecs % kMSecsPerDay) + kMSecsPerDay) % kMSecsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(inDay));
}

// The UTC offsets of one zone, read from its transitions a UTC year at a time when first
// needed. Asking the zone (or the C library) per reading made conversions the main cost of
// building a view's items.
class OffsetTable {
public:
    OffsetTable() = default;
    explicit OffsetTable(QTimeZone zone)
        : m_zone(std::move(zone))
    {
    }

    bool isValid() const { return m_zone.isValid(); }

    // The offset in seconds in force at the instant.
    int offsetAtUtc(qint64 utcMSecs)
    {
        const Year &year = yearAt(utcMSecs);
        int offset = year.initialOffset;
        for (const Transition &transition : year.transitions) {
            if (transition.atUtc > utcMSecs)
                break;
            offset = transition.offset;
        }
        return offset;
    }

    // The one offset that a reading can have when no transition lies within a day of it;
    // none near a transition, where gaps and repeated readings need the full rules.
    std::optional<int> plainOffsetOfReading(qint64 reading)
    {
        const qint64 from = reading - kMSecsPerDay;
        const qint64 to = reading + kMSecsPerDay;
        if (hasTransitionIn(from, to))
            return std::nullopt;
        return offsetAtUtc(from);
    }

    // Whether a local day of this zone has a transition within a day either side.
    bool changesAround(QDate date)
    {
        const qint64 reading = readingMSecs(date, QTime(12, 0));
        return hasTransitionIn(reading - 3 * kMSecsPerDay, reading + 3 * kMSecsPerDay);
    }

private:
    struct Transition {
        qint64 atUtc;
        int offset;
    };
    struct Year {
        qint64 startUtc = 0;
        qint64 endUtc = 0;
        int initialOffset = 0;
        QList<Transition> transitions;
    };

    // The UTC year holding the instant; the last one asked for is checked first, since
    // a view's readings mostly fall into one year.
    const Year &yearAt(qint64 utcMSecs)
    {
        if (m_last && utcMSecs >= m_last->startUtc && utcMSecs < m_last->endUtc)
            return *m_last;
        const int y = dateOfMSecs(utcMSecs).year();
        auto found = m_years.find(y);
        if (found == m_years.end()) {
            Year year;
            const QDateTime from(QDate(y, 1, 1), QTime(0, 0), Qt::UTC);
            const QDateTime to(QDate(y + 1, 1, 1), QTime(0, 0), Qt::UTC);
            year.startUtc = from.toMSecsSinceEpoch();
            year.endUtc = to.toMSecsSinceEpoch();
            year.initialOffset = m_zone.offsetFromUtc(from);
            for (const QTimeZone::OffsetData &data : m_zone.transitions(from, to)) {
                const qint64 at = data.atUtc.toMSecsSinceEpoch();
                if (at < year.endUtc)
                    year.transitions.append({at, data.offsetFromUtc});
            }
            found = m_years.emplace(y, std::move(year)).first;
        }
        m_last = &found->second;
        return *m_last;
    }

    // A transition at an instant in (from, to].
    bool hasTransitionIn(qint64 from, qint64 to)
    {
        for (const Year *year = &yearAt(from);; year = &yearAt(year->endUtc)) {
            for (const Transition &transition : year->transitions) {
                if (transition.atUtc > from && transition.atUtc <= to)
                    return true;
            }
            if (to < year->endUtc)
                return false;
        }
    }

    QTimeZone m_zone;
    std::map<int, Year> m_years;
    const Year *m_last = nullptr;
};

// What this thread knows of the local zone. It follows a change of TZ (tests switch it).
struct LocalZone {
    std::string setting;
    bool hasSetting = false;
    OffsetTable offsets;
    // Local date-times by wall-clock reading: making one asks the C library, and a view
    // asks for the same readings each time it is laid out again.
    QHash<qint64, QDateTime> readings;
};

thread_local int passesRunning = 0;

LocalZone &localZone()
{
    thread_local LocalZone zone;
    thread_local bool ready = false;
    if (ready && passesRunning > 0)
        return zone;
    const char *setting = std::getenv("TZ");
    if (!ready || zone.hasSetting != (setting != nullptr) || (setting && zone.setting != setting)) {
        ready = true;
        zone.hasSetting = setting != nullptr;
        zone.setting = setting ? setting : "";
        zone.offsets = OffsetTable(QTimeZone::systemTimeZone());
        zone.readings.clear();
        // The table stands in for the C library only where both read the same rules.
        for (const qint64 probe : {946'684'800'000LL, 963'000'000'000LL, 1'736'000'000'000LL, 1'752'000'000'000LL}) {
            if (zone.offsets.isValid() &&
                zone.offsets.offsetAtUtc(probe) != QDateTime::fromMSecsSinceEpoch(probe).offsetFromUtc())
                zone.offsets = OffsetTable();
        }
    }
    return zone;
}

constexpr qsizetype kMaxRememberedReadings = 100'000;

// The instant of a local date-time, from the table away from transitions.
qint64 instantOfLocal(const QDateTime &t)
{
    LocalZone &local = localZone();
    if (local.offsets.isValid() && t.timeSpec() == Qt::LocalTime) {
        const qint64 reading = readingMSecs(t.date(), t.time());
        if (const std::optional<int> offset = local.offsets.plainOffsetOfReading(reading))
            return reading - qint64(*offset) * 1000;
    }
    return t.toMSecsSinceEpoch();
}

OffsetTable &offsetTableOf(const QString &id)
{
    // A view asks for one zone over and over: its table is checked first.
    thread_local std::map<QString, OffsetTable> tables;
    thread_local QString lastId;
    thread_local OffsetTable *last = nullptr;
    if (last && id == lastId)
        return *last;
    auto found = tables.find(id);
    if (found == tables.end())
        found = tables.emplace(id, OffsetTable(windowsZoneToIana(id))).first;
    lastId = id;
    last = &found->second;
    return *last;
}

} // namespace

namespace {

// A local date-time with this reading (valid date and reading), as localWallClock gives it.
QDateTime resolveLocalReading(QDate date, const QTime &reading, OffsetTable &offsets)
{
    if (!offsets.changesAround(date))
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

} // namespace

QDateTime localWallClock(QDate date, QTime time)
{
    const QTime reading(time.hour(), time.minute(), time.second());
    if (!date.isValid() || !reading.isValid())
        return QDateTime(date, reading);
    LocalZone &local = localZone();
    if (!local.offsets.isValid())
        return QDateTime(date, reading);
    // Every answer is remembered: even on a day with a change of offset it is made from
    // the reading alone.
    const qint64 key = readingMSecs(date, reading);
    auto found = local.readings.constFind(key);
    if (found != local.readings.constEnd())
        return *found;
    if (local.readings.size() >= kMaxRememberedReadings)
        local.readings.clear();
    return *local.readings.insert(key, resolveLocalReading(date, reading, local.offsets));
}

bool localOffsetSteadyAround(QDate date)
{
    LocalZone &local = localZone();
    return local.offsets.isValid() && date.isValid() && !local.offsets.changesAround(date);
}

LocalZonePass::LocalZonePass()
{
    localZone();
    ++passesRunning;
}

LocalZonePass::~LocalZonePass() { --passesRunning; }

void ensureEngineTimeZones(const std::optional<QString> &viewZone)
{
    // The zone asset "assets/latest_all.tzf" that the component loads at start is served
    // by the system's IANA database (tzdata): checking that it answers is the load. The
    // tables read here are what the first conversions would otherwise read.
    loadTimeZoneDatabase();
    localZone();
    if (!isEmpty(viewZone) && *viewZone != kDateline && isKnownViewZone(viewZone))
        (void)offsetTableOf(*viewZone);
}

bool isKnownViewZone(const std::optional<QString> &viewZone)
{
    if (isEmpty(viewZone) || *viewZone == kDateline)
        return true;
    try {
        return windowsZoneToIana(*viewZone).isValid();
    } catch (const TimeZoneError &) {
        return false;
    }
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
        qint64 instant = 0;
        if (*source == kDateline) {
            instant = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(12 * 3600).toMSecsSinceEpoch();
        } else {
            OffsetTable &zone = offsetTableOf(*source);
            const qint64 reading = readingMSecs(t.date(), t.time());
            if (const std::optional<int> offset = t.isValid() ? zone.plainOffsetOfReading(reading) : std::nullopt) {
                instant = reading - qint64(*offset) * 1000;
            } else {
                const QTimeZone iana = windowsZoneToIana(*source);
                QDateTime inZone(t.date(), t.time(), iana);
                if (!inZone.isValid()) {
                    const int offsetBefore =
                        iana.offsetFromUtc(QDateTime(t.date().addDays(-1), QTime(12, 0), iana));
                    inZone = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(-offsetBefore);
                }
                if (!inZone.isValid())
                    return localWallClock(QDate(), QTime());
                instant = inZone.toMSecsSinceEpoch();
            }
        }
        LocalZone &local = localZone();
        const qint64 reading = local.offsets.isValid()
                                   ? instant + qint64(local.offsets.offsetAtUtc(instant)) * 1000
                                   : readingMSecs(QDateTime::fromMSecsSinceEpoch(instant).date(),
                                                  QDateTime::fromMSecsSinceEpoch(instant).time());
        result = localWallClock(dateOfMSecs(reading), timeOfMSecs(reading));
    }
    if (isEmpty(target))
        return localWallClock(result.date(), result.time());
    if (!result.isValid())
        return localWallClock(QDate(), QTime());
    if (*target == kDateline) {
        const QDateTime reading = result.toUTC().addSecs(-12 * 3600);
        return localWallClock(reading.date(), reading.time());
    }
    const qint64 instant = instantOfLocal(result);
    const qint64 reading = instant + qint64(offsetTableOf(*target).offsetAtUtc(instant)) * 1000;
    return localWallClock(dateOfMSecs(reading), timeOfMSecs(reading));
}

} // namespace quorin::calendar_engine
