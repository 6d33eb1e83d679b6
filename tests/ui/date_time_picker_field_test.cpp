/*
 * Works the time entry field as a user would, with keys, focus changes and clicks, and checks both
 * the texts shown and the date-times reported. The fixture's make places a field and a separate
 * line edit on the page and sends each report to a shared vector. Edits are mostly composed into a
 * value when an input loses the focus, so many cases focus an input, type and then leave. Cases
 * that run in a loop clear the vector first and delete both widgets at the end. The rest cover the
 * day popup, the list of half hours and the saved pictures.
 */
#include "ui_fixture.h"

#include "app/ui/calendar_picker.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/date_time_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

using Input = DateTimePickerField::Input;

class TimeEntryTest : public UiTest {
protected:
    // Overwrites outside and does not clear reports, so a test that calls it repeatedly has to
    // clear the vector and delete the earlier pair itself.
    DateTimePickerField *make(const QDateTime &value)
    {
        auto *field = new DateTimePickerField(value, [this](const QDateTime &v) { reports.push_back(v); }, page);
        field->move(10, 10);
        field->show();
        // Something else to take the focus when an input lets go of it.
        outside = new QLineEdit(page);
        outside->move(10, 100);
        outside->show();
        flush();
        return field;
    }
    // Events are processed so that the input has reacted to the focus, which empties it, before
    // any key is sent.
    static void focus(DateTimePickerField *field, Input which)
    {
        field->input(which)->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }
    // Moves the focus to the outside edit, which makes the field clean up the text and report. It
    // needs make to have been called first.
    void leave()
    {
        outside->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }
    static QStringList shown(DateTimePickerField *field)
    {
        return {field->shownText(Input::hour), field->shownText(Input::minute), field->shownText(Input::half)};
    }
    static QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

    std::vector<QDateTime> reports;
    QLineEdit *outside = nullptr;
};

TEST_F(TimeEntryTest, StartsFromTheValueOnATwelveHourClock)
{
    // On the twelve-hour clock hour 0 reads as 12 AM, and 15:30 below reads as 03:30 PM. Setting a
    // value from code is not reported.
    auto *field = make(at(2026, 3, 3, 0, 5));
    EXPECT_EQ(shown(field), (QStringList{"12", "05", "AM"}));
    field->setValue(at(2026, 3, 3, 15, 30));
    EXPECT_EQ(shown(field), (QStringList{"03", "30", "PM"}));
    EXPECT_TRUE(reports.empty());
}

// Minute steps across the hour, noon and midnight: what the inputs show, and what is
// reported at once (only a step over 12 reports at once; others report when focus leaves).
TEST_F(TimeEntryTest, MinuteArrowsStepAcrossHoursNoonAndMidnight)
{
    // An empty reportedAtOnce means that nothing may be reported before the focus leaves.
    struct Case {
        const char *name;
        QDateTime start;
        int key;
        QStringList shows;
        std::optional<QDateTime> reportedAtOnce;
        QDateTime afterLeaving;
    };
    // The day half flips between 11 and 12, and the date moves only at midnight: 12:00 AM down
    // gives 11:59 PM on the day before. Going from 12:59 PM to 01:00 PM keeps the half, so 13:00
    // is reported only on leaving.
    const Case cases[] = {
        {"10:00 AM down", at(2026, 3, 3, 10, 0), Qt::Key_Down, {"09", "59", "AM"}, std::nullopt, at(2026, 3, 3, 9, 59)},
        {"midnight down", at(2026, 3, 3, 0, 0), Qt::Key_Down, {"11", "59", "PM"}, at(2026, 3, 2, 23, 59), at(2026, 3, 2, 23, 59)},
        {"11:59 PM up", at(2026, 3, 3, 23, 59), Qt::Key_Up, {"12", "00", "AM"}, at(2026, 3, 4, 0, 0), at(2026, 3, 4, 0, 0)},
        {"11:59 AM up", at(2026, 3, 3, 11, 59), Qt::Key_Up, {"12", "00", "PM"}, at(2026, 3, 3, 12, 0), at(2026, 3, 3, 12, 0)},
        {"noon down", at(2026, 3, 3, 12, 0), Qt::Key_Down, {"11", "59", "AM"}, at(2026, 3, 3, 11, 59), at(2026, 3, 3, 11, 59)},
        {"12:59 PM up", at(2026, 3, 3, 12, 59), Qt::Key_Up, {"01", "00", "PM"}, std::nullopt, at(2026, 3, 3, 13, 0)},
        {"01:00 AM down", at(2026, 3, 3, 1, 0), Qt::Key_Down, {"12", "59", "AM"}, std::nullopt, at(2026, 3, 3, 0, 59)},
        {"year end up", at(2026, 12, 31, 23, 59), Qt::Key_Up, {"12", "00", "AM"}, at(2027, 1, 1, 0, 0), at(2027, 1, 1, 0, 0)},
        {"month start down", at(2026, 3, 1, 0, 0), Qt::Key_Down, {"11", "59", "PM"}, at(2026, 2, 28, 23, 59), at(2026, 2, 28, 23, 59)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto *field = make(c.start);
        focus(field, Input::minute);
        QTest::keyClick(field->input(Input::minute), Qt::Key(c.key));
        EXPECT_EQ(shown(field), c.shows);
        if (c.reportedAtOnce) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], *c.reportedAtOnce);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        leave();
        ASSERT_FALSE(reports.empty());
        // Compares the last report rather than the count, which leaves open whether a value
        // reported at once is reported again on leaving.
        EXPECT_EQ(reports.back(), c.afterLeaving);
        EXPECT_EQ(field->value(), c.afterLeaving);
        // Both widgets go before the next case, so the page never holds two fields and the next
        // make does not lose track of the old line edit.
        delete field;
        delete outside;
    }
}

TEST_F(TimeEntryTest, HourAndDayHalfArrowsWrapWithoutReporting)
{
    auto *field = make(at(2026, 3, 3, 12, 30));
    focus(field, Input::hour);
    QTest::keyClick(field->input(Input::hour), Qt::Key_Up);
    EXPECT_EQ(shown(field), (QStringList{"01", "30", "PM"})) << "12 → 01 keeps the day half";
    // Two steps down go from 01 to 12 to 11. Unlike minute steps, hour steps leave the day half
    // alone, so the value composed on leaving is 11:30 PM, 23:30 on the same day.
    QTest::keyClick(field->input(Input::hour), Qt::Key_Down);
    QTest::keyClick(field->input(Input::hour), Qt::Key_Down);
    EXPECT_EQ(field->hourText(), QStringLiteral("11"));
    EXPECT_TRUE(reports.empty());
    QTest::keyClick(field->input(Input::hour), Qt::Key_Right);
    EXPECT_TRUE(field->input(Input::minute)->hasFocus());
    ASSERT_EQ(reports.size(), 1u) << "leaving the hour composes the value";
    EXPECT_EQ(reports[0], at(2026, 3, 3, 23, 30));
    // Left and right move the focus in a ring through hour, minute and day half. The minute is
    // passed here without typing and keeps its 30, as the later reports show.
    QTest::keyClick(field->input(Input::minute), Qt::Key_Right);
    EXPECT_TRUE(field->input(Input::half)->hasFocus());
    QTest::keyClick(field->input(Input::half), Qt::Key_Up);
    EXPECT_EQ(field->halfText(), QStringLiteral("AM"));
    QTest::keyClick(field->input(Input::half), Qt::Key_Right);
    EXPECT_TRUE(field->input(Input::hour)->hasFocus()) << "day half → hour";
    EXPECT_EQ(reports.back(), at(2026, 3, 3, 11, 30));
    QTest::keyClick(field->input(Input::hour), Qt::Key_Left);
    EXPECT_TRUE(field->input(Input::half)->hasFocus()) << "hour ← day half";
    QTest::keyClick(field->input(Input::half), Qt::Key_Left);
    EXPECT_TRUE(field->input(Input::minute)->hasFocus());
}

// Typed texts are cleaned up when their input loses focus; letters never reach the
// number inputs, and what still does not read falls back to the current value.
TEST_F(TimeEntryTest, TypedTextsAreCleanedUpOnLeaving)
{
    struct Case {
        Input input;
        const char *typed;
        const char *result;
        QDateTime value;
    };
    const QDateTime start = at(2026, 3, 3, 9, 30);
    // Numbers too large wrap: hour 15 becomes 03 and stays in the morning, minute 75 becomes 15.
    // Hour 24 shows as 00 and gives 0:30. In "1a" only the digit arrives; in "ab" nothing does, so
    // the 09 comes back.
    const Case cases[] = {
        {Input::hour, "7", "07", at(2026, 3, 3, 7, 30)},
        {Input::hour, "15", "03", at(2026, 3, 3, 3, 30)},
        {Input::hour, "24", "00", at(2026, 3, 3, 0, 30)},
        {Input::hour, "1a", "01", at(2026, 3, 3, 1, 30)},
        {Input::hour, "ab", "09", at(2026, 3, 3, 9, 30)},
        {Input::minute, "5", "05", at(2026, 3, 3, 9, 5)},
        {Input::minute, "75", "15", at(2026, 3, 3, 9, 15)},
        {Input::minute, "x4", "04", at(2026, 3, 3, 9, 4)},
        {Input::half, "pm", "PM", at(2026, 3, 3, 21, 30)},
        {Input::half, "Am", "AM", at(2026, 3, 3, 9, 30)},
        {Input::half, "xy", "AM", at(2026, 3, 3, 9, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        reports.clear();
        auto *field = make(start);
        focus(field, c.input);
        EXPECT_TRUE(field->input(c.input)->text().isEmpty()) << "focus empties the input";
        QTest::keyClicks(field->input(c.input), QString::fromLatin1(c.typed));
        leave();
        EXPECT_EQ(field->shownText(c.input), QString::fromLatin1(c.result));
        // Leaving reports once even when the value is the same as before, as with "ab".
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.value);
        delete field;
        delete outside;
    }
}

TEST_F(TimeEntryTest, ClearingAnInputGivesItsDefault)
{
    auto *field = make(at(2026, 3, 3, 9, 30));
    focus(field, Input::hour);
    QTest::keyClicks(field->input(Input::hour), QStringLiteral("5"));
    // Typing and then deleting differs from typing nothing: the input counts as cleared and takes
    // its default, 12 or 00, instead of its former text. With the morning half kept, 12:00 AM
    // gives hour 0.
    QTest::keyClick(field->input(Input::hour), Qt::Key_Backspace);
    leave();
    EXPECT_EQ(field->hourText(), QStringLiteral("12"));
    focus(field, Input::minute);
    QTest::keyClicks(field->input(Input::minute), QStringLiteral("5"));
    QTest::keyClick(field->input(Input::minute), Qt::Key_Backspace);
    leave();
    EXPECT_EQ(field->minuteText(), QStringLiteral("00"));
    EXPECT_EQ(field->value(), at(2026, 3, 3, 0, 0));
}

// The date button shows the value's day and opens the day picker in a popup against it;
// a picked day keeps the time, is reported at once and closes the popup.
TEST_F(TimeEntryTest, TheDateButtonPicksTheDayAndKeepsTheTime)
{
    auto *field = make(at(2026, 3, 10, 9, 30));
    EXPECT_EQ(field->dateText(), QStringLiteral("Tue, Mar 10"));
    QuorinButton *button = field->dateButton()->button();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    advance(300);
    flush();
    // Searched from the root because the popup opens in a route of its own and not inside the
    // field.
    const QList<DatePickerField *> popups = root->findChildren<DatePickerField *>();
    ASSERT_EQ(popups.size(), 1);
    ASSERT_NE(field->dateButton()->openRoute(), nullptr);
    CalendarPicker *calendar = popups.first()->body()->calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 10));
    QuorinButton *day = calendar->dayButton(12);
    QTest::mouseClick(day, Qt::LeftButton, {}, day->rect().center());
    // Allows the popup to close. Its widgets are gone afterwards, so calendar and day must not be
    // used below this point.
    advance(300);
    flush();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], at(2026, 3, 12, 9, 30));
    EXPECT_EQ(field->value(), at(2026, 3, 12, 9, 30));
    EXPECT_EQ(field->dateText(), QStringLiteral("Thu, Mar 12"));
    EXPECT_TRUE(root->findChildren<DatePickerField *>().isEmpty()) << "the picked day closed the popup";
}

// The list below the inputs holds the day's half hours from 12:00 AM, opens at the
// value's slot and marks it when the value is on one; a tapped time keeps the date, shows
// in the inputs and is reported.
TEST_F(TimeEntryTest, TheListOfTimesOpensAtTheValueAndATappedTimeIsReported)
{
    // selected is the row that is marked, or -1 for none; slot is the row the list is scrolled to.
    struct Case {
        const char *name;
        QDateTime value;
        int selected;
        int slot;
    };
    // A row is the hour times two, plus one from half past: 9:30 is 9 × 2 + 1 = 19. 9:45 falls
    // back to row 19 for scrolling but marks no row.
    const Case cases[] = {
        {"on a half hour", at(2026, 3, 10, 9, 30), 19, 19},
        {"between two", at(2026, 3, 10, 9, 45), -1, 19},
        {"midnight", at(2026, 3, 10, 0, 0), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto *field = make(c.value);
        // 24 hours of two half hours make 48 rows; the list is five rows of 32 px high.
        ASSERT_EQ(field->timeButtons().size(), 48);
        EXPECT_EQ(field->timeList()->height(), 5 * 32);
        EXPECT_EQ(field->selectedTimeRow(), c.selected);
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(field->timeButtons()[i]->isSelected(), i == c.selected) << i;
        const QScrollBar *bar = field->timeList()->verticalScrollBar();
        // Row 19 belongs at 19 × 32 = 608. The minimum covers rows near the end, which the bar
        // cannot bring to the top.
        EXPECT_EQ(bar->value(), std::min(bar->maximum(), c.slot * 32));
        EXPECT_GT(field->timeList()->mapTo(field, QPoint()).y(), field->input(Input::hour)->geometry().bottom())
            << "the list is below the inputs";

        // Row 28 is 14:00. It lies outside the five rows first in view in each case, so it has to
        // be scrolled in before the click can reach it.
        QuorinButton *two = field->timeButtons()[28];
        field->timeList()->ensureWidgetVisible(two);
        flush();
        QTest::mouseClick(two, Qt::LeftButton, {}, two->rect().center());
        advance(300);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], QDateTime(c.value.date(), QTime(14, 0)));
        EXPECT_EQ((QStringList{field->hourText(), field->minuteText(), field->halfText()}),
                  (QStringList{QStringLiteral("02"), QStringLiteral("00"), QStringLiteral("PM")}));
        EXPECT_EQ(field->selectedTimeRow(), 28);
        EXPECT_TRUE(two->isSelected());
        delete field;
        delete outside;
    }
}

// Saves pictures for viewing and compares nothing itself. The background is passed as a function
// rather than a colour, so it can be evaluated under each theme.
TEST_F(TimeEntryTest, GalleryInBothThemes)
{
    auto *field = make(at(2026, 3, 10, 9, 30));
    saveGalleryInBothThemes(field, QStringLiteral("time_entry_with_list"), &themeSurfaceColor);
}

} // namespace
