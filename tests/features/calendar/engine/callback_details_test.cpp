/*
 * Checks what the engine hands to a screen: drawn ranges turned into start and end times, and
 * calendar items turned into the objects the screen knows. The items are built by hand, and a
 * small source decides whether an occurrence is converted or left as a record. publicObjectOf
 * picks between the item's own data, the converted object and the record, and the second test goes
 * through these in turn.
 */
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/engine_data_source.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;

namespace {

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// A source that turns an occurrence into a text of its own, or leaves the record.
class ConvertingSource : public EngineDataSource {
public:
    explicit ConvertingSource(bool converts)
        : m_converts(converts)
    {
    }
    // The reading methods answer with nothing, because the items here do not come from the source.
    QDateTime startTimeAt(qsizetype) const override { return {}; }
    QDateTime endTimeAt(qsizetype) const override { return {}; }
    std::optional<QString> recurrenceRuleAt(qsizetype) const override { return std::nullopt; }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    SourceObjectFields fieldsAt(qsizetype) const override { return {}; }
    std::optional<QVariant> objectForOccurrence(const AppointmentRecord &record) const override
    {
        // No value means that the record itself is handed on.
        if (!m_converts)
            return std::nullopt;
        return QVariant(record.subject + QStringLiteral(" at ") + record.startTime.toString(Qt::ISODate));
    }

private:
    bool m_converts;
};

TEST(EngineCallbackDetails, DrawnRangesBecomeWholeDaysOrAtLeastAQuarterHour)
{
    struct Case {
        const char *what;
        RangeSelectInfo info;
        const char *start;
        const char *end;
        bool isAllDay;
    };
    // Whole days end at the midnight after the last one, so 12 back to 10 May runs to the 13th,
    // and all-day cells from the 14th to the 15th run to the 16th. Ranges drawn backwards are
    // turned round, and five minutes are stretched to fifteen.
    const Case cases[] = {
        {"month, drawn backwards", monthRangeSelection(QDate(2024, 5, 12), QDate(2024, 5, 10), {}, {}),
         "2024-05-10T00:00", "2024-05-13T00:00", true},
        {"time slots, five minutes", timeSlotRangeSelection(at("2024-05-10T09:00"), at("2024-05-10T09:05"), false, {}, {}),
         "2024-05-10T09:00", "2024-05-10T09:15", false},
        {"time slots, drawn upwards", timeSlotRangeSelection(at("2024-05-10T11:00"), at("2024-05-10T09:30"), false, {}, {}),
         "2024-05-10T09:30", "2024-05-10T11:00", false},
        {"all-day panel", timeSlotRangeSelection(at("2024-05-14T00:00"), at("2024-05-15T00:00"), true, {}, {}),
         "2024-05-14T00:00", "2024-05-16T00:00", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.info.start, at(c.start)) << c.what;
        EXPECT_EQ(c.info.end, at(c.end)) << c.what;
        EXPECT_EQ(c.info.isAllDay, c.isAllDay) << c.what;
    }
}

TEST(EngineCallbackDetails, ScreensReceiveTheirOwnObjects)
{
    CalendarItem single;
    single.data = QStringLiteral("dentist appointment");
    single.subject = QStringLiteral("Dentist");
    single.startTime = at("2024-05-10T09:00");
    // Keeps the start time of the single item; the rule set below is what makes it count as an
    // occurrence.
    CalendarItem occurrence = single;
    occurrence.data = QStringLiteral("book club");
    occurrence.subject = QStringLiteral("Book club");
    occurrence.recurrenceRule = QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=10");
    const ConvertingSource converting(true);
    const ConvertingSource keeping(false);
    const EngineDataSource *toEventCopy = &converting;
    const EngineDataSource *none = &keeping;

    // Without a rule the item's own data comes back, though this source would convert it.
    EXPECT_EQ(publicObjectOf(single, toEventCopy), QVariant(QStringLiteral("dentist appointment")));
    EXPECT_EQ(publicObjectOf(occurrence, toEventCopy), QVariant(QStringLiteral("Book club at 2024-05-10T09:00:00")));
    // Drags and drops always carry the occurrence.
    EXPECT_EQ(publicObjectOf(single, toEventCopy, true),
              QVariant(QStringLiteral("Dentist at 2024-05-10T09:00:00")));
    const QVariant record = publicObjectOf(occurrence, none);
    // The type is settled first, as reading another type as a record would just give a default
    // one.
    ASSERT_EQ(record.metaType(), QMetaType::fromType<AppointmentRecord>());
    EXPECT_EQ(record.value<AppointmentRecord>().appointmentType, AppointmentType::pattern);

    // An item that already carries a record still gives a record, even with a source that
    // converts.
    CalendarItem fromRecord = occurrence;
    fromRecord.data = QVariant::fromValue(AppointmentRecord{});
    EXPECT_EQ(publicObjectOf(fromRecord, toEventCopy).metaType(), QMetaType::fromType<AppointmentRecord>());
}

} // namespace
