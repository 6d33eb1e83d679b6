// The date and time panel and the time entry fields under a zone with daylight-saving
// changes. The cases run in a child run of this binary with TZ=Europe/Berlin, so the
// zone is set before anything reads it; in the normal run they are skipped.
#include "ui_fixture.h"

#include "app/ui/calendar_picker.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/date_time_picker_field.h"
#include "app/ui/quorin_button.h"
#include "app/ui/time_spinner.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

// Environment variable that the parent test sets to 1 for the child run; without it SetUp skips
// the Berlin cases.
constexpr char kChildFlag[] = "QUORIN_BERLIN_CHILD";

// No zone is passed, so Qt reads the date and time in the process's local zone, and the offset
// from UTC follows TZ.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Fixture for cases that need Berlin time, with helpers that work the wheels and the calendar
// through mouse events.
class BerlinTest : public UiTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the base set-up is not run for a skipped case.
        if (qgetenv(kChildFlag) != "1")
            GTEST_SKIP() << "runs in the Europe/Berlin child of PickersUnderBerlinTime";
        UiTest::SetUp();
        // Two hours ahead of UTC in July and one in January prove that TZ took effect; otherwise
        // the offsets expected below would mean nothing.
        ASSERT_EQ(local(2026, 7, 1, 12, 0).offsetFromUtc(), 7200) << "the child runs on Berlin time";
        ASSERT_EQ(local(2026, 1, 1, 12, 0).offsetFromUtc(), 3600);
    }
    // Turns a wheel by the given number of rows. Positive rows drag upwards from y = 150 and lead
    // to later values; negative rows drag downwards from y = 5.
    static void drag(SpinnerWheel *wheel, double rows)
    {
        const int x = wheel->width() / 2;
        const int distance = int(rows * SpinnerWheel::kRowHeight);
        const int startY = distance > 0 ? 150 : 5;
        QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(x, startY));
        for (int i = 1; i <= 4; ++i) {
            advance(16);
            // The fourth step covers the full distance, so the last move and the release are at
            // the same point.
            QTest::mouseMove(wheel, QPoint(x, startY - distance * i / 4));
        }
        // The pointer rests before the release so that the drag does not end in a fast movement;
        // the longer wait afterwards gives the wheel time to settle.
        advance(200);
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(x, startY - distance));
        advance(1200);
    }
    // Clicks a day after paging to its month. It pages forwards only, so the day must not lie
    // before the month on display.
    static void tapDay(CalendarPicker *calendar, QDate day)
    {
        while (calendar->displayedMonth() < QDate(day.year(), day.month(), 1)) {
            QTest::mouseClick(calendar->nextButton(), Qt::LeftButton, {}, QPoint(5, 5));
            flush();
        }
        // Looked up after the paging because dayButton takes just a day number, which means the
        // month on display.
        QuorinButton *button = calendar->dayButton(day.day());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        flush();
    }
};

// Each row: the mode and value the panel opens with, what the user does, and the local
// date-times reported (with their offsets from UTC, which tell the two sides of each
// daylight-saving change apart).
TEST_F(BerlinTest, PanelReportsLocalDateTimesAcrossBothDaylightSavingChanges)
{
    enum class Action { pickDay, spinMinutes, spinHours, pickThenSpinMinutes };
    struct Report {
        QDateTime at;
        int offset;
    };
    // The day matters to the actions that pick and the rows to those that spin. A row is one wheel
    // step: an hour, or five minutes with the interval passed below.
    struct Case {
        const char *name;
        DateTimePickerMode mode;
        QDateTime value;
        Action action;
        QDate day;
        double rows;
        std::vector<Report> reports;
        bool closes;
    };
    // Three minute rows turn 9:00 into 9:15, and nine turn 22:00 into 22:45. Two hour rows on 25
    // October turn 1:00 into 3:00 on the clock, although three hours pass because the hour from
    // 2:00 occurs twice. The combined case expects two reports, one for the day and one for the
    // minutes, and the panel stays open; a pick in date mode closes it.
    const std::vector<Case> cases = {
        {"date keeps the time", DateTimePickerMode::date, local(2026, 3, 3, 14, 30), Action::pickDay, QDate(2026, 3, 10), 0,
         {{local(2026, 3, 10, 14, 30), 3600}}, true},
        {"date onto the spring change", DateTimePickerMode::date, local(2026, 3, 28, 9, 15), Action::pickDay,
         QDate(2026, 3, 29), 0, {{local(2026, 3, 29, 9, 15), 7200}}, true},
        {"date onto the autumn change", DateTimePickerMode::date, local(2026, 10, 24, 18, 0), Action::pickDay,
         QDate(2026, 10, 25), 0, {{local(2026, 10, 25, 18, 0), 3600}}, true},
        {"date back over the spring change", DateTimePickerMode::date, local(2026, 4, 2, 0, 30), Action::pickDay,
         QDate(2026, 4, 1), 0, {{local(2026, 4, 1, 0, 30), 7200}}, true},
        {"time on the spring day", DateTimePickerMode::time, local(2026, 3, 29, 9, 0), Action::spinMinutes, {}, 3,
         {{local(2026, 3, 29, 9, 15), 7200}}, false},
        {"time through the repeated hour", DateTimePickerMode::time, local(2026, 10, 25, 1, 0), Action::spinHours, {}, 2,
         {{local(2026, 10, 25, 3, 0), 3600}}, false},
        {"date then time", DateTimePickerMode::dateAndTime, local(2026, 3, 28, 22, 0), Action::pickThenSpinMinutes,
         QDate(2026, 3, 29), 9, {{local(2026, 3, 29, 22, 0), 7200}, {local(2026, 3, 29, 22, 45), 7200}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QDateTime> reports;
        auto *holder = new QWidget;
        // The panel sits in a route of its own so that a pick has something to close. The QPointer
        // allows for the route being deleted once it is closed.
        QPointer<Route> route = root->pushPage(holder, QStringLiteral("/popup"));
        auto *field = new DatePickerField(c.value, 5, c.mode, [&](const QDateTime &v) { reports.push_back(v); },
                                          ThemeColor(&popupFillColor), holder);
        field->move(0, 0);
        field->show();
        flush();
        switch (c.action) {
        case Action::pickDay:
            tapDay(field->body()->calendar(), c.day);
            break;
        case Action::spinMinutes:
            drag(field->body()->spinner()->minuteWheel(), c.rows);
            break;
        case Action::spinHours:
            drag(field->body()->spinner()->hourWheel(), c.rows);
            break;
        case Action::pickThenSpinMinutes:
            tapDay(field->body()->calendar(), c.day);
            drag(field->body()->spinner()->minuteWheel(), c.rows);
            break;
        }
        // Stops on a different count, since the loop below indexes both lists with the same
        // position.
        ASSERT_EQ(reports.size(), c.reports.size());
        for (size_t i = 0; i < reports.size(); ++i) {
            // QDateTime equality compares instants, so the local date, time and offset are checked
            // separately as well.
            EXPECT_EQ(reports[i], c.reports[i].at) << i;
            EXPECT_EQ(reports[i].date(), c.reports[i].at.date()) << i;
            EXPECT_EQ(reports[i].time(), c.reports[i].at.time()) << i;
            EXPECT_EQ(reports[i].offsetFromUtc(), c.reports[i].offset) << i;
        }
        const bool closed = !route || route->isClosed();
        EXPECT_EQ(closed, c.closes);
        if (!closed)
            route->close();
        // Gives the closing route time to finish before the next case pushes its own.
        advance(400);
        flush();
    }
}

TEST_F(BerlinTest, ARebuildWithANewValueStartsTheWorkingValueAfresh)
{
    std::vector<QDateTime> reports;
    DatePickerField field(local(2026, 3, 28, 8, 0), 5, DateTimePickerMode::dateAndTime,
                          [&](const QDateTime &v) { reports.push_back(v); }, std::nullopt, page);
    field.show();
    flush();
    tapDay(field.body()->calendar(), QDate(2026, 3, 29));
    // Drops the working value left by the first pick. The next pick must join its day to 20:10,
    // not to the earlier 8:00. The total of two reports also shows that setValue reports nothing
    // itself.
    field.setValue(local(2026, 10, 24, 20, 10));
    flush();
    EXPECT_EQ(field.body()->workingValue(), local(2026, 10, 24, 20, 10));
    tapDay(field.body()->calendar(), QDate(2026, 10, 25));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], local(2026, 10, 25, 20, 10));
    EXPECT_EQ(reports[1].offsetFromUtc(), 3600);
}

// The time fields step over midnight by calendar days: on the days of the changes a
// 24-hour step would land an hour off.
TEST_F(BerlinTest, TimeFieldsStepOverMidnightOnTheChangeDaysByCalendarDays)
{
    struct Case {
        QDateTime start;
        Qt::Key key;
        QDateTime reported;
        int offset;
    };
    // 25 October has 25 hours in Berlin: 24 hours before its 23:59 is 00:59 on the same day, not
    // 23:59 on the 24th.
    const Case cases[] = {
        {local(2026, 3, 29, 0, 0), Qt::Key_Down, local(2026, 3, 28, 23, 59), 3600},
        {local(2026, 3, 29, 23, 59), Qt::Key_Up, local(2026, 3, 30, 0, 0), 7200},
        {local(2026, 10, 25, 0, 0), Qt::Key_Down, local(2026, 10, 24, 23, 59), 7200},
        {local(2026, 10, 25, 23, 59), Qt::Key_Up, local(2026, 10, 26, 0, 0), 3600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
        std::vector<QDateTime> reports;
        // Declared inside the loop, so each field is destroyed and leaves the page before the next
        // one is made.
        DateTimePickerField field(c.start, [&](const QDateTime &v) { reports.push_back(v); }, page);
        field.show();
        field.input(DateTimePickerField::Input::minute)->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(field.input(DateTimePickerField::Input::minute), c.key);
        // The step over midnight reports at once, while the input still has the focus.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].date(), c.reported.date());
        EXPECT_EQ(reports[0].time(), c.reported.time());
        EXPECT_EQ(reports[0].offsetFromUtc(), c.offset);
    }
}

TEST_F(BerlinTest, RangedCalendarCountsTenYearsInCalendarDays)
{
    RangedCalendar calendar(std::nullopt, [](QDate) {}, page);
    EXPECT_EQ(calendar.firstDate(), QDate(1970, 1, 1)) << "the epoch's first instant is 01:00 in Berlin";
    // 3652 days are ten years of 365 days plus two leap days. The span is a fixed number of days,
    // so when three leap days fall within it the last date is a day short of the same date ten
    // years on.
    EXPECT_EQ(calendar.lastDate(), QDate::currentDate().addDays(3652));
}

// Starts this same binary again with the zone and the flag set, limited to the Berlin cases, and
// judges the run by its exit code and its printed summary.
TEST(PickersUnderBerlinTime, AllCasesPassInAChildRunWithTzEuropeBerlin)
{
    QProcess child;
    // Starts from the current environment so that the child keeps the parent's other settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QString::fromLatin1(kChildFlag), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Joins the error stream to the standard output, so the failure messages below can show both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BerlinTest.*")});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when tests are skipped or the filter matches none, so the summary is
    // read too. The 4 is the number of BerlinTest cases and must change when one is added or
    // removed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 4 tests."))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
}

class DatePickerGalleryTest : public UiTest {};

// Saves the combined panel and the time entry fields as pictures, once per theme.
TEST_F(DatePickerGalleryTest, WritesPngsOfThePanelInEachMode)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    // save returns a bool that is added as 0 or 1, so two pictures in two themes give 4 when all
    // were written.
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // A theme change is animated; waiting slightly longer than the animation makes the
        // pictures show the final colours.
        advance(kThemeAnimationMs + 20);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        DatePickerField both(QDateTime(QDate(2026, 3, 10), QTime(18, 45)), 5, DateTimePickerMode::dateAndTime,
                             [](const QDateTime &) {}, ThemeColor(&popupFillColor), page);
        both.adjustSize();
        both.show();
        flush();
        written += both.grab().save(dir + QStringLiteral("/date_time_panel_") + theme + QStringLiteral(".png"));
        auto *fields = new DateTimePickerField(QDateTime(QDate(2026, 3, 10), QTime(9, 30)), {}, page);
        // Fills the widget with the scheme's background so that the picture does not depend on
        // what lies behind it.
        fields->setAutoFillBackground(true);
        fields->setPalette(QPalette(schemeBackgroundColor()));
        fields->adjustSize();
        fields->show();
        flush();
        written += fields->grab().save(dir + QStringLiteral("/time_entry_fields_") + theme + QStringLiteral(".png"));
        delete fields;
    }
    // Returns to the light theme and lets that change finish, so the dark theme is not left on for
    // later tests.
    UiGlobals::setThemeMode(ThemeMode::light);
    advance(kThemeAnimationMs + 20);
    EXPECT_EQ(written, 4);
}

} // namespace
