/*
 * Checks the calendar's header strip: first the title text worked out from view, dates and locale,
 * then the widget that shows it. The widget test feeds one set of inputs through setInputs again
 * and again, changing a field each time, and looks at the title, the button's place and the taps
 * that are reported.
 */
#include "engine_widget_fixture.h"

#include "app/features/calendar/engine/views/calendar_header.h"
#include "app/ui/quorin_button.h"

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

QList<QDateTime> days(const char *first, int count)
{
    QList<QDateTime> list;
    const QDate start = QDate::fromString(QString::fromLatin1(first), Qt::ISODate);
    for (int i = 0; i < count; ++i)
        list.append(QDateTime(start.addDays(i), QTime(0, 0)));
    return list;
}

} // namespace

TEST(CalendarHeaderTitle, EachViewNamesItsRange)
{
    struct Case {
        CalendarView view;
        QList<QDateTime> dates;
        std::optional<QDate> scheduleDate;
        const char *title;
    };
    // A range across two months is named after its first date, so 30 December to 5 January reads
    // "December 2024"; only the timeline week spells out both ends. The month views give an empty
    // title here. The schedule ignores its dates and uses the separate schedule date, with an
    // empty title when there is none.
    const Case cases[] = {
        {CalendarView::day, days("2025-03-03", 1), std::nullopt, "March 2025"},
        {CalendarView::week, days("2024-12-30", 7), std::nullopt, "December 2024"},
        {CalendarView::threeDays, days("2024-12-30", 3), std::nullopt, "December 2024"},
        {CalendarView::workWeek, days("2024-12-30", 5), std::nullopt, "December 2024"},
        {CalendarView::timelineDay, days("2025-03-03", 1), std::nullopt, "March 2025"},
        {CalendarView::timelineWeek, days("2024-12-29", 7), std::nullopt, "29 Dec - 4 Jan 2025"},
        {CalendarView::month, days("2025-02-24", 42), std::nullopt, ""},
        {CalendarView::timelineMonth, days("2025-03-01", 31), std::nullopt, ""},
        {CalendarView::schedule, days("2025-03-03", 1), QDate(2025, 7, 14), "July 2025"},
        {CalendarView::schedule, days("2025-03-03", 1), std::nullopt, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarTitleText(c.view, c.dates, c.scheduleDate, QStringLiteral("en_US")),
                  QString::fromUtf8(c.title))
            << "view " << int(c.view);
}

class CalendarHeaderTest : public EngineWidgetTest {};

TEST_F(CalendarHeaderTest, TheStripShowsTheTitleAndReportsTapsOnlyWhileEnabled)
{
    CalendarHeaderWidget header(page);
    header.setGeometry(0, 0, 400, 40);
    header.show();
    int taps = 0;
    header.onTap = [&taps] { ++taps; };
    CalendarHeaderInputs inputs;
    inputs.view = CalendarView::week;
    inputs.visibleDates = days("2024-12-30", 7);
    inputs.locale = QStringLiteral("en_US");
    quorin::ui::TextStyle title;
    title.size = 18;
    inputs.theme.headerTextStyle = title;
    header.setInputs(inputs);
    flush();
    EXPECT_EQ(header.title(), QStringLiteral("December 2024"));
    // Measured with the same style the header was given, so the button's width can be compared
    // without fixed font metrics.
    const QSizeF measured = measureTitleText(header.title(), *inputs.theme.headerTextStyle, 394);
    EXPECT_GT(measured.width(), 10 + 18 * 4);
    // The title button is as wide as its text and stands at the leading edge.
    EXPECT_EQ(header.titleButton()->geometry().left(), 2);
    EXPECT_NEAR(header.titleButton()->width(), measured.width(), 1);

    QTest::mouseClick(header.titleButton(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // The button is clicked again while disabled, and the count has to stay at 1.
    inputs.enabled = false;
    header.setInputs(inputs);
    QTest::mouseClick(header.titleButton(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    inputs.enabled = true;
    inputs.rightToLeft = true;
    inputs.locale = QStringLiteral("ar");
    header.setInputs(inputs);
    EXPECT_EQ(header.titleDirection(), Qt::RightToLeft);
    // Right to left the leading edge is the right one, so the gap of 2 moves there. QRect::right()
    // is one less than left plus width, hence the + 1.
    EXPECT_NEAR(header.titleButton()->geometry().right() + 1, 400 - 2, 1);
}
