#include "app/features/mail/data/gmail_history.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorin;

// Gmail writes history ids as text; a number is read too, but only a whole one that fits.
TEST(GmailHistoryId, OnlyAWholeNumberThatFitsIsAnId)
{
    struct Case {
        QJsonValue id;
        std::optional<quint64> expected;
    };
    const Case cases[] = {
        {QStringLiteral("18446744073709551615"), 18446744073709551615ull},
        {QStringLiteral("not a number"), std::nullopt},
        {QJsonValue(1234567.0), 1234567u},
        {QJsonValue(1e300), std::nullopt},
        {QJsonValue(-1e300), std::nullopt},
        {QJsonValue(-5.0), std::nullopt},
        {QJsonValue(2.5), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gmailHistoryFromJson(QJsonObject{{QStringLiteral("id"), c.id}}).id, c.expected) << c.id.toVariant().toString().toStdString();
}
