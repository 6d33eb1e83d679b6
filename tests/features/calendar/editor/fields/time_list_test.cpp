// The time list, the start and end panel and the shared time rules of the editors.
#include "app/features/calendar/editor/fields/event_time_picker.h"
#include "app/features/calendar/editor/fields/event_time_row.h"
#include "app/features/calendar/editor/fields/event_times.h"
#include "app/features/calendar/editor/fields/time_list.h"
#include "app/ui/date_time_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"

#include "tests/ui/ui_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace quorin;
namespace ce = quorin::calendar_editor;

namespace {

QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute));
}

class EditorFieldsTest : public ui::test::UiTest {};

} // namespace

TEST(TimeListRows, StartAndEndListsHoldTheirQuarterHoursAndTheValue)
{
    const struct {
        const char *name;
        bool isEnd;
        QDateTime value, start, end;
        qsizetype rows;
        QDateTime first, last;
    } cases[] = {
        // Start list: the day's quarter hours; an off-grid value gets a row of its own.
        {"start on the grid", false, at(3, 5, 10, 0), at(3, 5, 10, 0), at(3, 5, 11, 0), 96, at(3, 5, 0, 0), at(3, 5, 23, 45)},
        {"start 09:10", false, at(3, 5, 9, 10), at(3, 5, 9, 10), at(3, 5, 10, 0), 97, at(3, 5, 0, 0), at(3, 5, 23, 45)},
        // End list, same day: 15 minutes to 24 hours after the start.
        {"end after 10:00", true, at(3, 5, 11, 0), at(3, 5, 10, 0), at(3, 5, 11, 0), 96, at(3, 5, 10, 15), at(3, 6, 10, 0)},
        {"end after 10:07", true, at(3, 5, 11, 7), at(3, 5, 10, 7), at(3, 5, 11, 7), 96, at(3, 5, 10, 22), at(3, 6, 10, 7)},
        // End on a later day: that day's quarter hours.
        {"end next day", true, at(3, 6, 11, 30), at(3, 5, 10, 0), at(3, 6, 11, 30), 96, at(3, 6, 0, 0), at(3, 6, 23, 45)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QDateTime> items = ce::timeListItems(c.isEnd, c.value, c.start, c.end);
        EXPECT_EQ(items.size(), c.rows);
        EXPECT_EQ(items.first(), c.first);
        EXPECT_EQ(items.last(), c.last);
        EXPECT_TRUE(items.contains(c.value));
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    }
    // 09:10 lies between 09:00 and 09:15, opened as the third visible row.
    const QList<QDateTime> items = ce::timeListItems(false, at(3, 5, 9, 10), at(3, 5, 9, 10), at(3, 5, 10, 0));
    const qsizetype index = items.indexOf(at(3, 5, 9, 10));
    EXPECT_EQ(items[index - 1], at(3, 5, 9, 0));
    EXPECT_EQ(items[index + 1], at(3, 5, 9, 15));
    EXPECT_EQ(ce::timeListOffset(items, at(3, 5, 9, 10)), (index - 2) * 36.0);
    // A value in the first two rows opens the list at its top.
    EXPECT_EQ(ce::timeListOffset(items, at(3, 5, 0, 15)), 0.0);
    EXPECT_EQ(ce::timeListOffset(items, at(3, 5, 0, 0)), 0.0);
}

TEST(TimeListRows, EndCaptionsCountFromTheStartPastADay)
{
    const QDateTime start = at(3, 5, 10, 0);
    const struct {
        QDateTime time;
        const char *caption;
    } cases[] = {
        {at(3, 5, 10, 0), "0m"},    {at(3, 5, 10, 15), "15m"}, {at(3, 5, 10, 45), "45m"},
        {at(3, 5, 11, 0), "1h"},    {at(3, 5, 11, 30), "1h 30m"}, {at(3, 6, 10, 0), "24h"},
        {at(3, 6, 11, 30), "25h 30m"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ce::timeLengthCaption(start, c.time), QString::fromLatin1(c.caption)) << c.caption;
}

// A day that daylight saving shortens still lists wall-clock quarter hours, each once.
TEST(TimeListRows, ADaylightSavingDayListsEachWallClockTimeOnce)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime value(QDate(2025, 3, 30), QTime(12, 0));
    const QList<QDateTime> items = ce::timeListItems(false, value, value, value.addSecs(3600));
    EXPECT_EQ(items.first().toString(Qt::ISODate), QStringLiteral("2025-03-30T00:00:00"));
    EXPECT_EQ(items.last().toString(Qt::ISODate), QStringLiteral("2025-03-30T23:45:00"));
    EXPECT_EQ(items.size(), 92); // 96 quarter hours less the four the clock skips
    EXPECT_EQ(std::adjacent_find(items.begin(), items.end()), items.end());
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST_F(EditorFieldsTest, PickingARowClosesThePopupAndReportsTheTimeWithoutSeconds)
{
    QList<QDateTime> picked;
    const QDateTime start = QDateTime(QDate(2025, 3, 5), QTime(9, 0, 42));
    ui::PopupAnchor anchor(new QWidget, ui::PopupMenuLocation::bottom, {}, ui::ContextMenuActionType::tap, page);
    QPointer<ce::TimeList> list;
    anchor.width = 180;
    anchor.height = 240;
    anchor.content = [&]() -> QWidget * {
        list = new ce::TimeList(true, start.addSecs(3600), start, start.addSecs(3600),
                                [&](const QDateTime &t) { picked << t; });
        return list;
    };
    anchor.build();
    anchor.openAnchoredPopup(std::nullopt);
    flush();
    ASSERT_TRUE(list);
    // The current value is marked and two rows show above it.
    const qsizetype current = list->items().indexOf(list->value());
    EXPECT_NEAR(list->scrollOffset(), std::max<double>(0, (current - 2) * 36.0), 1.0);
    // The first row: 15 minutes after the start (to the minute).
    list->list()->rows().first()->onTap();
    flush();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first(), QDateTime(QDate(2025, 3, 5), QTime(9, 15)));
    EXPECT_TRUE(!anchor.openRoute() || anchor.openRoute()->isClosed());
}

// The end panel carries the date button; picking a day before a timed start moves the
// panel's start to the day minus the default length (60 when the user has none).
TEST_F(EditorFieldsTest, TheEndPanelsDateButtonMovesItsStartBeforeTheNewEnd)
{
    const QDateTime start = at(3, 5, 10, 0), end = at(3, 5, 11, 0);
    ce::DateTimePickerField::Inputs startInputs{start, false, false, start, end, 240, {}, {}};
    ce::DateTimePickerField startPanel(startInputs, page);
    EXPECT_EQ(startPanel.dateButton(), nullptr);

    QList<QDateTime> reported;
    const struct {
        bool isAllDay;
        std::optional<int> userDefault;
        QDateTime expectedStart;
    } cases[] = {
        {false, std::nullopt, at(3, 3, 10, 0)},
        {false, 30, at(3, 3, 10, 30)},
        {true, std::nullopt, at(3, 3, 11, 0)},
    };
    for (const auto &c : cases) {
        reported.clear();
        ce::DateTimePickerField::Inputs inputs{end, c.isAllDay, true, start, end, 240,
                                               [&](const QDateTime &v) { reported << v; },
                                               [&] { return c.userDefault; }};
        ce::DateTimePickerField panel(inputs, page);
        ASSERT_NE(panel.dateButton(), nullptr);
        EXPECT_EQ(panel.dateText(), QStringLiteral("Wed, Mar 5"));
        panel.pickEndDate(at(3, 3, 11, 0));
        EXPECT_EQ(panel.start(), c.expectedStart);
        EXPECT_EQ(panel.end(), at(3, 3, 11, 0));
        ASSERT_EQ(reported.size(), 1);
        EXPECT_EQ(reported.first(), at(3, 3, 11, 0));
        EXPECT_EQ(panel.dateText(), QStringLiteral("Mon, Mar 3"));
        // The list now counts from the panel's new start.
        EXPECT_TRUE(panel.timeList()->items().contains(panel.start().addSecs(15 * 60)));
        EXPECT_TRUE(panel.timeList()->items().contains(panel.start().addSecs(24 * 3600)));
    }
}

// Typed hours show at once and commit only when the box loses the focus.
TEST_F(EditorFieldsTest, TypedTimesCommitWhenTheBoxLosesTheFocus)
{
    QList<QDateTime> reported;
    const QDateTime start = at(3, 5, 10, 0);
    ce::DateTimePickerField::Inputs inputs{start, false, false, start, start.addSecs(3600), 240,
                                           [&](const QDateTime &v) { reported << v; }, {}};
    auto *panel = new ce::DateTimePickerField(inputs, page);
    panel->show();
    flush();
    QLineEdit *hour = panel->timeEntry()->input(ui::DateTimePickerField::Input::hour);
    hour->setFocus();
    flush();
    QTest::keyClicks(hour, "3");
    EXPECT_EQ(panel->timeEntry()->shownText(ui::DateTimePickerField::Input::hour), QStringLiteral("3"));
    EXPECT_TRUE(reported.isEmpty());
    panel->timeEntry()->input(ui::DateTimePickerField::Input::minute)->setFocus();
    flush();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), at(3, 5, 3, 0));
    EXPECT_EQ(panel->timeList()->value(), at(3, 5, 3, 0));
}

TEST(EventTimeRules, StartEndAndAllDayFollowTheSharedRules)
{
    const ce::EventTimes nineToTen{at(3, 5, 9, 0), at(3, 5, 10, 0), false, at(3, 5, 9, 0), at(3, 5, 10, 0)};
    // A new start keeps the length; an end before the start moves the start back.
    ce::EventTimes t = ce::withNewStart(nineToTen, at(3, 5, 14, 0));
    EXPECT_EQ(t.start, at(3, 5, 14, 0));
    EXPECT_EQ(t.end, at(3, 5, 15, 0));
    t = ce::withNewEnd(t, at(3, 5, 8, 0), 60);
    EXPECT_EQ(t.start, at(3, 5, 7, 0));
    EXPECT_EQ(t.timedStart, at(3, 5, 7, 0));
    // An end equal to the start is accepted.
    t = ce::withNewEnd(nineToTen, at(3, 5, 9, 0), 60);
    EXPECT_EQ(ce::eventLengthMinutes(t), 0);

    // 23:00 to 00:30 next day: all-day spans both days; back again restores the times.
    const ce::EventTimes late{at(3, 5, 23, 0), at(3, 6, 0, 30), false, at(3, 5, 23, 0), at(3, 6, 0, 30)};
    for (bool popup : {true, false}) {
        const ce::EventTimes allDay = ce::withAllDayToggled(late, popup);
        EXPECT_TRUE(allDay.isAllDay);
        EXPECT_EQ(allDay.start, at(3, 5, 0, 0));
        EXPECT_EQ(allDay.end, at(3, 6, 0, 0));
        const ce::EventTimes back = ce::withAllDayToggled(allDay, popup);
        EXPECT_EQ(back.start, at(3, 5, 23, 0));
        EXPECT_EQ(back.end, at(3, 6, 0, 30));
    }
    // A new start day on a three-day all-day event makes it one day.
    const ce::EventTimes threeDays{at(3, 5, 0, 0), at(3, 7, 0, 0), true, at(3, 5, 9, 0), at(3, 5, 10, 0)};
    t = ce::withNewStart(threeDays, at(3, 10, 0, 0));
    EXPECT_EQ(t.start, t.end);
    // Presets and their labels.
    t = ce::withDuration(nineToTen, 75);
    EXPECT_EQ(t.end, at(3, 5, 10, 15));
    EXPECT_EQ(t.timedEnd, t.end);
    EXPECT_EQ(ce::durationPresetLabel(45), QStringLiteral("45m"));
    EXPECT_EQ(ce::durationPresetLabel(60), QStringLiteral("1h"));
    EXPECT_EQ(ce::durationPresetLabel(75), QStringLiteral("1h 15m"));
    // Guests of read-only events.
    EXPECT_TRUE(ce::guestsVisible(false, false, false));
    EXPECT_TRUE(ce::guestsVisible(true, true, false));
    EXPECT_TRUE(ce::guestsVisible(true, false, std::nullopt));
    EXPECT_FALSE(ce::guestsVisible(true, false, false));
}

TEST_F(EditorFieldsTest, ThePopupTimeRowShowsItsLinesAndReportsEachChange)
{
    QList<std::pair<ce::EventTimes, ce::EventTimeRow::Change>> changes;
    ce::EventTimeRow::Inputs inputs;
    inputs.times = {at(3, 5, 10, 0), at(3, 5, 11, 0), false, at(3, 5, 10, 0), at(3, 5, 11, 0)};
    inputs.defaultDurationMinutes = [] { return std::optional<int>(90); };
    inputs.onChanged = [&](const ce::EventTimes &t, ce::EventTimeRow::Change c) { changes << std::make_pair(t, c); };
    auto *row = new ce::EventTimeRow(inputs, page);
    EXPECT_EQ(row->lineTexts(), (QStringList{"Wed, Mar 5", "10 AM", "to", "11 AM"}));
    EXPECT_EQ(row->dateLines(), 1);
    row->onEventEndChanged(at(3, 5, 9, 0));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last().first.start, at(3, 5, 7, 30)); // the user's 90 minutes
    row->onEventEndChanged(at(3, 6, 9, 0));
    EXPECT_EQ(row->dateLines(), 2);
    EXPECT_EQ(row->lineTexts(), (QStringList{"Wed, Mar 5", "7:30 AM", "to", "Thu, Mar 6", "9 AM"}));
    row->toggleAllDay();
    EXPECT_EQ(changes.last().second, ce::EventTimeRow::Change::allDay);
    EXPECT_EQ(row->lineTexts(), (QStringList{"Wed, Mar 5", "to", "Thu, Mar 6"}));
    // Read-only: disabled buttons and no "All day" chip.
    row->setEditable(false);
    EXPECT_EQ(row->allDayChip(), nullptr);
    EXPECT_FALSE(row->startDateButton()->enabled);
}
