// Conversions between the machine's zone (Europe/Berlin here) and a view's zone are read
// from cached offset tables; these tests hold them to Qt's own conversion every quarter
// of an hour across changes of offset in both zones.
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;

namespace {

struct Zone {
    const char *id;   // as the engine is given it
    const char *iana; // the zone Qt converts with
};

const Zone kZones[] = {
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Eastern Standard Time", "America/New_York"},
    {"Australia/Lord_Howe", "Australia/Lord_Howe"}, // a half-hour change
    {"Pacific/Auckland", "Pacific/Auckland"},       // summer time over New Year
    {"Europe/London", "Europe/London"},
    {"Europe/Berlin", "Europe/Berlin"},
};

QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

// Instants around which the sweeps run: Berlin's gap and repeated hour, each zone's own
// changes of 2024, two New Years, and years past the zone files' explicit entries.
QList<qint64> sweepCentres(const QTimeZone &zone)
{
    QList<qint64> centres;
    for (const char *t : {"2024-03-31T01:00:00Z", "2024-10-27T01:00:00Z", "2024-12-31T23:00:00Z",
                          "2025-01-01T00:00:00Z", "2041-03-31T01:00:00Z", "2041-10-27T01:00:00Z"})
        centres << utc(t).toMSecsSinceEpoch();
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QTimeZone::OffsetData &change : zone.transitions(from, from.addYears(1)))
        centres << change.atUtc.toMSecsSinceEpoch();
    return centres;
}

constexpr qint64 kStep = 15 * 60'000;
constexpr qint64 kReach = 30 * 3'600'000;

QTime wholeSeconds(QTime t) { return QTime(t.hour(), t.minute(), t.second()); }

TEST(EngineTimeZones, LocalTimesReadInAViewZoneAgreeWithQt)
{
    for (const Zone &zone : kZones) {
        const QTimeZone iana(zone.iana);
        ASSERT_TRUE(iana.isValid()) << zone.iana;
        for (const qint64 centre : sweepCentres(iana)) {
            for (qint64 u = centre - kReach; u <= centre + kReach; u += kStep) {
                // Stepping by instants meets both readings of a repeated local hour.
                const QDateTime t = QDateTime::fromMSecsSinceEpoch(u + (u / kStep % 3) * 7'250, Qt::LocalTime);
                const QDateTime inZone = t.toTimeZone(iana);
                // The reading as a local date-time (one in Berlin's gap moves on by the gap).
                const QDateTime expected = localWallClock(inZone.date(), inZone.time());
                const QDateTime got = convertTimeZone(t, std::nullopt, QString::fromLatin1(zone.id));
                ASSERT_EQ(got.timeSpec(), Qt::LocalTime);
                ASSERT_EQ(got.date(), expected.date()) << zone.id << " " << t.toString(Qt::ISODateWithMs).toStdString();
                ASSERT_EQ(got.time(), expected.time())
                    << zone.id << " " << t.toString(Qt::ISODateWithMs).toStdString();
                ASSERT_EQ(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << zone.id;
            }
        }
    }
}

TEST(EngineTimeZones, ViewZoneReadingsReadLocallyAgreeWithQt)
{
    for (const Zone &zone : kZones) {
        const QTimeZone iana(zone.iana);
        for (const qint64 centre : sweepCentres(iana)) {
            const qint64 centreReading = centre + qint64(iana.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(centre, Qt::UTC))) * 1000;
            for (qint64 r = centreReading - kReach; r <= centreReading + kReach; r += kStep) {
                // A reading of the view's zone, carried as a local date-time (as items are).
                const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch(r + (r / kStep % 3) * 7'000, Qt::UTC);
                const QDateTime t(asUtc.date(), asUtc.time());
                // Qt's reading of the same wall clock in the zone; one in the zone's gap is
                // taken with the offset before it.
                QDateTime inZone(t.date(), t.time(), iana);
                if (!inZone.isValid()) {
                    const int before = iana.offsetFromUtc(QDateTime(t.date().addDays(-1), QTime(12, 0), iana));
                    inZone = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(-before);
                }
                const QDateTime expected = inZone.toLocalTime();
                ASSERT_EQ(expected.timeSpec(), Qt::LocalTime);
                const QDateTime got = convertTimeZone(t, QString::fromLatin1(zone.id), std::nullopt);
                ASSERT_EQ(got.date(), expected.date()) << zone.id << " " << t.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(got.time(), wholeSeconds(expected.time()))
                    << zone.id << " " << t.toString(Qt::ISODate).toStdString();
            }
        }
    }
}

TEST(EngineTimeZones, RememberedLocalReadingsAreTheMomentsAFreshReadingGives)
{
    // Asked twice, away from a change and inside Berlin's gap and repeated hour.
    struct Case {
        QDate date;
        QTime time;
        const char *utc;
    };
    const Case cases[] = {
        {QDate(2024, 6, 1), QTime(9, 30), "2024-06-01T07:30:00Z"},
        {QDate(2024, 1, 15), QTime(23, 59, 59), "2024-01-15T22:59:59Z"},
        {QDate(2024, 3, 31), QTime(2, 30), "2024-03-31T01:30:00Z"},
        {QDate(2024, 10, 27), QTime(2, 30), "2024-10-27T00:30:00Z"},
    };
    for (const Case &c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            const QDateTime t = localWallClock(c.date, c.time.addMSecs(pass * 400));
            EXPECT_EQ(t.toUTC(), utc(c.utc)) << c.utc << " pass " << pass;
            EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
        }
    }
}

} // namespace

namespace {

// The readings-based shortcuts of the expansion give what the instants give, every
// quarter of an hour around Berlin's gap and repeated hour, for spans from a minute to
// weeks, both ways.
TEST(EngineWallClock, ReadingShortcutsAgreeWithInstantsAcrossTheClockChanges)
{
    const qint64 spans[] = {0, 60'000, 45 * 60'000, 3'600'000, 5'400'000, 23 * 3'600'000LL, 86'400'000,
                            90'000'000, 26 * 3'600'000LL, 7 * 86'400'000LL, 40 * 86'400'000LL};
    int checked = 0;
    for (const char *centre : {"2024-03-31T02:00:00", "2024-10-27T02:30:00", "2024-06-15T12:00:00"}) {
        const QDateTime middle = QDateTime::fromString(QString::fromLatin1(centre), Qt::ISODate);
        const QDate day = middle.date();
        for (int quarter = -120; quarter <= 120; ++quarter) {
            const int minutes = 12 * 60 + quarter * 15;
            const QDate date = day.addDays(minutes < 0 ? -1 : minutes >= 24 * 60 ? 1 : 0);
            const int inDay = ((minutes % 1440) + 1440) % 1440;
            const QDateTime a = localWallClock(date, QTime(inDay / 60, inDay % 60));
            for (qint64 span : spans) {
                for (int sign : {1, -1}) {
                    const std::chrono::milliseconds d(sign * span);
                    const QDateTime viaInstants = [&] {
                        const QDateTime r = a.addMSecs(d.count());
                        const int shift = a.offsetFromUtc() - r.offsetFromUtc();
                        return shift == 0 ? r : r.addSecs(shift);
                    }();
                    const QDateTime b = addWallClockDuration(a, d);
                    ASSERT_EQ(b, viaInstants) << qPrintable(a.toString(Qt::ISODate)) << " + " << d.count();
                    ASSERT_EQ(wallClockDifference(a, b), quorin::dstAwareDifference(a, b))
                        << qPrintable(a.toString(Qt::ISODate)) << " to " << qPrintable(b.toString(Qt::ISODate));
                    const QDateTime c = a.addMSecs(d.count());
                    ASSERT_EQ(wallClockBefore(a, c), a < c) << qPrintable(a.toString(Qt::ISODate)) << " " << d.count();
                    ASSERT_EQ(wallClockBefore(c, a), c < a) << qPrintable(a.toString(Qt::ISODate)) << " " << d.count();
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10'000);
}

} // namespace
