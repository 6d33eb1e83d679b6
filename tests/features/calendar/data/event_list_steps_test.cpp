#include "app/features/calendar/data/event_list_steps.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

CalendarEntity workCalendar()
{
    CalendarEntity calendar;
    calendar.id = QStringLiteral("work");
    calendar.email = QStringLiteral("maya@example.com");
    return calendar;
}

EventEntity googleEvent(const char *id, int sequence, const char *etag, const char *extra = "")
{
    const QString json = QStringLiteral(R"({"id":"%1","sequence":%2,"etag":"%3","summary":"Design review",)"
                                        R"("start":{"dateTime":"2026-03-16T09:00:00Z"},"end":{"dateTime":"2026-03-16T10:00:00Z"}%4})")
                             .arg(QString::fromLatin1(id))
                             .arg(sequence)
                             .arg(QString::fromLatin1(etag), QString::fromLatin1(extra));
    EventEntity event;
    event.calendar = workCalendar();
    event.calendarType = CalendarEntityType::google;
    event.googleEvent = GoogleEvent::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    return event;
}

EventEntity outlookEvent(const char *id)
{
    EventEntity event;
    event.calendar = workCalendar();
    event.calendarType = CalendarEntityType::microsoft;
    event.msEvent = OutlookEventEntity();
    event.msEvent->id = QString::fromLatin1(id);
    return event;
}

QStringList idsOf(const QList<EventEntity> &events)
{
    QStringList ids;
    for (const EventEntity &event : events)
        ids << eventId(event).value_or(QString());
    return ids;
}

} // namespace

TEST(EventListSteps, ANewListIsAppliedOnlyWhenItChangesSomething)
{
    const QList<EventEntity> current{googleEvent("a", 4, "e1"), googleEvent("b", 0, "e2")};
    struct Case {
        const char *name;
        bool force;
        QList<EventEntity> next;
        bool changed;
    };
    const QList<Case> cases{
        {"the same events", false, {googleEvent("a", 4, "e1"), googleEvent("b", 0, "e2")}, false},
        {"the same events, reordered", false, {googleEvent("b", 0, "e2"), googleEvent("a", 4, "e1")}, false},
        {"forced", true, current, true},
        {"one event fewer", false, {googleEvent("a", 4, "e1")}, true},
        {"a higher sequence", false, {googleEvent("a", 5, "e3"), googleEvent("b", 0, "e2")}, true},
        {"an older server copy", false, {googleEvent("a", 3, "e1"), googleEvent("b", 0, "e2")}, false},
        // A change made elsewhere (a new title) leaves the sequence and changes the etag.
        {"the same sequence, a new etag", false, {googleEvent("a", 4, "e9"), googleEvent("b", 0, "e2")}, true},
        {"a new event", false, {googleEvent("a", 4, "e1"), googleEvent("c", 0, "e4")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEventListChanged(c.force, c.next, current), c.changed);
    }
    EXPECT_TRUE(isEventListChanged(false, {outlookEvent("o1")}, {outlookEvent("o1")}));
}

TEST(EventListSteps, TheMergeKeepsNewerLocalCopiesAndDropsWhatCannotBeShown)
{
    const QList<IntegrationAccount> accounts{{QStringLiteral("maya@example.com"), IntegrationService::google}};
    const QList<EventEntity> current{googleEvent("a", 5, "local")};
    EventEntity otherAccount = googleEvent("d", 0, "x");
    otherAccount.calendar.email = QStringLiteral("someone@example.com");
    const QList<EventEntity> next{
        googleEvent("a", 4, "server"),
        googleEvent("b", 0, "x", R"(,"attendees":[{"email":"x@example.com","responseStatus":"declined"}])"),
        googleEvent("c", 0, "x", R"(,"attendees":[{"email":"x@example.com","responseStatus":"needsAction"}])"),
        otherAccount,
        googleEvent("", 0, "x"),
        googleEvent("c", 1, "dup"),
    };
    const QList<EventEntity> merged =
        mergedEventList(next, current, accounts, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(idsOf(merged), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(merged.first().googleEvent->text(QStringLiteral("etag")), QStringLiteral("local"));
    EXPECT_EQ(merged.last().googleEvent->text(QStringLiteral("etag")), QStringLiteral("x"));
}
