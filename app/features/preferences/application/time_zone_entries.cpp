#include "app/features/preferences/application/time_zone_entries.h"

#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quorin::preferences {

namespace {

struct LoadedZone {
    QString name;
    QTimeZone zone;
    QString city;
    QString region;
};

const std::vector<LoadedZone> &loadedZones()
{
    static const std::vector<LoadedZone> zones = [] {
        std::vector<LoadedZone> all;
        const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
        all.reserve(std::size_t(ids.size()));
        for (const QByteArray &id : ids) {
            // Qt adds ids of fixed offsets ("UTC+05:30") that name no zone of the database.
            if (!isIanaZoneId(id))
                continue;
            LoadedZone entry;
            entry.name = QString::fromLatin1(id);
            entry.zone = QTimeZone(id);
            if (!entry.zone.isValid())
                continue;
            const qsizetype slash = entry.name.indexOf(u'/');
            if (slash < 0) {
                entry.city = entry.name;
            } else {
                entry.region = entry.name.left(slash);
                entry.city = entry.name.mid(entry.name.lastIndexOf(u'/') + 1).replace(u'_', u' ');
            }
            all.push_back(std::move(entry));
        }
        return all;
    }();
    return zones;
}

} // namespace

bool isIanaZoneId(const QByteArray &id)
{
    if (id.size() > 3 && id.startsWith("UTC") && (id.at(3) == '+' || id.at(3) == '-'))
        return false;
    return !id.isEmpty();
}

QString gmtOffsetLabel(int offsetMinutes)
{
    const int whole = std::abs(offsetMinutes);
    const int hours = whole / 60;
    const int minutes = whole % 60;
    QString label = QStringLiteral("GMT");
    label += offsetMinutes < 0 ? u'-' : u'+';
    label += QString::number(hours);
    label += u':';
    label += QStringLiteral("%1").arg(minutes, 2, 10, QChar(u'0'));
    return label;
}

void loadTimeZoneDatabase()
{
    loadedZones();
}

QList<TimeZoneEntry> buildTimeZoneEntries(const QDateTime &at)
{
    const std::vector<LoadedZone> &zones = loadedZones();
    QList<TimeZoneEntry> entries;
    entries.reserve(qsizetype(zones.size()));
    for (const LoadedZone &zone : zones) {
        TimeZoneEntry entry;
        entry.name = zone.name;
        entry.city = zone.city;
        entry.region = zone.region;
        entry.offsetMinutes = zone.name == u"UTC" ? 0 : zone.zone.offsetFromUtc(at) / 60;
        entry.offsetLabel = gmtOffsetLabel(entry.offsetMinutes);
        entry.searchText = (entry.city + u'\n' + entry.region + u'\n' + entry.offsetLabel + u'\n' + entry.name).toLower();
        entries.append(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const TimeZoneEntry &a, const TimeZoneEntry &b) {
        if (a.offsetMinutes != b.offsetMinutes)
            return a.offsetMinutes < b.offsetMinutes;
        const int byCity = QString::compare(a.city, b.city, Qt::CaseSensitive);
        if (byCity != 0)
            return byCity < 0;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return entries;
}

QList<const TimeZoneEntry *> filterTimeZoneEntries(const QList<TimeZoneEntry> &entries, const QString &search)
{
    QList<const TimeZoneEntry *> shown;
    shown.reserve(entries.size());
    const QString needle = search.toLower();
    for (const TimeZoneEntry &entry : entries) {
        // The texts are joined by line breaks, which a search text typed into one line
        // never holds, so a match never spans two of them.
        if (needle.isEmpty() || entry.searchText.contains(needle))
            shown.append(&entry);
    }
    return shown;
}

} // namespace quorin::preferences
