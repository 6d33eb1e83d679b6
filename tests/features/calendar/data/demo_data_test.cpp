// The demo calendars and events that a signed-out user sees first: every file reads
// through the records, and the week they show has what the samples promise.

#include "app/core/flags/app_flags.h"
#include "app/core/time/sample_dates.h"
#include "app/features/calendar/data/demo_accounts.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/event_recurrence.h"
#include "tests/features/calendar/data/pinned_zone.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Loads the demo JSON from the assets folder and checks how many calendars and events it gives,
// that they survive being written and read again, the times they show and the changes in their
// series. demoCalendars turns a provider's calendars.json into entities; demoEvents uses their ids
// to find the event files and hands each item, wrapped in a record, to eventFromJson. The tests
// work on two shared settings, the signed-in flag and the sample day, which decide whether event
// times are moved. Both have to be set before the time accessors are called.
const QString kRoot = quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets/mock/calendar");

// The calendars as the demo loaders build them from the two files.
QList<CalendarEntity> demoCalendars(const QString &provider)
{
    // toArray gives an empty list when the JSON is not an array, so such a file shows up as a
    // wrong calendar count in the first test.
    const QJsonArray items = calendar_test::readJson(kRoot + QLatin1Char('/') + provider + QStringLiteral("/calendars.json")).toArray();
    const QStringList outlookColors = {QStringLiteral("#009688"), QStringLiteral("#ff9800"), QStringLiteral("#f44336")};
    QList<CalendarEntity> calendars;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        CalendarEntity calendar;
        calendar.id = item.value("id").toString();
        calendar.modifiable = calendar.shareable = calendar.removable = true;
        if (provider == QLatin1String("google")) {
            calendar.name = item.value("summary").toString();
            calendar.backgroundColor = item.value("backgroundColor").toString();
            calendar.foregroundColor = item.value("foregroundColor").toString();
            calendar.owned = item.value("accessRole").toString() == QLatin1String("owner");
            calendar.email = QLatin1String(kDemoGoogleCalendarAccount);
            calendar.type = CalendarEntityType::google;
        } else {
            calendar.name = item.value("name").toString();
            // The colour goes by position in the file, so reordering the calendars recolours them.
            // Past the third entry value() gives an empty string instead of failing.
            calendar.backgroundColor = outlookColors.value(i);
            calendar.foregroundColor = QStringLiteral("#ffffff");
            calendar.owned = item.value("owner").toObject().value("address").toString()
                == QLatin1String(kDemoMicrosoftCalendarAccount);
            calendar.email = QLatin1String(kDemoMicrosoftCalendarAccount);
            calendar.type = CalendarEntityType::microsoft;
        }
        calendars.append(calendar);
    }
    return calendars;
}

QList<EventEntity> demoEvents()
{
    QList<EventEntity> events;
    for (const QString &provider : {QStringLiteral("google"), QStringLiteral("microsoft")}) {
        for (const CalendarEntity &calendar : demoCalendars(provider)) {
            // The calendar id doubles as the file name, so the id in calendars.json and the file
            // under events have to change together.
            const QString path = kRoot + QLatin1Char('/') + provider + QStringLiteral("/events/") + calendar.id + QStringLiteral(".json");
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            for (const QJsonValue &item : calendar_test::readJson(path).toArray()) {
                const QString key = provider == QLatin1String("google") ? QStringLiteral("googleEvent") : QStringLiteral("msEvent");
                // The provider's item goes under its own key, googleEvent or msEvent, beside the
                // calendar it belongs to.
                QJsonObject record{{"calendarType", provider}, {"calendar", calendarToJson(calendar)}, {key, item}};
                try {
                    // An item that throws Error is reported with its path and the loop goes on, so
                    // one run can name several bad items.
                    events.append(eventFromJson(record));
                } catch (const Error &error) {
                    ADD_FAILURE() << path.toStdString() << ": " << error.message().toStdString();
                }
            }
        }
    }
    return events;
}

QString shown(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("ddd HH:mm"));
}

} // namespace

TEST(DemoData, EveryFileReadsThroughTheRecords)
{
    EXPECT_EQ(demoCalendars(QStringLiteral("google")).size(), 2);
    EXPECT_EQ(demoCalendars(QStringLiteral("microsoft")).size(), 2);
    const QStringList files = QDir(kRoot + "/google/events").entryList(QDir::Files) + QDir(kRoot + "/microsoft/events").entryList(QDir::Files);
    // Together with the existence check in demoEvents, the count catches an event file that no
    // calendar points to.
    EXPECT_EQ(files.size(), 4);

    const QList<EventEntity> all = demoEvents();
    EXPECT_GE(all.size(), 18);
    // The round trip compares one written form with the next, so it shows that writing is stable,
    // not that the first read kept each field of the file.
    for (const EventEntity &event : all) {
        // Every accessor the screens use answers for every demo event.
        EXPECT_NO_THROW({
            (void)eventStartAt(event);
            (void)eventEndAt(event);
            (void)eventReminders(event);
            (void)eventAttendees(event);
            (void)recurrenceRule(event);
            (void)eventExceptionDates(event);
        }) << eventKey(event).toStdString();
        // The written form reads back to the same provider event.
        EXPECT_EQ(eventToJson(eventFromJson(eventToJson(event))), eventToJson(event)) << eventKey(event).toStdString();
    }
}

TEST(DemoData, TheWeekLooksLikeAWorkingWeekAroundToday)
{
    signedInNotifier().setValue(false);
    // A Saturday, as the reference day is: the weekdays line up with the files.
    setSampleDateTodayForTesting(QDate(2026, 1, 10));
    QMap<QString, QString> starts;
    for (const EventEntity &event : demoEvents()) {
        if (eventIsCancelled(event))
            continue;
        // insert replaces an earlier value, so of several events with one title the last one read
        // counts. A moved occurrence that shares its title with the series therefore has to be
        // read after it.
        starts.insert(eventTitle(event).value_or(QString()), shown(eventStartAt(event)));
    }
    setSampleDateTodayForTesting(std::nullopt);
    EXPECT_EQ(starts.value("Weekly planning"), QStringLiteral("Tue 11:00")); // the moved occurrence
    EXPECT_EQ(starts.value("Design review: onboarding flow"), QStringLiteral("Wed 14:00"));
    EXPECT_EQ(starts.value("Client check-in: Northwind"), QStringLiteral("Mon 15:00"));
    EXPECT_EQ(starts.value("Release day: 4.2"), QStringLiteral("Thu 00:00"));
    EXPECT_EQ(starts.value("Quarterly planning offsite"), QStringLiteral("Thu 00:00"));
    EXPECT_EQ(starts.value("Atlas sync"), QStringLiteral("Tue 10:00"));
    EXPECT_EQ(starts.value("Autumn weekend in Lisbon"), QStringLiteral("Fri 18:00"));
}

TEST(DemoData, SeriesHaveTheirMovedAndCancelledOccurrences)
{
    // Stored times, as a signed-in user's would be read.
    signedInNotifier().setValue(true);
    int cancelled = 0;
    int moved = 0;
    bool guestsWithLink = false;
    bool acrossChange = false;
    for (const EventEntity &event : demoEvents()) {
        // Cancelled occurrences come in two forms, and both add to the same count: an event of its
        // own with a cancelled status and a series id, or an entry in the list that the series
        // itself holds.
        if (eventIsCancelled(event) && eventSeriesId(event))
            ++cancelled;
        if (!eventIsCancelled(event) && eventSeriesId(event) && eventOriginalStart(event))
            ++moved;
        // googleEvent is tested before it is used because an event from the other provider leaves
        // it empty.
        if (eventAttendees(event).size() >= 3 && event.googleEvent && event.googleEvent->has("hangoutLink"))
            guestsWithLink = true;
        const QDateTime start = eventStartAt(event);
        const QDateTime end = eventEndAt(event);
        // Different UTC offsets at start and end mean that the clocks changed in between. The
        // limit of seven days keeps out long events, which could span a change just by their
        // length.
        if (start.offsetFromUtc() != end.offsetFromUtc() && start.daysTo(end) < 7)
            acrossChange = true;
        if (const std::optional<QStringList> gone = eventCancelledOccurrences(event))
            cancelled += gone->size();
    }
    signedInNotifier().setValue(false);
    EXPECT_EQ(cancelled, 2);
    EXPECT_GE(moved, 1);
    EXPECT_TRUE(guestsWithLink);
    EXPECT_TRUE(acrossChange);
}
