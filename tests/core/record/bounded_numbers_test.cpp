#include "app/core/record/bounded_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorin::record {
namespace {

TEST(BoundedNumbers, OnlyWholeNumbersWithinTheRangeConvert)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        std::optional<qint64> asInt64;
        std::optional<quint64> asUint64;
        std::optional<int> asInt;
    };
    const Case cases[] = {
        {0, 0, 0u, 0},
        {42, 42, 42u, 42},
        {-7, -7, std::nullopt, -7},
        {2.5, std::nullopt, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt, std::nullopt},
        {-1e300, std::nullopt, std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt, std::nullopt},
        // -2^63 is the smallest qint64; 2^63 is one past the largest.
        {-9223372036854775808.0, std::numeric_limits<qint64>::min(), std::nullopt, std::nullopt},
        {9223372036854775808.0, std::nullopt, 9223372036854775808ull, std::nullopt},
        {18446744073709551616.0, std::nullopt, std::nullopt, std::nullopt},
        {2147483647.0, 2147483647, 2147483647u, 2147483647},
        {2147483648.0, 2147483648LL, 2147483648u, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wholeNumberAs<qint64>(c.value), c.asInt64) << c.value;
        EXPECT_EQ(wholeNumberAs<quint64>(c.value), c.asUint64) << c.value;
        EXPECT_EQ(wholeNumberAs<int>(c.value), c.asInt) << c.value;
    }
    EXPECT_EQ(wholeNumberAs<int>(QJsonValue(QStringLiteral("3"))), std::nullopt);
    EXPECT_EQ(wholeNumberAs<int>(QJsonValue(3)), 3);
}

TEST(BoundedNumbers, ClampingAndProductsStayWithinTheRange)
{
    EXPECT_EQ(clampedNumberAs<int>(1e300, 0, 100), 100);
    EXPECT_EQ(clampedNumberAs<int>(-1e300, 0, 100), 0);
    EXPECT_EQ(clampedNumberAs<int>(std::nan(""), 0, 100), 0);
    EXPECT_EQ(clampedNumberAs<int>(42.9, 0, 100), 42);
    EXPECT_EQ(saturatingProduct(2147483647, 1000), std::numeric_limits<int>::max());
    EXPECT_EQ(saturatingProduct(-2147483647, 1000), std::numeric_limits<int>::min());
    EXPECT_EQ(saturatingProduct(-3, -4), 12);
    EXPECT_EQ(saturatingProduct<qint64>(std::numeric_limits<qint64>::min(), -1), std::numeric_limits<qint64>::max());
}

} // namespace
} // namespace quorin::record
