// The periods' bucket dates, the formulas, the merging of counts and the texts and chart
// numbers of the screens.

#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/logic/time_saved_texts.h"
#include "app/features/time_saved/ui/savings_picture.h"
#include "app/features/time_saved/ui/time_saved_dialog.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

UserActionEntity contextOf(UserActionType type, const char *provider, const char *identifier)
{
    UserActionEntity action;
    action.type = type;
    if (provider)
        action.oAuthType = QString::fromLatin1(provider);
    if (identifier)
        action.identifier = QString::fromLatin1(identifier);
    return action;
}

const UserActionEntity kGmail = contextOf(UserActionType::mail, "google", "a@b.c");
const UserActionEntity kTodo = contextOf(UserActionType::task, nullptr, "a@b.c");
const UserActionEntity kNamelessChat = contextOf(UserActionType::message, "slack", nullptr);

QDate dateOf(const QDateTime &time)
{
    return time.date();
}

} // namespace

TEST(TimeSavedBuckets, DatesOfEachPeriod)
{
    struct Case {
        const char *what;
        TimeSavedViewType period;
        QDate today;
        QDate reference;
        qsizetype count;
        QDate first;
        QDate last;
    };
    const QDate monday(2026, 3, 16);
    const QList<Case> cases{
        {"last 7 days end yesterday", TimeSavedViewType::last7days, monday, monday, 7, QDate(2026, 3, 9), QDate(2026, 3, 15)},
        {"last 12 weeks", TimeSavedViewType::last12weeks, monday, monday, 12, QDate(2025, 12, 22), QDate(2026, 3, 9)},
        {"this week on a Monday", TimeSavedViewType::thisWeek, monday, monday, 1, monday, monday},
        {"this week on a Sunday", TimeSavedViewType::thisWeek, QDate(2026, 3, 22), monday, 7, monday, QDate(2026, 3, 22)},
        {"this year on 1 January", TimeSavedViewType::thisYear, QDate(2026, 1, 1), monday, 1, QDate(2026, 1, 1), QDate(2026, 1, 1)},
        {"this month on the 1st", TimeSavedViewType::thisMonth, QDate(2026, 4, 1), monday, 1, QDate(2026, 4, 1), QDate(2026, 4, 1)},
        {"12 months in February", TimeSavedViewType::last12months, QDate(2026, 2, 10), monday, 12, QDate(2025, 3, 1), QDate(2026, 2, 1)},
        {"total, 3 days old: daily", TimeSavedViewType::total, monday, monday.addDays(-3), 4, monday.addDays(-3), monday},
        {"total, 20 days old: weekly", TimeSavedViewType::total, monday, monday.addDays(-20), 3, monday.addDays(-20), monday.addDays(-6)},
        {"total, 100 days old: monthly", TimeSavedViewType::total, monday, monday.addDays(-100), 4, QDate(2025, 12, 1), QDate(2026, 3, 1)},
        {"total, created tomorrow: none", TimeSavedViewType::total, monday, monday.addDays(1), 0, QDate(), QDate()},
    };
    for (const Case &c : cases) {
        const QList<QDateTime> dates = timeSavedBucketDates(c.period, c.reference, c.today);
        ASSERT_EQ(dates.size(), c.count) << c.what;
        if (c.count == 0)
            continue;
        EXPECT_EQ(dateOf(dates.first()), c.first) << c.what;
        EXPECT_EQ(dateOf(dates.last()), c.last) << c.what;
        EXPECT_EQ(dates.first().time(), QTime(0, 0)) << c.what;
    }
}

TEST(TimeSavedFormulas, HoursLowFocusAndTheSwitchRule)
{
    const QList<UserActionSwitchCountEntity> one{{120, kGmail, kTodo, 3600}};
    EXPECT_NEAR(timeSavedHours(one), 0.15 + 120.0 * 5 / 3600, 1e-9);
    EXPECT_NEAR(timeSavedHours(one) * kDefaultHourlyWage, 15.83, 0.005);
    EXPECT_EQ(timeSavedHours({}), 0);

    struct Gap {
        qint64 ms;
        qint64 seconds;
    };
    for (const Gap &gap : QList<Gap>{{570000, 570}, {570001, 300}, {12700, 12}, {0, 0}}) {
        UserActionEntity prev = kGmail;
        UserActionEntity next = kTodo;
        prev.createdAt = QDateTime(QDate(2026, 3, 16), QTime(9, 0));
        next.createdAt = prev.createdAt->addMSecs(gap.ms);
        EXPECT_EQ(lowFocusSeconds(prev, next), gap.seconds) << gap.ms;
    }
}

TEST(TimeSavedCounts, CountingMergingAndPublishing)
{
    // A pair no entry holds yet is added with one switch; a held pair grows.
    QList<UserActionSwitchCountEntity> list = withSwitchCounted({}, kGmail, kTodo, 30);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().count, 1);
    list = withSwitchCounted(list, kGmail, kTodo, 12);
    EXPECT_EQ(list.first().count, 2);
    EXPECT_EQ(list.first().totalLowFocusDuration, 42);

    const QList<UserActionSwitchCountEntity> merged =
        aggregateCounts({{{2, kGmail, kTodo, 10}, {1, kTodo, kGmail, 5}}, {{3, kGmail, kTodo, 20}}});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged.first().count, 5);
    EXPECT_EQ(merged.first().totalLowFocusDuration, 30);

    const QList<UserActionSwitchCountEntity> shown =
        publishableCounts({{1, kTodo, kGmail, 0}, {9, kGmail, kNamelessChat, 0}, {4, kGmail, kTodo, 0}});
    ASSERT_EQ(shown.size(), 2) << "a chat without its workspace's name is left out";
    EXPECT_EQ(shown.first().count, 4);
}

// What a list adds itself against the answers of its loads, each counting the switches
// made before the load began.
TEST(TimeSavedCounts, SwitchesAddedBesideLoadsAreCountedOnce)
{
    const QDateTime t0 = QDateTime::currentDateTime();
    auto switchAt = [&](int seconds) {
        UserActionSwitchEntity made;
        made.prevAction = kGmail;
        made.nextAction = kTodo;
        made.createdAt = t0.addSecs(seconds);
        return made;
    };
    const SwitchCounts none;
    const SwitchCounts one{{1, kGmail, kTodo, 0}};
    auto countOf = [](const std::optional<SwitchCounts> &list) { return list ? totalSwitchCount(*list) : -1; };

    CountedSwitches counted;
    EXPECT_EQ(countOf(counted.loaded(none, t0)), 0);
    EXPECT_EQ(countOf(counted.added(none, switchAt(1))), 1) << "made after the shown load began";
    EXPECT_EQ(countOf(counted.loaded(none, t0.addMSecs(500))), 1) << "a load begun before it lacks it";
    EXPECT_EQ(countOf(counted.loaded(one, t0.addSecs(2))), 1) << "a load begun after it holds it";
    EXPECT_EQ(countOf(counted.loaded(none, t0.addSecs(1))), -1) << "an answer older than the shown one is dropped";
    EXPECT_EQ(countOf(counted.added(one, switchAt(1))), -1) << "the shown answer holds it already";
    EXPECT_EQ(countOf(counted.added(one, switchAt(3))), 2);
}

TEST(TimeSavedAges, OneCountOfDaysForEveryScreenAndNoPeriodOfNoDays)
{
    const QDateTime now(QDate(2026, 3, 16), QTime(10, 0));
    EXPECT_EQ(userAgeInDays(std::nullopt, now), 1);
    EXPECT_EQ(userAgeInDays(QDateTime(QDate(2026, 3, 16), QTime(9, 0)), now), 1);
    EXPECT_EQ(userAgeInDays(QDateTime(QDate(2026, 3, 15), QTime(23, 0)), now), 2);
    // The share text and the summary read the same number.
    EXPECT_TRUE(daysShareText(userAgeInDays(now, now), 0, 0).startsWith(QStringLiteral("🙌 Only 1 day with")));
    EXPECT_EQ(periodLengthInDays(TimeSavedViewType::total, QDate(2026, 3, 17), QDate(2026, 3, 16)), 1);
    EXPECT_EQ(periodLengthInDays(TimeSavedViewType::thisWeek, QDate(), QDate(2026, 3, 18)), 3);
}

TEST(TimeSavedTexts, ShareTextsTooltipsAndTheirEncoding)
{
    EXPECT_EQ(periodShareText(TimeSavedViewType::last7days, 1.26, 62.5), QStringLiteral("Quorin helped you save 1.3 hours and $62.5 in the last 7 days"));
    EXPECT_TRUE(periodShareText(TimeSavedViewType::thisWeek, 0, 0).endsWith(QStringLiteral("$0 this week")));
    EXPECT_TRUE(periodShareText(TimeSavedViewType::total, 0, 0).endsWith(QStringLiteral(" in total")));
    EXPECT_EQ(daysShareText(3, 2, 100), QStringLiteral("🙌 Only 3 days with Quorin and I’ve already saved 2.0 hours and $100! Give it a try!"));
    EXPECT_EQ(savedTooltipText(TimeSavedViewType::last28days), QStringLiteral("Saved in the last 28 days"));
    EXPECT_EQ(savedTooltipText(TimeSavedViewType::total), QStringLiteral("Saved in total"));
    EXPECT_EQ(savedTooltipText(TimeSavedViewType::thisYear), QStringLiteral("Saved this year"));
    EXPECT_EQ(shareTargetLabel(TimeSavedShareType::linkedin), QStringLiteral("Linkedin"));
    EXPECT_EQ(shareTargetLabel(TimeSavedShareType::download), QStringLiteral("Download Image"));
    EXPECT_EQ(encodeUriComponent(QStringLiteral("a b\n$1 (ok)! ✨")), QStringLiteral("a%20b%0A%241%20(ok)!%20%E2%9C%A8"));
    EXPECT_EQ(shareComposerUrl(TimeSavedShareType::x, QStringLiteral("https://h"), QStringLiteral("t")),
              QStringLiteral("https://h/intent/tweet?text=t&hashtags=Quorin,Productivity"));
    // The suggested file name is a name, never a path.
    EXPECT_EQ(savingsImageFileName(QStringLiteral("../a/b\\c: d")), QStringLiteral("_a_b_c_ d.png"));
    EXPECT_EQ(savingsImageFileName(QStringLiteral("..")), QStringLiteral("savings.png"));
}

TEST(TimeSavedTexts, EquivalentsAndTheirPictures)
{
    struct Case {
        double value;
        const char *text;
        const char *unit;
        int pictures;
        bool more;
    };
    const QList<Case> cases{{2.52, "3", "burgers", 2, false}, {0.5, "0.5", "burgers", 1, false}, {1.0, "1", "burger", 1, false},
                            {0.6, "0.6", "burgers", 1, false}, {12.6, "13", "burgers", 12, true},
                            {9.4, "9", "burgers", 9, false}, {10, "10", "burgers", 10, true}};
    for (const Case &c : cases) {
        const QString text = equivalentCountText(c.value);
        EXPECT_EQ(text, QLatin1String(c.text)) << c.value;
        EXPECT_EQ(equivalentUnit(text, QStringLiteral("burger")), QLatin1String(c.unit)) << c.value;
        EXPECT_EQ(pictogramLefts(c.value).size(), c.pictures) << c.value;
        EXPECT_EQ(pictogramHasMore(c.value), c.more) << c.value;
    }
    const QList<double> three = pictogramLefts(3);
    EXPECT_EQ(three.first(), (140 - 36) / 2.0);
    EXPECT_EQ(three.last(), 24 + (140 - 36) / 2.0);
}

// More than nine pictures end in "...", which follows the strip, clear of the twelfth
// picture: against a picture of five, only the strip and the dots differ after the count.
TEST(TimeSavedPicture, TheDotsOfMoreThanNinePicturesFollowTheStrip)
{
    SavingsPicture few;
    few.periodCaption = QStringLiteral("Last 7 days");
    few.showStatistics = true;
    few.hours = 1;
    few.money = 50;
    few.episodes = 5;
    few.burgers = 5;
    const QImage plain = renderSavingsPicture(few, int(kSavingsPictureSize));
    // The left cell spans 42 to 246 in design space; its strip of pictures ends at 218.
    constexpr int stripEnd = 42 + 176;
    constexpr int cellEnd = 246;
    for (const double count : {10.0, 12.0, 40.0}) {
        SavingsPicture many = few;
        many.episodes = count;
        const QImage dotted = renderSavingsPicture(many, int(kSavingsPictureSize));
        ASSERT_EQ(dotted.size(), plain.size());
        int after = 0;
        for (int y = 0; y < dotted.height(); ++y) {
            for (int x = stripEnd + 1; x < cellEnd; ++x) {
                const QColor a = dotted.pixelColor(x, y);
                const QColor b = plain.pixelColor(x, y);
                after += std::abs(a.lightness() - b.lightness()) > 60 ? 1 : 0;
            }
        }
        EXPECT_GT(after, 6) << "the dots stand after the strip for " << count;
    }
}

TEST(TimeSavedChart, ScaleWideningWidthsAndLabels)
{
    const QDateTime day(QDate(2026, 3, 14), QTime(0, 0));
    const QList<TrendBar> one = widenedTrendBars({TrendBar{day, 0, false, false}});
    ASSERT_EQ(one.size(), 3);
    EXPECT_TRUE(one.first().filler && one.last().filler);
    EXPECT_EQ(one.first().date, day.addDays(-1));
    EXPECT_EQ(trendMaxY(one), 15);
    EXPECT_EQ(trendMaxY({TrendBar{day, 15, false, false}}), 15);
    EXPECT_EQ(trendMaxY({TrendBar{day, 15.01, false, false}}), 30);
    EXPECT_EQ(trendMaxY({TrendBar{day, 31, false, false}}), 45);
    EXPECT_EQ(widenedTrendBars(QList<TrendBar>(4)).size(), 4);

    EXPECT_EQ(trendBarWidth(TimeSavedViewType::total, 85), 20);
    EXPECT_EQ(trendBarWidth(TimeSavedViewType::total, 84), 10);
    EXPECT_EQ(trendBarWidth(TimeSavedViewType::total, 7), 24);
    EXPECT_EQ(trendBarWidth(TimeSavedViewType::last14days, 1), 16);
    EXPECT_TRUE(trendLabelShown(26, 28) && !trendLabelShown(27, 28));
    EXPECT_TRUE(trendLabelShown(30, 31) && !trendLabelShown(29, 31));
    EXPECT_TRUE(trendLabelShown(13, 13));
    EXPECT_EQ(trendDateLabel(TimeSavedViewType::last7days, day, 1), QStringLiteral("3/14"));
    EXPECT_EQ(trendDateLabel(TimeSavedViewType::thisYear, day, 1), QStringLiteral("Mar"));
    EXPECT_EQ(trendDateLabel(TimeSavedViewType::thisWeek, day, 1), QStringLiteral("Sat"));
    EXPECT_EQ(trendDateLabel(TimeSavedViewType::total, day, 85), QStringLiteral("Mar"));
    EXPECT_EQ(trendDateLabel(TimeSavedViewType::total, day, 84), QStringLiteral("3/14"));
}

TEST(TimeSavedWageField, KeepsTheDollarSignAndFourDigits)
{
    struct Case {
        const char *typed;
        int caret;
        const char *text;
        int placed;
    };
    const QList<Case> cases{{"$12345", 6, "$1234", 5}, {"50", 0, "$50", 3}, {"$1,500", 6, "$1500", 5},
                            {"$", 1, "$", 1},        {"$5a", 0, "$5", 1}};
    for (const Case &c : cases) {
        const WageFieldEdit edit = formatWageInput(QString::fromLatin1(c.typed), c.caret);
        EXPECT_EQ(edit.text, QLatin1String(c.text)) << c.typed;
        EXPECT_EQ(edit.caret, c.placed) << c.typed;
    }
}
