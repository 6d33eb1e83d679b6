/*
 * Copies the contacts of connected Google and Microsoft accounts into the local connection_model
 * table and searches them there. A sync run picks the accounts from the preference record; for
 * each one it gets credentials, reads the contact pages, collects the entries that have an e-mail
 * and hands them to saveContacts. The Google path also keeps a sync token per account e-mail in
 * the preference record and sends it with the next run. Accounts are awaited one after another and
 * request failures surface as exceptions, whereas searchContacts turns its own into an empty
 * result.
 */
#include "app/features/auth/integrations/contacts.h"

#include "app/core/formatting.h"
#include "app/core/record/json_fields.h"
#include "app/db/app_database.h"
#include "app/features/auth/integrations/integration_http.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

namespace quorin::integrations {

namespace {

// Returns a reference to the pointer so that setContactsDatabase can assign through it. The
// pointer does not own the database: whoever sets it must keep it alive, and setting null brings
// back the fallback to appDatabase().
db::AppDatabase *&contactsDatabaseStorage()
{
    static db::AppDatabase *database = nullptr;
    return database;
}

db::AppDatabase &contactsDatabase()
{
    db::AppDatabase *database = contactsDatabaseStorage();
    return database ? *database : db::appDatabase();
}

// A missing key, a null and a number all give nullopt, while an empty string comes back as a
// value, so callers that need text test for emptiness themselves.
std::optional<QString> stringAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

void requireOk(const HttpAnswer &answer, const QString &what)
{
    // This comes first so that status 0 is raised as a network failure and not as an invalid
    // answer below.
    requireHttpAnswer(answer, what);
    if (answer.status != 200) {
        // Only 401 and 403 count as refused, the kind that justifies asking the user to reconnect;
        // a 429 or a 500 becomes invalidAnswer.
        const IntegrationFailure kind = answer.status == 401 || answer.status == 403 ? IntegrationFailure::refused
                                                                                     : IntegrationFailure::invalidAnswer;
        throw IntegrationError(kind, what + QStringLiteral(" failed with status ") + QString::number(answer.status));
    }
}

struct ServiceAccounts {
    QList<OAuthEntity> mail;
    QList<OAuthEntity> calendar;
};

ServiceAccounts accountsOfType(OAuthType type)
{
    ServiceAccounts result;
    std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs();
    if (!prefs)
        return result;
    const LocalPrefEntity record = prefs->current();
    // The mail list has to be read first, because its e-mails filter the calendar list: an account
    // in both is synced once, under its mail entry. The comparison is exact, so a different letter
    // case counts as another account.
    QSet<QString> mailEmails;
    for (const OAuthEntity &account : record.mailOAuths.value_or(QList<OAuthEntity>())) {
        if (account.type == type) {
            result.mail.append(account);
            mailEmails.insert(account.email);
        }
    }
    for (const OAuthEntity &account : record.calendarOAuths.value_or(QList<OAuthEntity>())) {
        if (account.type == type && !mailEmails.contains(account.email))
            result.calendar.append(account);
    }
    return result;
}

const QString kContactsScope = QStringLiteral("https://www.googleapis.com/auth/contacts.readonly");

} // namespace

void setContactsDatabase(db::AppDatabase *database)
{
    contactsDatabaseStorage() = database;
}

QCoro::Task<> saveContacts(db::AppDatabase &database, QString accountKey, QList<ConnectionEntity> contacts)
{
    QList<db::ConnectionModelCompanion> rows;
    for (const ConnectionEntity &contact : contacts) {
        if (!contact.email || contact.email->isEmpty())
            continue;
        db::ConnectionModelData row;
        // The account key in front keeps the same contact from two accounts in two rows, while a
        // repeated sync of one account produces the same id and updates its row. Key "K" with
        // e-mail "E" gives "K_E".
        row.id = accountKey + QLatin1Char('_') + *contact.email;
        row.email = *contact.email;
        row.name = contact.name.value_or(QString());
        row.provider = accountKey;
        rows.append(row.toCompanion());
    }
    if (rows.isEmpty())
        co_return;
    auto writing = db::upsertRows(database, db::connectionModel, rows);
    co_await writing;
}

QCoro::Task<QList<ConnectionEntity>> searchContacts(db::AppDatabase &database, QString query)
{
    QList<ConnectionEntity> result;
    try {
        const QString pattern = QLatin1Char('%') + query + QLatin1Char('%');
        const QString sql = QStringLiteral("SELECT * FROM connection_model WHERE name LIKE ? OR email LIKE ?");
        auto selecting = database.select(sql, {pattern, pattern});
        const QList<db::SqlRow> rows = co_await selecting;
        QSet<QString> seen;
        for (const db::SqlRow &row : rows) {
            const db::ConnectionModelData data = db::ConnectionModel::fromRow(row);
            // Two accounts can hold the same person, so the first row of an e-mail wins and later
            // ones are skipped together with their names.
            if (data.email.isEmpty() || seen.contains(data.email))
                continue;
            seen.insert(data.email);
            result.append({data.email, data.name});
        }
    } catch (const std::exception &error) {
        qWarning() << "Contact search failed:" << error.what();
        // Drops the rows collected before the failure, so a caller gets the full result or none of
        // it.
        result.clear();
    }
    co_return result;
}

QCoro::Task<QList<ConnectionEntity>> fetchGoogleContacts(OAuthEntity account, std::optional<QString> syncToken,
                                                         bool isCalendar, bool isMail)
{
    auto refreshing = refreshGoogleCredentials(account, {kContactsScope}, std::nullopt, isCalendar, isMail);
    const std::shared_ptr<GoogleApiClient> client = co_await refreshing;

    QList<ConnectionEntity> contacts;
    std::optional<QString> pageToken;
    std::optional<QString> nextSyncToken;
    // Each turn reads one page of at most 1000 entries, so 2500 entries in full pages take three
    // turns. The other parameters are sent again with each page; only the page token changes.
    for (;;) {
        QList<QueryEntry> query{toQueryEntry(QStringLiteral("pageSize"), QStringLiteral("1000"))};
        if (pageToken)
            query.append(toQueryEntry(QStringLiteral("pageToken"), *pageToken));
        query.append(toQueryEntry(QStringLiteral("readMask"), QStringLiteral("emailAddresses,names")));
        // Without it the People API hands out no sync token at all.
        query.append(toQueryEntry(QStringLiteral("requestSyncToken"), QStringLiteral("true")));
        if (syncToken)
            query.append(toQueryEntry(QStringLiteral("syncToken"), *syncToken));
        const QUrl url = withQuery(endpointUrl(serviceEndpoints().googlePeople, QStringLiteral("/v1/otherContacts")), query);
        auto getting = client->get(url);
        const HttpAnswer answer = co_await getting;
        requireOk(answer, QStringLiteral("The Google contacts request"));
        const QJsonObject json = answer.json();
        for (const QJsonValue &entry : json.value(QStringLiteral("otherContacts")).toArray()) {
            const QJsonObject person = entry.toObject();
            // On an empty array first() gives an undefined value and toObject() then an empty
            // object, so a person without addresses reaches the skip below. Only a person's first
            // address is kept.
            const QJsonObject firstEmail = person.value(QStringLiteral("emailAddresses")).toArray().first().toObject();
            const std::optional<QString> email = stringAt(firstEmail, QStringLiteral("value"));
            if (!email || email->isEmpty())
                continue;
            // The name stored with the address is preferred; the person's first name entry is used
            // only when that is absent, and the name may stay unset.
            std::optional<QString> name = stringAt(firstEmail, QStringLiteral("displayName"));
            if (!name)
                name = stringAt(person.value(QStringLiteral("names")).toArray().first().toObject(), QStringLiteral("displayName"));
            contacts.append({email, name});
        }
        pageToken = stringAt(json, QStringLiteral("nextPageToken"));
        if (!pageToken || pageToken->isEmpty()) {
            // The People API puts the sync token on the last page only.
            nextSyncToken = stringAt(json, QStringLiteral("nextSyncToken"));
            break;
        }
    }
    if (contacts.isEmpty())
        co_return contacts;

    if (std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs()) {
        const QString email = account.email;
        // The map is read and changed inside the callback, on the record handed in, so tokens
        // written for other accounts in the meantime survive.
        auto updating = prefs->update([email, nextSyncToken](LocalPrefEntity &record) {
            QMap<QString, std::optional<QString>> tokens = record.googleConnectionSyncToken.value_or(QMap<QString, std::optional<QString>>());
            tokens.insert(email, nextSyncToken);
            record.googleConnectionSyncToken = tokens;
        });
        co_await updating;
    }
    auto saving = saveContacts(contactsDatabase(), integrationAccountKey(account), contacts);
    co_await saving;
    co_return contacts;
}

QCoro::Task<QList<ConnectionEntity>> fetchOutlookContacts(OAuthEntity account, bool isCalendar, bool isMail)
{
    auto refreshing = refreshMicrosoftCredentials(account, {}, std::nullopt, isCalendar, isMail);
    const TokenRecord token = co_await refreshing;

    QList<ConnectionEntity> contacts;
    QUrl url = endpointUrl(serviceEndpoints().microsoftGraph, QStringLiteral("/v1.0/me/contacts"));
    const QUrl base = url;
    for (int page = 0;; ++page) {
        // Pages 0 to 99 are fetched; at 100 the loop stops and what was collected so far is still
        // stored. This also ends a chain of next links that never runs out.
        if (page == 100) {
            qDebug() << "Maximum page limit reached";
            break;
        }
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.data.toUtf8());
        auto getting = sendHttp("GET", request);
        const HttpAnswer answer = co_await getting;
        requireOk(answer, QStringLiteral("The Outlook contacts request"));
        const QJsonObject json = answer.json();
        for (const QJsonValue &entry : json.value(QStringLiteral("value")).toArray()) {
            const QJsonObject contact = entry.toObject();
            const std::optional<QString> email =
                stringAt(contact.value(QStringLiteral("emailAddresses")).toArray().first().toObject(), QStringLiteral("address"));
            if (!email || email->isEmpty())
                continue;
            contacts.append({email, stringAt(contact, QStringLiteral("displayName"))});
        }
        const std::optional<QString> next = stringAt(json, QStringLiteral("@odata.nextLink"));
        if (!next)
            break;
        // Only the next link's query is taken: the bearer token never goes to another host.
        url = base;
        // The query is read encoded and set in strict mode so that escapes in the paging
        // parameters arrive unchanged: "%2B" stays "%2B" and does not turn into a plus sign.
        url.setQuery(QUrl(*next).query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (contacts.isEmpty())
        co_return contacts;
    auto saving = saveContacts(contactsDatabase(), integrationAccountKey(account), contacts);
    co_await saving;
    co_return contacts;
}

QCoro::Task<> syncGoogleContacts()
{
    const ServiceAccounts accounts = accountsOfType(OAuthType::google);
    std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs();
    // Reads the store at each call, just before that account's fetch. An account without an entry
    // gets nullopt, and its request then carries no syncToken.
    auto tokenOf = [&prefs](const OAuthEntity &account) -> std::optional<QString> {
        if (!prefs)
            return std::nullopt;
        const auto tokens = prefs->current().googleConnectionSyncToken;
        return tokens ? tokens->value(account.email) : std::nullopt;
    };
    for (const OAuthEntity &account : accounts.mail) {
        auto fetching = fetchGoogleContacts(account, tokenOf(account), false, true);
        co_await fetching;
    }
    for (const OAuthEntity &account : accounts.calendar) {
        auto fetching = fetchGoogleContacts(account, tokenOf(account), true, false);
        co_await fetching;
    }
}

QCoro::Task<> syncOutlookContacts()
{
    const ServiceAccounts accounts = accountsOfType(OAuthType::microsoft);
    // This path has no sync token, so each run reads an account's contacts from the first page
    // again.
    for (const OAuthEntity &account : accounts.mail) {
        auto fetching = fetchOutlookContacts(account, false, true);
        co_await fetching;
    }
    for (const OAuthEntity &account : accounts.calendar) {
        auto fetching = fetchOutlookContacts(account, true, false);
        co_await fetching;
    }
}

} // namespace quorin::integrations
