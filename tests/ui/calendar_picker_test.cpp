/*
 * Drives the calendar picker through its visible controls, with mouse clicks on buttons and key
 * presses on the day grid, and checks the month shown, the dates reported and the pixels painted.
 * Most tests build a picker through make(), whose callback appends to one shared list, so a test
 * can tell a picked day from mere paging. Animations move only when a test advances time, so a
 * state in mid-slide can be inspected before the page settles. The last test compares no pixels:
 * it saves pictures of both modes in both themes.
 */
#include "ui_fixture.h"

#include "app/ui/calendar_picker.h"
#include "app/ui/quorin_button.h"
#include "tests/support/build_paths.h"
#include "tests/support/local_zone.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

class CalendarPickerTest : public UiTest {
protected:
    // The page is the picker's Qt parent, so a picker that a test doesn't delete goes with the
    // page. The callback captures the fixture, whose list must outlive the picker's last report.
    CalendarPicker *make(QDate initial, QDate first, QDate last, QDate today)
    {
        auto *picker = new CalendarPicker(initial, first, last, [this](QDate d) { picked.push_back(d); }, today, page);
        picker->move(10, 10);
        picker->show();
        flush();
        return picker;
    }
    // The ASSERT returns from this helper only: a null button records a fatal failure, but the
    // calling test runs on to its next line.
    static void tap(QuorinButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        flush();
    }
    // The event goes straight to the day grid whether or not it has the focus, so tests that care
    // about focus have to check it on their own.
    static void key(CalendarPicker *picker, Qt::Key k)
    {
        QTest::keyClick(picker->dayGrid(), k);
        flush();
    }
    // Holds the reports in order of arrival, from every picker made in the same test. GoogleTest
    // builds a new fixture object for each test, so it starts empty.
    std::vector<QDate> picked;
};

TEST_F(CalendarPickerTest, ArrowsAreDisabledOnTheFirstAndLastMonths)
{
    // Both limits fall inside a month, 15 January and 10 March, so the arrows have to go by whole
    // months: January to March gives three pages, with February the only one open on both sides.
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
    // The columns follow from the weekday of the first: 1 February 2024 is a Thursday, so column
    // 4; 1 February 2025 is a Saturday, so column 6; the other two months begin on a Sunday, so
    // column 0.
    const Case cases[] = {
        {QDate(2024, 2, 1), 29, 4}, {QDate(2025, 2, 1), 28, 6}, {QDate(2024, 9, 1), 30, 0}, {QDate(2026, 3, 1), 31, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month.toString().toStdString());
        auto *picker = make(c.month, QDate(2000, 1, 1), QDate(2030, 1, 1), QDate(2010, 1, 1));
        EXPECT_NE(picker->dayButton(c.days), nullptr);
        // A day past the end of the month has no button, so a null here together with the button
        // found above pins the exact length of the month.
        EXPECT_EQ(picker->dayButton(c.days + 1), nullptr);
        const QRect first = picker->dayButton(1)->geometry();
        // Seven columns share 280 px, 40 px each, and the integer division turns an x into a
        // column: anything from 160 to 199 gives 4.
        EXPECT_EQ(first.x() / (280 / 7), c.firstColumn);
        EXPECT_EQ(first.y(), 34) << "the first week sits under the weekday row";
        // Each case puts its picker at the same spot on the same page, so the old one goes before
        // the next is made.
        delete picker;
    }
}

TEST_F(CalendarPickerTest, TappingADayReportsItEachTimeAndSelectsIt)
{
    auto *picker = make(QDate(2026, 3, 3), QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2026, 3, 5));
    tap(picker->dayButton(10));
    tap(picker->dayButton(10));
    // This has to be an ASSERT, since the next line indexes the list.
    ASSERT_EQ(picked.size(), 2u) << "the same day twice reports twice";
    EXPECT_EQ(picked[0], QDate(2026, 3, 10));
    EXPECT_EQ(picker->selectedDate(), QDate(2026, 3, 10));
    const QImage image = picker->grab().toImage();
    // A button's geometry is relative to the grid, so the grid's own position is added to get a
    // point in the grabbed picture. That matches image pixels at a device pixel ratio of 1.
    auto centre = [&](int day) { return picker->dayButton(day)->geometry().center() + picker->dayGrid()->pos(); };
    // The sample is taken 10 px left of the centre to keep clear of the number drawn in the
    // middle.
    EXPECT_TRUE(colorNear(image.pixelColor(centre(10) + QPoint(-10, 0)), currentTheme().colorScheme.secondary, 10))
        << "the selected day is filled";
    // Today: a frame in the primary colour, no fill.
    const QPoint today = centre(5);
    // 12 px from the centre lands on the frame and 9 px lies within it. The tolerance is wide here
    // because a thin smoothed line blends with the colour behind it.
    EXPECT_TRUE(colorNear(image.pixelColor(today + QPoint(-12, 0)), currentTheme().colorScheme.primary, 60));
    EXPECT_FALSE(colorNear(image.pixelColor(today + QPoint(-9, 0)), currentTheme().colorScheme.secondary, 10));
    // A selected today shows only the fill.
    tap(picker->dayButton(5));
    const QImage again = picker->grab().toImage();
    // The point computed before the tap still holds, because selecting a day of the month on show
    // moves no buttons.
    EXPECT_TRUE(colorNear(again.pixelColor(today + QPoint(-10, 0)), currentTheme().colorScheme.secondary, 10));
}

TEST_F(CalendarPickerTest, ArrowKeysMoveTheFocusedDayAndEnterPicksIt)
{
    // The range ends on 2 April, so the keys can cross into the next month but can't move a full
    // week down from 28 March.
    auto *picker = make(QDate(2026, 3, 28), QDate(2026, 1, 1), QDate(2026, 4, 2), QDate(2026, 3, 5));
    picker->dayGrid()->setFocus(Qt::TabFocusReason);
    flush();
    // The focused day is optional, and the ASSERT guards the dereference that follows.
    ASSERT_TRUE(picker->focusedDay());
    EXPECT_EQ(*picker->focusedDay(), QDate(2026, 3, 28)) << "focus starts on the selected day";
    struct Step {
        Qt::Key key;
        QDate focused;
    };
    // Left and Right move by one day, Up and Down by seven. A move that would leave the range is
    // dropped, not shortened: Down from 28 March would be 4 April, and the focus stays on the 28th
    // instead of stopping at 2 April.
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
    // key() would reach the grid even without focus, so a focus lost while paging would not show
    // in the later steps.
    EXPECT_TRUE(picker->dayGrid()->hasFocus());
    EXPECT_TRUE(picked.empty());
    key(picker, Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], QDate(2026, 4, 1));
    EXPECT_TRUE(picker->dayGrid()->hasFocus()) << "the grid keeps the keyboard after a pick";
    // Left from 1 April pages back to 31 March, and Space then picks just as Return did.
    key(picker, Qt::Key_Left);
    key(picker, Qt::Key_Space);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1], QDate(2026, 3, 31));
}

TEST_F(CalendarPickerTest, FocusOutsideTheSelectedMonthPrefersToday)
{
    auto *picker = make(QDate(2026, 1, 10), QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2026, 2, 17));
    // Paging comes before the focus, so the selected 10 January is no longer on the page when the
    // grid has to choose a starting day. February holds today, the 17th.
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
    // Eighteen years from 2013 end at 2013 + 17 = 2030, which leaves eight after the range: the
    // odd one of the fifteen extra years goes to the end.
    EXPECT_EQ(picker->yearOf(years.last()), 2030);
    for (QuorinButton *button : years) {
        const int year = picker->yearOf(button);
        // Years outside the range are shown but inert; only 2020, 2021 and 2022 can be tapped.
        EXPECT_EQ(button->isInert(), year < 2020 || year > 2022) << year;
        EXPECT_EQ(button->isSelected(), year == 2021) << year;
    }
    EXPECT_EQ(picker->yearScroll()->verticalScrollBar()->value(), 0);
    // A tap on a range year goes back to day mode on that year, the month kept.
    tap(years.at(7 + 2));
    EXPECT_EQ(picker->mode(), CalendarPickerMode::day);
    // Index 9 is 2013 + 9 = 2022. May 2022 still lies before the end of the range in August, so
    // the month needs no clamping.
    EXPECT_EQ(picker->displayedMonth(), QDate(2022, 5, 1));
    // The month is clamped into the range: January 2020 lies before its start in March.
    picker->setInitialDate(QDate(2021, 1, 9));
    // The tap on a year has put the picker back in day mode, so the toggle is needed again to
    // reach the years.
    tap(picker->modeToggle());
    ASSERT_EQ(picker->mode(), CalendarPickerMode::year);
    // The buttons are asked for again, as the earlier list belongs to the previous visit to year
    // mode. Index 7 is 2020, the first year in range.
    tap(picker->yearButtons().at(7));
    EXPECT_EQ(picker->displayedMonth(), QDate(2020, 3, 1));
    EXPECT_TRUE(picked.empty()) << "year changes are not reported";
}

TEST_F(CalendarPickerTest, ALongRangeScrollsToTheSelectedYearAndTheGlyphTurns)
{
    auto *picker = make(QDate(2026, 3, 3), QDate(1970, 1, 1), QDate(2036, 3, 1), QDate(2026, 3, 3));
    EXPECT_EQ(picker->toggleTurn(), 0);
    tap(picker->modeToggle());
    // The glyph turns over time, so its end position is read only after the clock has moved on.
    advance(250);
    EXPECT_DOUBLE_EQ(picker->toggleTurn(), 0.5);
    EXPECT_EQ(picker->yearButtons().size(), 67);
    // 2026 has index 56 from 1970. Three years share a row, so it sits in row 56 / 3 = 18; two
    // rows are left above it, and 16 rows of 52 px give 832.
    EXPECT_EQ(CalendarPicker::yearScrollPosition(QDate(2026, 3, 3), QDate(1970, 1, 1), 67), (56 / 3 - 2) * 52);
    // A scroll bar can't go past its maximum, so when too few rows follow the year, the wanted
    // position gives way to the end of the list.
    EXPECT_EQ(picker->yearScroll()->verticalScrollBar()->value(),
              std::min(picker->yearScroll()->verticalScrollBar()->maximum(), 16 * 52));
    tap(picker->modeToggle());
    advance(250);
    EXPECT_EQ(picker->toggleTurn(), 0);
}

TEST_F(CalendarPickerTest, RangedCalendarRunsFromTheEpochToTenYearsAhead)
{
    // The first day is the local day of the epoch's first instant.
    const struct {
        // The epoch's first instant is 05:30 on 1 January in Kolkata but 16:00 on 31 December 1969
        // in Los Angeles, so zones west of UTC start a day earlier.
        const char *zone;
        QDate first;
    } zones[] = {
        {"UTC", QDate(1970, 1, 1)},
        {"Asia/Kolkata", QDate(1970, 1, 1)},
        {"America/Los_Angeles", QDate(1969, 12, 31)},
    };
    for (const auto &z : zones) {
        // Declared before the calendar, so the zone is in force while the first date is worked
        // out, and it ends with this pass of the loop.
        const quorin::test::LocalZone zone(z.zone);
        EXPECT_EQ(RangedCalendar(std::nullopt, [](QDate) {}, page).firstDate(), z.first) << z.zone;
    }
    // Lives on the stack although it has a parent: it is destroyed at the end of the test body and
    // leaves the page's children by itself, so it isn't deleted twice.
    RangedCalendar calendar(std::nullopt, [](QDate) {}, page);
    // 3652 days are ten years with two leap days. With three leap days in the span the end falls a
    // day short: from 1 January 2024 it is 31 December 2033.
    EXPECT_EQ(calendar.lastDate(), QDate::currentDate().addDays(3652));
    EXPECT_EQ(calendar.selectedDate(), QDate::currentDate());
    EXPECT_EQ(calendar.displayedMonth(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
}

// The arrows slide the month pages a page width sideways in 200 ms: the new grid comes in
// from the side of the arrow while a picture of the old one leaves the other way. A second
// arrow mid-slide starts a new slide from where the pages are and lands on its month.
TEST_F(CalendarPickerTest, TheArrowsSlideTheMonthsAndASecondTapMidSlideLandsOnItsMonth)
{
    struct Case {
        const char *name;
        QList<bool> taps; // true: next
        QDate landsOn;
        int days;
    };
    const Case cases[] = {
        {"next", {true}, QDate(2024, 2, 1), 29},
        {"previous", {false}, QDate(2023, 12, 1), 31},
        {"next twice", {true, true}, QDate(2024, 3, 1), 31},
        {"next then previous", {true, false}, QDate(2024, 1, 1), 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *picker = make(QDate(2024, 1, 15), QDate(2020, 1, 1), QDate(2030, 12, 31), QDate(2024, 1, 10));
        const int rest = picker->dayGrid()->x();
        const int y = picker->dayGrid()->y();
        int previousX = 0;
        for (qsizetype i = 0; i < c.taps.size(); ++i) {
            const int direction = c.taps[i] ? 1 : -1;
            // The first tap starts from the resting place, a later one from wherever the running
            // slide has brought the grid.
            const int before = i == 0 ? rest : picker->dayGrid()->x();
            tap(c.taps[i] ? picker->nextButton() : picker->previousButton());
            ASSERT_TRUE(picker->isSliding());
            ASSERT_NE(picker->leavingPage(), nullptr);
            // A page is 296 px wide. If the first slide has the grid at rest + 40, a second next
            // starts the new page at rest + 336, while a previous starts it at rest - 256.
            EXPECT_EQ(picker->dayGrid()->x(), before + direction * 296) << "the new page starts a page away";
            EXPECT_EQ(picker->leavingPage()->x(), before) << "the leaving page starts where the last one was";
            advance(100);
            const int mid = picker->dayGrid()->x();
            EXPECT_NE(mid, rest);
            EXPECT_EQ(direction > 0, mid > rest) << "it comes in from the arrow's side";
            // The two pages stay exactly one page width apart during the slide, so no gap or
            // overlap opens between them.
            EXPECT_EQ(picker->leavingPage()->x(), mid - direction * 296);
            EXPECT_EQ(picker->dayGrid()->y(), y);
            previousX = mid;
        }
        EXPECT_NE(previousX, rest);
        // The 10 ms on top carry the clock past the end of the slide, after which the leaving
        // picture must be gone.
        advance(CalendarPicker::kSlideMs + 10);
        flush();
        EXPECT_FALSE(picker->isSliding());
        EXPECT_EQ(picker->leavingPage(), nullptr);
        EXPECT_EQ(picker->dayGrid()->x(), rest) << "the page lands in place";
        EXPECT_EQ(picker->displayedMonth(), c.landsOn);
        EXPECT_NE(picker->dayButton(c.days), nullptr);
        EXPECT_EQ(picker->dayButton(c.days + 1), nullptr);
        delete picker;
    }
}

// Assistive technology hears the first date when the picker appears, the month after
// every page change and the month or year after a change of mode; the controls carry
// names it can read.
TEST_F(CalendarPickerTest, AnnouncesTheDateTheMonthAndTheModeAndNamesItsControls)
{
    QStringList heardTexts;
    // Built by hand instead of through make(), because the first announcement comes when the
    // picker is shown and the signal has to be connected before that.
    auto *picker = new CalendarPicker(QDate(2024, 1, 15), QDate(2020, 1, 1), QDate(2030, 12, 31), {},
                                      QDate(2024, 1, 10), page);
    QObject::connect(picker, &CalendarPicker::announced, picker, [&](const QString &text) { heardTexts << text; });
    picker->move(10, 10);
    picker->show();
    flush();
    const auto alerts = [&] { return int(heardTexts.size()); };
    auto *announcer = picker->findChild<QWidget *>(QStringLiteral("calendarAnnouncer"));
    ASSERT_NE(announcer, nullptr);
    // A fixed locale keeps the expected text the same on every machine, such as Monday, January
    // 15, 2024.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(picker->announcement(), english.toString(QDate(2024, 1, 15), QLocale::LongFormat));
    EXPECT_EQ(announcer->accessibleName(), picker->announcement()) << "the live region carries it";
    EXPECT_EQ(alerts(), 1);

    struct Step {
        const char *name;
        std::function<void()> act;
        QString heard;
    };
    // The steps run in order on one picker, each starting from the month and mode the one before
    // it left.
    const Step steps[] = {
        {"next month", [&] { tap(picker->nextButton()); }, QStringLiteral("February 2024")},
        {"previous month", [&] { tap(picker->previousButton()); }, QStringLiteral("January 2024")},
        {"year mode", [&] { tap(picker->modeToggle()); }, QStringLiteral("2024")},
        {"back to days", [&] { tap(picker->modeToggle()); }, QStringLiteral("January 2024")},
        {"arrow key into the next month", [&] {
             // Focus starts on the selected 15 January, and three weeks down go through 22 and 29
             // January to 5 February. Only the last key changes the page, so the three keys must
             // give one announcement.
             picker->dayGrid()->setFocus();
             flush();
             for (int i = 0; i < 3; ++i)
                 key(picker, Qt::Key_Down);
         }, QStringLiteral("February 2024")},
    };
    int heard = alerts();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        advance(CalendarPicker::kSlideMs + 10);
        EXPECT_EQ(picker->announcement(), step.heard);
        EXPECT_EQ(announcer->accessibleName(), step.heard);
        // Counting the signals catches a text announced twice, which comparing the current text
        // alone would miss.
        EXPECT_EQ(alerts(), heard + 1);
        heard = alerts();
    }
    EXPECT_EQ(picker->previousButton()->accessibleName(), QStringLiteral("Previous month"));
    EXPECT_EQ(picker->nextButton()->accessibleName(), QStringLiteral("Next month"));
    // The last step leaves February 2024 on show, a leap year, so day 29 exists.
    EXPECT_EQ(picker->dayButton(29)->accessibleName(), english.toString(QDate(2024, 2, 29), QLocale::LongFormat));
}

TEST_F(CalendarPickerTest, WritesGalleryPngs)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    // save() returns a bool that is added as 0 or 1, so two themes with two modes each must add up
    // to 4.
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // Waits out the theme's colour change, so the pictures show the final colours.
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
    // The theme mode is global, so it is put back for the tests that follow.
    UiGlobals::setThemeMode(ThemeMode::light);
    advance(kThemeAnimationMs + 20);
    EXPECT_EQ(written, 4);
}

} // namespace
