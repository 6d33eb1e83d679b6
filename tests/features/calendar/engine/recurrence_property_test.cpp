// Random rules from the grammar the engine reads, with garbage mixed in: every expansion
// ends, in increasing order, within the range, and a range is a slice of a wider one.

#include "app/features/calendar/engine/core/recurrence_expansion.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <random>

using namespace quorin::calendar_engine;
using std::chrono::milliseconds;

namespace {

// Puts a FREQ part first and adds zero to four further parts drawn independently, so a rule may
// repeat a key, carry COUNT and UNTIL together, or hold an empty or unusable value. The expansion
// has to cope with all of these, not just with well-formed rules.
QString randomRule(std::mt19937 &random)
{
    // Both bounds of the distribution are inclusive, hence size() - 1; an empty option list would
    // wrap that around to a huge index.
    auto pick = [&random](std::initializer_list<const char *> options) {
        std::uniform_int_distribution<size_t> index(0, options.size() - 1);
        return QString::fromLatin1(*(options.begin() + index(random)));
    };
    auto num = [&random](int low, int high) { return QString::number(std::uniform_int_distribution<int>(low, high)(random)); };
    QStringList parts{QStringLiteral("FREQ=") + pick({"DAILY", "WEEKLY", "MONTHLY", "YEARLY", "HOURLY", ""})};
    const int extra = std::uniform_int_distribution<int>(0, 4)(random);
    for (int i = 0; i < extra; ++i) {
        switch (std::uniform_int_distribution<int>(0, 7)(random)) {
        case 0: parts << QStringLiteral("INTERVAL=") + num(-1, 14); break;
        case 1: parts << QStringLiteral("COUNT=") + num(-1, 40); break;
        // The endings give a plain date (20240301), a UTC time, a time without a zone, and 202413,
        // which is no complete date.
        case 2: parts << QStringLiteral("UNTIL=2024") + pick({"0301", "1231T120000Z", "0615T080000", "13"}); break;
        case 3: parts << QStringLiteral("BYDAY=") + pick({"MO", "2TU,TH", "-1FR", "5SU", "XX", "", "MO,WE,FR,SA,SU"}); break;
        case 4: parts << QStringLiteral("BYMONTHDAY=") + num(-3, 33); break;
        case 5: parts << QStringLiteral("BYMONTH=") + num(-1, 14); break;
        case 6: parts << QStringLiteral("BYSETPOS=") + num(-3, 3); break;
        default: parts << pick({"WKST=MO", ";", "=", ","}); break;
        }
    }
    return parts.join(QLatin1Char(';'));
}

TEST(EngineRecurrenceProperty, RandomRulesEndInOrderInsideTheRangeAndSliceConsistently)
{
    std::mt19937 random(20240101); // fixed seed: the same rules on every run
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    // Whichever limit comes first ends the loop, so a slow machine checks fewer rules instead of
    // running longer.
    while (clock.elapsed() < 3000 && runs < 20000) {
        // All draws share one generator, so adding or removing a draw changes every later rule and
        // range of the sequence.
        const QString rule = randomRule(random);
        const QDateTime S = QDateTime(QDate(2023, 1, 1).addDays(std::uniform_int_distribution<int>(0, 700)(random)),
                                      QTime(std::uniform_int_distribution<int>(0, 23)(random), 30));
        // Whole minutes from 0 to 4320, so both empty events and ones spanning three days occur.
        const milliseconds D(qint64(std::uniform_int_distribution<int>(0, 3 * 24 * 60)(random)) * 60'000);
        const QDateTime R0(QDate(2023, 6, 1).addDays(std::uniform_int_distribution<int>(0, 600)(random)), QTime(0, 0));
        const QDateTime R1(R0.date().addDays(std::uniform_int_distribution<int>(0, 45)(random)), QTime(23, 59, 59));

        QElapsedTimer one;
        one.start();
        // The end of the range is passed before its start.
        const QList<QDateTime> starts = recurrenceOccurrences(rule, S, D, R1, R0);
        ASSERT_LT(one.elapsed(), 1000) << qPrintable(rule);
        for (qsizetype i = 0; i < starts.size(); ++i) {
            // The strict comparison rejects a start given twice as well as one out of order.
            if (i > 0) {
                ASSERT_LT(starts[i - 1], starts[i]) << qPrintable(rule) << " gives "
                                                    << qPrintable(starts[i - 1].toString(Qt::ISODate)) << " then "
                                                    << qPrintable(starts[i].toString(Qt::ISODate));
            }
            ASSERT_LE(starts[i].date(), R1.date()) << qPrintable(rule);
            // An occurrence may start before the range if it reaches into it: with two days'
            // duration, a start on 30 May belongs to a range beginning on 1 June.
            ASSERT_GE(addWallClockDuration(starts[i], D).date(), R0.date()) << qPrintable(rule);
        }
        // The same rule over a range 30 days wider on each side holds these starts.
        const QList<QDateTime> wide = recurrenceOccurrences(rule, S, D, R1.addDays(30), R0.addDays(-30));
        // Cuts the wider result with the same two date conditions checked above. Equality then
        // also catches starts the narrow call missed, which the checks on its own list cannot see.
        QList<QDateTime> slice;
        for (const QDateTime &t : wide) {
            if (t.date() <= R1.date() && addWallClockDuration(t, D).date() >= R0.date())
                slice << t;
        }
        ASSERT_EQ(starts, slice) << qPrintable(rule) << " from " << qPrintable(S.toString(Qt::ISODate)) << " range "
                                 << qPrintable(R0.toString(Qt::ISODate)) << " lasting " << D.count() / 60000 << " min";
        ++runs;
    }
    RecordProperty("runs", runs);
    // Keeps the test from passing after hardly any rules.
    EXPECT_GT(runs, 200);
}

} // namespace
