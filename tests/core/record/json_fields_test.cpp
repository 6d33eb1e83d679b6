#include "app/core/errors.h"
#include "app/core/record/json_fields.h"
#include "app/core/record/record_fields.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorin;

namespace {

// The value of "n" in `{"n": <text>}`, as the JSON parser hands it over.
QJsonObject withNumber(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("{\"n\": ") + text + "}").object();
}

} // namespace

// One rule for every integer of every record: any number, truncated toward zero; one
// outside the 64-bit range, or not a number, fails. The key reader and the reader of list
// items and map values agree on each value.
TEST(RecordIntegers, OneRangeRuleForKeysAndNestedValues)
{
    struct Case {
        const char *json;
        std::optional<qint64> expected; // none: the read fails with TypeError
    };
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"2.7", 2},
        {"-2.9", -2},
        {"-0.5", 0},
        {"1e3", 1000},
        // Beyond 2^53 an integer keeps its digits.
        {"9007199254740993", Q_INT64_C(9007199254740993)},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        // The largest double below 2^63.
        {"9.2233720368547748e18", Q_INT64_C(9223372036854774784)},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854777856", std::nullopt},
        {"1e19", std::nullopt},
        {"-1e19", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject object = withNumber(c.json);
        ASSERT_TRUE(object.contains(QStringLiteral("n")));
        const QJsonValue value = object.value(QStringLiteral("n"));
        if (c.expected) {
            EXPECT_EQ(json::optionalInt(object, QStringLiteral("n")), c.expected);
            EXPECT_EQ(record::intFrom(value, QStringLiteral("n")), *c.expected);
        } else {
            EXPECT_THROW(json::optionalInt(object, QStringLiteral("n")), TypeError);
            EXPECT_THROW(record::intFrom(value, QStringLiteral("n")), TypeError);
        }
    }
    // Values no JSON text makes, but a record built in code may hold.
    for (const double odd : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(odd);
        EXPECT_THROW(record::intFrom(QJsonValue(odd), QStringLiteral("n")), TypeError);
    }
    // Absent and null are unset, not zero.
    EXPECT_EQ(json::optionalInt(QJsonObject{}, QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(json::optionalInt(withNumber("null"), QStringLiteral("n")), std::nullopt);
}

TEST(RecordIntegers, ErrorsNameTheKeyAndTheFault)
{
    try {
        json::optionalInt(withNumber("\"12\""), QStringLiteral("n"));
        ADD_FAILURE() << "read a text as a number";
    } catch (const TypeError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("\"n\" must be a number, found string"));
    }
    try {
        json::optionalInt(withNumber("1e19"), QStringLiteral("n"));
        ADD_FAILURE() << "read a number outside the range";
    } catch (const TypeError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("\"n\" is a number outside the integer range"));
    }
}

// The form the program writes itself is read without the general pattern: it must read as
// the pattern reads it, and a text that only resembles it must still go to the pattern.
TEST(RecordDates, TheWrittenFormReadsAsTheGeneralPatternReadsIt)
{
    const QDate day(2025, 1, 2);
    struct Case {
        const char *text;
        QDateTime expected; // invalid: not a date
    };
    const Case cases[] = {
        {"2025-01-02T03:04:05.678Z", QDateTime(day, QTime(3, 4, 5, 678), Qt::UTC)},
        {"2025-01-02T03:04:05.678", QDateTime(day, QTime(3, 4, 5, 678), Qt::LocalTime)},
        {"0999-12-31T23:59:59.999Z", QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        {"2025-01-02t03:04:05.678z", QDateTime(day, QTime(3, 4, 5, 678), Qt::UTC)},
        {"2025-01-02T03:04:05.678+01:00", QDateTime(day, QTime(2, 4, 5, 678), Qt::UTC)},
        {"2025-01-02 03:04:05.678Z", QDateTime(day, QTime(3, 4, 5, 678), Qt::UTC)},
        {"2025-01-02T03:04:05,678Z", QDateTime(day, QTime(3, 4, 5, 678), Qt::UTC)},
        {"2025-01-02T03:04:05.6789Z", QDateTime(day, QTime(3, 4, 5, 678), Qt::UTC)},
        {"2025-02-30T03:04:05.678Z", QDateTime()},
        {"2025-01-02T24:00:00.000Z", QDateTime()},
        {"2025-01-02T03:04:60.000Z", QDateTime()},
        {"2025-01-02T03:04:05.678X", QDateTime()},
        {"2025-01-02T03:04:05.6a8Z", QDateTime()},
        {"2025-01-02T03:04:05.678ZZ", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime read = record::parseIsoDateTime(QString::fromUtf8(c.text));
        EXPECT_EQ(read.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(read, c.expected);
            EXPECT_EQ(read.timeSpec(), c.expected.timeSpec());
        }
    }
    // Digits of another script are no digits to the pattern either.
    EXPECT_FALSE(record::parseIsoDateTime(QStringLiteral("2025-01-02T03:04:05.67") + QChar(0x0668) + QLatin1Char('Z')).isValid());
}
