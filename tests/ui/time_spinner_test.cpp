/*
 * Checks a TimeSpinner, whose hour, minute and day-half wheels together give one time. A test
 * builds it on a start time, drags a wheel with synthetic mouse events and lets it settle, then
 * compares the shown values with the times the callback collected. Minutes go in steps of the
 * interval, and hours run to 12, so the day half tells morning from afternoon.
 */
#include "ui_fixture.h"

#include "app/ui/time_spinner.h"
#include "tests/support/build_paths.h"

#include <QDir>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

class TimeSpinnerTest : public UiTest {
protected:
    // The callback adds to reports, so a test sees the reported times and also how many reports a
    // drag caused.
    TimeSpinner *make(const QDateTime &time, int interval)
    {
        auto *spinner = new TimeSpinner(time, interval, [this](const QDateTime &t) { reports.push_back(t); },
                                        QStringLiteral("AM"), QStringLiteral("PM"), page);
        spinner->setGeometry(10, 10, 248, 156);
        spinner->show();
        flush();
        return spinner;
    }
    // Drags a wheel by `rows` rows (positive: the content moves up, later rows come in),
    // resting before letting go so that nothing flings, then lets it settle.
    static void drag(SpinnerWheel *wheel, double rows, bool fling = false)
    {
        const int x = wheel->width() / 2;
        // 3.4 rows of 40 px are 136 px. Upward drags start near the bottom and downward ones near
        // the top for room; longer drags leave the wheel, but QTest still sends them to it.
        const int distance = int(rows * SpinnerWheel::kRowHeight);
        const int startY = distance > 0 ? 150 : 5;
        QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(x, startY));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            advance(16);
            QTest::mouseMove(wheel, QPoint(x, startY - distance * i / steps));
        }
        if (!fling)
            advance(200);
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(x, startY - distance));
        // Lets a fling or the spring to the nearest row end, so the caller finds the wheel at rest
        // and the time reported.
        advance(1200);
    }
    static QDateTime at(int h, int m, int s = 0) { return QDateTime(QDate(2026, 3, 3), QTime(h, m, s)); }

    std::vector<QDateTime> reports;
};

TEST_F(TimeSpinnerTest, StartsOnTheWheelsOfTheTime)
{
    struct Case {
        QDateTime time;
        int interval;
        QStringList shown;
    };
    // 14:07 has no row of its own at an interval of 5 and starts on 5. Midnight and noon both show
    // 12, told apart by AM and PM.
    const Case cases[] = {
        {at(14, 7), 5, {"2", "5", "PM"}},
        {at(0, 30), 1, {"12", "30", "AM"}},
        {at(12, 0), 1, {"12", "0", "PM"}},
        {at(9, 45), 15, {"9", "45", "AM"}},
        {at(23, 59), 1, {"11", "59", "PM"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        auto *spinner = make(c.time, c.interval);
        EXPECT_EQ(spinner->shownValues(), c.shown);
        EXPECT_EQ(std::fmod(spinner->hourWheel()->offset(), SpinnerWheel::kRowHeight), 0);
        delete spinner;
    }
    EXPECT_TRUE(reports.empty()) << "nothing is reported before a wheel is moved";
}

TEST_F(TimeSpinnerTest, AQuarterHourWheelHasSixRowsAndDoesNotLoop)
{
    auto *spinner = make(at(9, 0), 15);
    SpinnerWheel *minutes = spinner->minuteWheel();
    // blank, 0, 15, 30, 45, blank: the range lets 0 and 45 reach the middle, no further.
    EXPECT_EQ(minutes->maxOffset(), 6 * 40 + 2 * 18 - 156);
    // The range above is 240 + 36 - 156 = 120 px, the three rows from 0 to 45. A drag of ten rows
    // therefore stops at 45 instead of wrapping round.
    drag(minutes, 10);
    EXPECT_EQ(spinner->shownValues().at(1), QStringLiteral("45"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), at(9, 45));
    drag(minutes, -10);
    EXPECT_EQ(spinner->shownValues().at(1), QStringLiteral("0"));
    EXPECT_EQ(reports.back(), at(9, 0));
}

TEST_F(TimeSpinnerTest, AStoppedWheelSettlesOnARowAndReportsTheTime)
{
    auto *spinner = make(at(9, 0, 42), 5);
    // 3.4 rows: the wheel springs back to the nearest row, 15 minutes.
    drag(spinner->minuteWheel(), 3.4);
    EXPECT_FALSE(spinner->minuteWheel()->isSettling());
    EXPECT_EQ(std::fmod(spinner->minuteWheel()->offset(), SpinnerWheel::kRowHeight), 0);
    EXPECT_EQ(spinner->shownValues(), (QStringList{"9", "15", "AM"}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], at(9, 15, 42)) << "the seconds of the start are kept";
}

TEST_F(TimeSpinnerTest, AFlingRunsThreeRowsFurther)
{
    auto *spinner = make(at(9, 0), 5);
    // Let go without a rest, one dragged row gains three more: 4 rows of 5 minutes are 20.
    drag(spinner->minuteWheel(), 1, true);
    EXPECT_EQ(spinner->shownValues().at(1), QStringLiteral("20"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], at(9, 20));
}

TEST_F(TimeSpinnerTest, HoursPassTwelveWithoutChangingTheDayHalf)
{
    auto *spinner = make(at(11, 10), 5);
    // Two rows on from 11 is 1. The half wheel is not moved, so the report is 1:10 and not 13:10.
    drag(spinner->hourWheel(), 2);
    EXPECT_EQ(spinner->shownValues(), (QStringList{"1", "10", "AM"}));
    EXPECT_EQ(reports.back(), at(1, 10));
    drag(spinner->halfWheel(), 1);
    EXPECT_EQ(spinner->shownValues(), (QStringList{"1", "10", "PM"}));
    EXPECT_EQ(reports.back(), at(13, 10)) << "the day half adds 12 hours";
}

TEST_F(TimeSpinnerTest, ALongScrollComesBackIntoTheMiddleCopy)
{
    // The hour wheel repeats its 12 rows, and 3 starts as row 12 + 3 = 15, in the middle copy.
    auto *spinner = make(at(3, 0), 1);
    SpinnerWheel *hours = spinner->hourWheel();
    // From 3 (row 15) up 12 rows: row 3 of the first copy.
    drag(hours, -12);
    EXPECT_EQ(spinner->shownValues().at(0), QStringLiteral("3"));
    EXPECT_EQ(hours->index(), 15) << "moved back into the middle copy";
    // The offset is one row less than the index, as the middle row has one above it.
    EXPECT_EQ(hours->offset(), 14 * 40);
    EXPECT_EQ(reports.back(), at(3, 0));
    // And down into the third copy.
    drag(hours, 13);
    EXPECT_EQ(spinner->shownValues().at(0), QStringLiteral("4"));
    // 15 + 13 = 28 lies in the third copy; 12 rows back is 16, the same hour 4.
    EXPECT_EQ(hours->index(), 16);
    EXPECT_EQ(reports.back(), at(4, 0));
}

TEST_F(TimeSpinnerTest, WritesGalleryPngs)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        advance(kThemeAnimationMs + 20);
        auto *spinner = make(at(14, 35), 5);
        spinner->setAutoFillBackground(true);
        spinner->setPalette(QPalette(popupFillColor()));
        flush();
        const QImage image = spinner->grab().toImage();
        // A successful save adds 1, so both themes must be written to reach 2.
        written += image.save(dir + QStringLiteral("/time_spinner_") +
                              (mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                              QStringLiteral(".png"));
        delete spinner;
    }
    UiGlobals::setThemeMode(ThemeMode::light);
    advance(kThemeAnimationMs + 20);
    EXPECT_EQ(written, 2);
}

} // namespace
