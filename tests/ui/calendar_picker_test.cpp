#include "ui_fixture.h"

#include "app/ui/calendar_picker.h"
#include "app/ui/quorin_button.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

class CalendarPickerTest : public UiTest {
protected:
    CalendarPicker *make(QDate initial, QDate first, QDate last, QDate today)
    {
        auto *picker = new CalendarPicker(initial, first, last, [this](QDate d) { picked.push_back(d); }, today, page);
        picker->move(10, 10);
        picker->show();
        flush();
        return picker;
    }
    static void tap(QuorinButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        flush();
    }
    static void key(CalendarPicker *picker, Qt::Key k)
    {
        QTest::keyClick(picker->dayGrid(), k);
        flush();
    }
    std::vector<QDate> picked;
};

TEST_F(CalendarPickerTest, ArrowsAreDisabledOnTheFirstAndLastMonths)
{
    auto *picker = make(QDate(2020, 1, 20), QDate(2020, 1, 15), QDate(2020, 3, 10), QDate(2020, 2, 5));
    EXPECT_FALSE(picker->previousButton()->isButtonEnabled());
    EXPECT_TRUE(picker->nextButton()->isButtonEnabled());
    tap(picker->previousButton());
    EXPECT_EQ(picker->displayedMonth(), QDate(2020, 1, 1)) << "a disabled arrow does nothing";
    tap(picker->nextButton());
    EXPECT_EQ(picker->displayedMonth(), QDate(2020, 2, 1));
    EXPECT_TRUE(picker->previousButton()->isButtonEnabled());
    EXPECT_TRUE(picker->nextButton()->isButtonEnabled());
    tap(picker->nextButton());
    EXPECT_EQ(picker->displayedMonth(), QDate(2020, 3, 1));
    EXPECT_TRUE(picker->previousButton()->isButtonEnabled());
    EXPECT_FALSE(picker->nextButton()->isButtonEnabled());
    EXPECT_EQ(picker->title(), QStringLiteral("March 2020"));
    EXPECT_TRUE(picked.empty()) << "paging is not reported";
}

TEST_F(CalendarPickerTest, MonthGridsStartOnTheirWeekdayWithTheirLength)
{
    struct Case {
        QDate month;
        int days;
        int firstColumn; // Sunday first
    };
    const Case cases[] = {
        {QDate(2024, 2, 1), 29, 4}, {QDate(2025, 2, 1), 28, 6}, {QDate(2024, 9, 1), 30, 0}, {QDate(2026, 3, 1), 31, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month.toString().toStdString());
        auto *picker = make(c.month, QDate(2000, 1, 1), QDate(2030, 1, 1), QDate(2010, 1, 1));
        EXPECT_NE(picker->dayButton(c.days), nullptr);
        EXPECT_EQ(picker->dayButton(c.days + 1), nullptr);
        const QRect first = picker->dayButton(1)->geometry();
        EXPECT_EQ(first.x() / (280 / 7), c.firstColumn);
        EXPECT_EQ(first.y(), 34) << "the first week sits under the weekday row";
        delete picker;
    }
}

TEST_F(CalendarPickerTest, TappingADayReportsItEachTimeAndSelectsIt)
{
    auto *picker = make(QDate(2026, 3, 3), QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2026, 3, 5));
    tap(picker->dayButton(10));
    tap(picker->dayButton(10));
    ASSERT_EQ(picked.size(), 2u) << "the same day twice reports twice";
    EXPECT_EQ(picked[0], QDate(2026, 3, 10));
    EXPECT_EQ(picker->selectedDate(), QDate(2026, 3, 10));
    const QImage image = picker->grab().toImage();
    auto centre = [&](int day) { return picker->dayButton(day)->geometry().center() + picker->dayGrid()->pos(); };
    EXPECT_TRUE(colorNear(image.pixelColor(centre(10) + QPoint(-10, 0)), currentTheme().colorScheme.secondary, 10))
        << "the selected day is filled";
    // Today: a frame in the primary colour, no fill.
    const QPoint today = centre(5);
    EXPECT_TRUE(colorNear(image.pixelColor(today + QPoint(-12, 0)), currentTheme().colorScheme.primary, 60));
    EXPECT_FALSE(colorNear(image.pixelColor(today + QPoint(-9, 0)), currentTheme().colorScheme.secondary, 10));
    // A selected today shows only the fill.
    tap(picker->dayButton(5));
    const QImage again = picker->grab().toImage();
    EXPECT_TRUE(colorNear(again.pixelColor(today + QPoint(-10, 0)), currentTheme().colorScheme.secondary, 10));
}

TEST_F(CalendarPickerTest, ArrowKeysMoveTheFocusedDayAndEnterPicksIt)
{
    auto *picker = make(QDate(2026, 3, 28), QDate(2026, 1, 1), QDate(2026, 4, 2), QDate(2026, 3, 5));
    picker->dayGrid()->setFocus(Qt::TabFocusReason);
    flush();
    ASSERT_TRUE(picker->focusedDay());
    EXPECT_EQ(*picker->focusedDay(), QDate(2026, 3, 28)) << "focus starts on the selected day";
    struct Step {
        Qt::Key key;
        QDate focused;
    };
    const Step steps[] = {
        {Qt::Key_Right, QDate(2026, 3, 29)}, {Qt::Key_Up, QDate(2026, 3, 22)},   {Qt::Key_Left, QDate(2026, 3, 21)},
        {Qt::Key_Down, QDate(2026, 3, 28)},  {Qt::Key_Down, QDate(2026, 3, 28)}, // 4 April lies past the range
        {Qt::Key_Right, QDate(2026, 3, 29)}, {Qt::Key_Right, QDate(2026, 3, 30)}, {Qt::Key_Right, QDate(2026, 3, 31)},
        {Qt::Key_Right, QDate(2026, 4, 1)},
    };
    for (const Step &s : steps) {
        key(picker, s.key);
        ASSERT_TRUE(picker->focusedDay());
        EXPECT_EQ(*picker->focusedDay(), s.focused) << int(s.key);
    }
    EXPECT_EQ(picker->displayedMonth(), QDate(2026, 4, 1)) << "focus into the next month pages there";
    EXPECT_TRUE(picker->dayGrid()->hasFocus());
    EXPECT_TRUE(picked.empty());
    key(picker, Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], QDate(2026, 4, 1));
    EXPECT_TRUE(picker->dayGrid()->hasFocus()) << "the grid keeps the keyboard after a pick";
    key(picker, Qt::Key_Left);
    key(picker, Qt::Key_Space);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1], QDate(2026, 3, 31));
}

TEST_F(CalendarPickerTest, FocusOutsideTheSelectedMonthPrefersToday)
{
    auto *picker = make(QDate(2026, 1, 10), QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2026, 2, 17));
    tap(picker->nextButton());
    picker->dayGrid()->setFocus(Qt::TabFocusReason);
    flush();
    ASSERT_TRUE(picker->focusedDay());
    EXPECT_EQ(*picker->focusedDay(), QDate(2026, 2, 17));
}

TEST_F(CalendarPickerTest, AShortRangeShowsEighteenYearsCentredWithTheOthersDimmed)
{
    auto *picker = make(QDate(2021, 5, 9), QDate(2020, 3, 1), QDate(2022, 8, 1), QDate(2021, 1, 1));
    tap(picker->modeToggle());
    EXPECT_EQ(picker->mode(), CalendarPickerMode::year);
    const QList<QuorinButton *> years = picker->yearButtons();
    ASSERT_EQ(years.size(), 18);
    // (18 − 3) / 2 = 7 years before the range.
    EXPECT_EQ(picker->yearOf(years.first()), 2013);
    EXPECT_EQ(picker->yearOf(years.last()), 2030);
    for (QuorinButton *button : years) {
        const int year = picker->yearOf(button);
        EXPECT_EQ(button->isInert(), year < 2020 || year > 2022) << year;
        EXPECT_EQ(button->isSelected(), year == 2021) << year;
    }
    EXPECT_EQ(picker->yearScroll()->verticalScrollBar()->value(), 0);
    // A tap on a range year goes back to day mode on that year, the month kept.
    tap(years.at(7 + 2));
    EXPECT_EQ(picker->mode(), CalendarPickerMode::day);
    EXPECT_EQ(picker->displayedMonth(), QDate(2022, 5, 1));
    // The month is clamped into the range: January 2020 lies before its start in March.
    picker->setInitialDate(QDate(2021, 1, 9));
    tap(picker->modeToggle());
    ASSERT_EQ(picker->mode(), CalendarPickerMode::year);
    tap(picker->yearButtons().at(7));
    EXPECT_EQ(picker->displayedMonth(), QDate(2020, 3, 1));
    EXPECT_TRUE(picked.empty()) << "year changes are not reported";
}

TEST_F(CalendarPickerTest, ALongRangeScrollsToTheSelectedYearAndTheGlyphTurns)
{
    auto *picker = make(QDate(2026, 3, 3), QDate(1970, 1, 1), QDate(2036, 3, 1), QDate(2026, 3, 3));
    EXPECT_EQ(picker->toggleTurn(), 0);
    tap(picker->modeToggle());
    advance(250);
    EXPECT_DOUBLE_EQ(picker->toggleTurn(), 0.5);
    EXPECT_EQ(picker->yearButtons().size(), 67);
    EXPECT_EQ(CalendarPicker::yearScrollPosition(QDate(2026, 3, 3), QDate(1970, 1, 1), 67), (56 / 3 - 2) * 52);
    EXPECT_EQ(picker->yearScroll()->verticalScrollBar()->value(),
              std::min(picker->yearScroll()->verticalScrollBar()->maximum(), 16 * 52));
    tap(picker->modeToggle());
    advance(250);
    EXPECT_EQ(picker->toggleTurn(), 0);
}

TEST_F(CalendarPickerTest, RangedCalendarRunsFromTheEpochToTenYearsAhead)
{
    RangedCalendar calendar(std::nullopt, [](QDate) {}, page);
    EXPECT_EQ(calendar.firstDate(), QDate(1970, 1, 1)) << "UTC";
    EXPECT_EQ(calendar.lastDate(), QDate::currentDate().addDays(3652));
    EXPECT_EQ(calendar.selectedDate(), QDate::currentDate());
    EXPECT_EQ(calendar.displayedMonth(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
}

TEST_F(CalendarPickerTest, WritesGalleryPngs)
{
    const QString dir = QStringLiteral(QUORIN_GALLERY_DIR);
    QDir().mkpath(dir);
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        advance(kThemeAnimationMs + 20);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto *picker = make(QDate(2026, 3, 10), QDate(1970, 1, 1), QDate(2036, 3, 1), QDate(2026, 3, 16));
        picker->setAutoFillBackground(true);
        picker->setPalette(QPalette(popupFillColor()));
        flush();
        written += picker->grab().save(dir + QStringLiteral("/calendar_day_") + theme + QStringLiteral(".png"));
        tap(picker->modeToggle());
        advance(250);
        flush();
        written += picker->grab().save(dir + QStringLiteral("/calendar_year_") + theme + QStringLiteral(".png"));
        delete picker;
    }
    UiGlobals::setThemeMode(ThemeMode::light);
    advance(kThemeAnimationMs + 20);
    EXPECT_EQ(written, 4);
}

} // namespace
