/*
 * Runs the Google and Outlook contact syncs against local peers and reads the results back through
 * the contact search and a plain row count. SetUp hands a fresh database to the sync code, and a
 * test then puts accounts into the lists with setLists, gives the peers their pages and calls the
 * syncs. The syncs take their accounts from the preference record, so the accounts built in SetUp
 * have no effect until setLists stores them. Sync tokens are kept in that same record, under the
 * account's email address.
 */
#include "app/db/app_database.h"
#include "app/features/auth/integrations/contacts.h"
#include "tests/features/auth/integrations/integrations_fixture.h"

#include <QJsonArray>

namespace quorin::test {
namespace {

using integrations::ConnectionEntity;

// A person in the shape of Google's other contacts, with one address. The resource name is derived
// from the address, so the same address gives the same identifier in a later sync.
QJsonObject googlePerson(const QString &email, const QString &name)
{
    // The outer QString forces the concatenation into a real string, because a string builder
    // expression would not convert to a JSON value by itself.
    return QJsonObject{{"resourceName", QString(QStringLiteral("otherContacts/") + email)},
                       {"emailAddresses", QJsonArray{QJsonObject{{"value", email}}}},
                       {"names", QJsonArray{QJsonObject{{"displayName", name}}}}};
}

// A Graph contact with as many addresses as are passed in, and with the contact's name repeated on
// each address.
QJsonObject graphContact(const QStringList &emails, const QString &name)
{
    QJsonArray addresses;
    for (const QString &email : emails)
        addresses.append(QJsonObject{{"address", email}, {"name", name}});
    // The name doubles as the id, so two contacts of one test need different names to count as
    // different contacts.
    return QJsonObject{{"id", name}, {"displayName", name}, {"emailAddresses", addresses}};
}

class ContactsTest : public IntegrationsFixture {
protected:
    void SetUp() override
    {
        IntegrationsFixture::SetUp();
        database = std::make_unique<db::AppDatabase>(home.path() + QStringLiteral("/contacts.sqlite"));
        // The sync code gets a plain pointer while the fixture keeps ownership, so the pointer has
        // to be withdrawn before the database is destroyed.
        integrations::setContactsDatabase(database.get());
        google.addAccessToken(QStringLiteral("g-token"));
        microsoft.addAccessToken(QStringLiteral("m-token"));
        // The token strings match those just registered with the peers, and the expiry lies ten
        // minutes ahead, well beyond the length of a test.
        gmail = account(OAuthType::google, QStringLiteral("ann@gmail.com"), QStringLiteral("g-token"), 600, QStringLiteral("1//r"));
        outlook = account(OAuthType::microsoft, QStringLiteral("bo@outlook.com"), QStringLiteral("m-token"), 600, QStringLiteral("M.r"));
    }
    void TearDown() override
    {
        // Withdrawn first, so the sync code holds no pointer to the database while reset destroys
        // it.
        integrations::setContactsDatabase(nullptr);
        database.reset();
        IntegrationsFixture::TearDown();
    }

    // The task is run to its end before this returns, so a temporary passed as the text lives long
    // enough.
    QList<ConnectionEntity> search(const QString &text)
    {
        auto searching = integrations::searchContacts(*database, text);
        return runAsync(std::move(searching));
    }
    // Counts stored rows directly, which can differ from the number of contacts a search returns.
    qsizetype rowCount()
    {
        auto selecting = db::selectAllRows(*database, db::connectionModel);
        return runAsync(std::move(selecting)).size();
    }
    void syncAll()
    {
        runAsync(integrations::syncGoogleContacts());
        runAsync(integrations::syncOutlookContacts());
    }

    std::unique_ptr<db::AppDatabase> database;
    OAuthEntity gmail;
    OAuthEntity outlook;
};

TEST_F(ContactsTest, TwoAccountsMergeWithoutDuplicatesAndAreFoundByPrefix)
{
    // The same Google account for mail and calendar is read once.
    OAuthEntity gcal = gmail;
    // The calendar entry gets a token record of its own with a newly computed expiry, so the two
    // entries share the address but need not have equal token records.
    gcal.accessToken = account(OAuthType::google, gmail.email, QStringLiteral("g-token"), 600, QStringLiteral("1//r")).accessToken;
    // Outlook stands in the calendar list alone, which shows that accounts from either list are
    // synced.
    setLists({gmail}, {gcal, outlook});
    // The third person has a name but no emailAddresses field, to cover entries that lack one.
    google.setOtherContactPages({QJsonArray{googlePerson(QStringLiteral("carol@x.com"), QStringLiteral("Carol")),
                                            googlePerson(QStringLiteral("anna@corp.example"), QStringLiteral("Anna K")),
                                            QJsonObject{{"names", QJsonArray{QJsonObject{{"displayName", "No Address"}}}}}}});
    // One contact repeats an address that Google also supplies, and the other has two addresses.
    microsoft.setContactPages({QJsonArray{graphContact({QStringLiteral("carol@x.com")}, QStringLiteral("Carol O")),
                                          graphContact({QStringLiteral("jo@y.com"), QStringLiteral("jo.second@y.com")},
                                                       QStringLiteral("Joanne"))}});
    syncAll();
    EXPECT_EQ(google.contactRequests().size(), 1);
    EXPECT_EQ(rowCount(), 4);
    // Syncing again updates the same rows.
    syncAll();
    EXPECT_EQ(rowCount(), 4);

    // Both services supplied this address, yet the search returns it once.
    EXPECT_EQ(search(QStringLiteral("car")).size(), 1);
    EXPECT_EQ(search(QStringLiteral("CAR")).first().email, std::optional<QString>(QStringLiteral("carol@x.com")));
    // The text "ann" finds two contacts: one is named Anna, the other Joanne, where the match lies
    // inside the name (Jo-ann-e) and not at its start.
    QList<std::optional<QString>> annEmails;
    for (const ConnectionEntity &contact : search(QStringLiteral("ann")))
        annEmails.append(contact.email);
    EXPECT_EQ(annEmails.size(), 2);
    EXPECT_TRUE(annEmails.contains(QStringLiteral("anna@corp.example")));
    EXPECT_TRUE(annEmails.contains(QStringLiteral("jo@y.com")));
    // The second address of a contact cannot be searched for.
    EXPECT_TRUE(search(QStringLiteral("jo.second")).isEmpty());
    // Three results come from four stored rows, as many as the separate searches above found: one
    // for "car" and two for "ann".
    EXPECT_EQ(search(QStringLiteral("%")).size(), 3);
    EXPECT_TRUE(search(QStringLiteral("zzz")).isEmpty());
    // A quote in the text is only text.
    EXPECT_TRUE(search(QStringLiteral("' OR 1=1 --")).isEmpty());
}

TEST_F(ContactsTest, GoogleSyncTokenComesFromTheLastPage)
{
    setLists({gmail}, {});
    google.setOtherContactPages({QJsonArray{googlePerson(QStringLiteral("p1@x.com"), QStringLiteral("One"))},
                                 QJsonArray{googlePerson(QStringLiteral("p2@x.com"), QStringLiteral("Two"))}});
    runAsync(integrations::syncGoogleContacts());
    // Two pages take two requests. The size is asserted because the code below reads the second
    // request by index.
    ASSERT_EQ(google.contactRequests().size(), 2);
    for (const auto &query : google.contactRequests()) {
        EXPECT_EQ(query.value(QStringLiteral("readMask")), QStringLiteral("emailAddresses,names"));
        EXPECT_EQ(query.value(QStringLiteral("pageSize")), QStringLiteral("1000"));
        EXPECT_EQ(query.value(QStringLiteral("requestSyncToken")), QStringLiteral("true"));
        // setLists began with an empty record, so there is no earlier sync token to send.
        EXPECT_FALSE(query.contains(QStringLiteral("syncToken")));
    }
    // The peer names its second page "1", and the client has to send that back unchanged.
    EXPECT_EQ(google.contactRequests().at(1).value(QStringLiteral("pageToken")), QStringLiteral("1"));
    EXPECT_EQ(rowCount(), 2);
    const auto tokens = prefs->current().googleConnectionSyncToken;
    ASSERT_TRUE(tokens);
    // A missing key also yields an empty optional here, so the next assertion covers both an
    // absent entry and an empty one.
    const std::optional<QString> token = tokens->value(gmail.email);
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->startsWith(QStringLiteral("sync-after-")));

    // The next sync sends it; an answer without contacts keeps it.
    google.setOtherContactPages({QJsonArray{}});
    runAsync(integrations::syncGoogleContacts());
    EXPECT_EQ(google.contactRequests().last().value(QStringLiteral("syncToken")), *token);
    EXPECT_EQ(prefs->current().googleConnectionSyncToken->value(gmail.email), token);
}

TEST_F(ContactsTest, FailuresAreRaisedAndStoreNothing)
{
    OAuthEntity revoked = gmail;
    // This token was not registered with the Google peer, unlike the one SetUp added.
    revoked.accessToken = account(OAuthType::google, gmail.email, QStringLiteral("unknown-token"), 600, QStringLiteral("1//r")).accessToken;
    setLists({revoked}, {});
    google.setOtherContactPages({QJsonArray{googlePerson(QStringLiteral("p1@x.com"), QStringLiteral("One"))}});
    EXPECT_TRUE(expectIntegrationError(integrations::syncGoogleContacts()));
    // The peer had a contact ready, so an empty table means that nothing was written before the
    // error.
    EXPECT_EQ(rowCount(), 0);

    microsoft.setContactPages({QJsonArray{graphContact({QStringLiteral("a@b.c")}, QStringLiteral("A"))},
                               QJsonArray{graphContact({QStringLiteral("d@e.f")}, QStringLiteral("D"))}});
    // Replaces the record and so removes the failing Google account. The two Outlook pages then
    // give two rows, which shows that paging is followed there as well.
    setLists({}, {outlook});
    runAsync(integrations::syncOutlookContacts());
    EXPECT_EQ(rowCount(), 2);
}

} // namespace
} // namespace quorin::test
