#include "app/core/errors.h"
#include "app/features/auth/data/connection_entity.h"
#include "tests/features/auth/data/fixtures.h"

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::parseObject;

TEST(ConnectionEntity, JsonHoldsOnlyTheSetKeysAndPrintsUnsetAsNull)
{
    struct Case {
        std::optional<QString> email;
        std::optional<QString> name;
        QByteArray json;
        const char *printed;
    };
    const Case cases[] = {
        {QStringLiteral("anna@example.com"), QStringLiteral("Anna"), R"({"email": "anna@example.com", "name": "Anna"})",
         "ConnectionEntity(email: anna@example.com, name: Anna)"},
        {QStringLiteral("bo@example.com"), std::nullopt, R"({"email": "bo@example.com"})",
         "ConnectionEntity(email: bo@example.com, name: null)"},
        {std::nullopt, std::nullopt, "{}", "ConnectionEntity(email: null, name: null)"},
    };
    for (const Case &c : cases) {
        ConnectionEntity contact;
        contact.email = c.email;
        contact.name = c.name;
        EXPECT_EQ(connectionEntityToJson(contact), parseObject(c.json)) << c.printed;
        EXPECT_EQ(connectionEntityFromJson(parseObject(c.json)), contact) << c.printed;
        EXPECT_EQ(contact.toString(), QString::fromUtf8(c.printed));
    }
    ConnectionEntity same;
    same.email = QStringLiteral("a@x.example");
    EXPECT_EQ(qHash(same), qHash(ConnectionEntity{same}));
    EXPECT_THROW(connectionEntityFromJson(parseObject(R"({"email": 7})")), Error);
}
