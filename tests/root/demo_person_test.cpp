// The signed-out sample workspace is one person's: the placeholder user, the sample
// accounts of the settings, the sample mail, calendars, chat workspace and time-saved
// figures all name the same person and the same two accounts.
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/calendar/data/demo_accounts.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

const QString kPerson = QStringLiteral("Maya Lindqvist");

QString mockPath(const QString &relative)
{
    return test::buildPath("QUORIN_SOURCE_ASSETS_DIR") + QStringLiteral("/assets/mock/") + relative;
}

QJsonValue readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QList<QJsonValue> jsonFilesUnder(const QString &relative)
{
    QList<QJsonValue> files;
    QDirIterator it(mockPath(relative), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << readJson(it.next());
    return files;
}

// Every object under `value`, depth first.
void objectsIn(const QJsonValue &value, QList<QJsonObject> &out)
{
    if (value.isObject()) {
        out << value.toObject();
        for (const QJsonValue child : value.toObject())
            objectsIn(child, out);
    } else if (value.isArray()) {
        for (const QJsonValue child : value.toArray())
            objectsIn(child, out);
    }
}

// "Name <address>" of a mail header.
std::pair<QString, QString> splitAddress(const QString &header)
{
    const qsizetype open = header.indexOf(QLatin1Char('<'));
    if (open < 0)
        return {QString(), header.trimmed()};
    return {header.left(open).trimmed().remove(QLatin1Char('"')), header.mid(open + 1).chopped(1).trimmed()};
}

} // namespace

TEST(DemoPerson, TheSampleWorkspaceIsOnePersonsAccounts)
{
    const QString google = QString::fromLatin1(kDemoGoogleAccountEmail);
    const QString microsoft = QString::fromLatin1(kDemoMicrosoftAccountEmail);
    const QSet<QString> accounts{google, microsoft};

    // The placeholder user and the settings' sample accounts.
    EXPECT_EQ(placeholderUser().email, google);
    EXPECT_TRUE(kPerson.startsWith(placeholderUser().name.value_or(QString()) + QLatin1Char(' ')));
    const LocalPrefEntity &prefs = demoLocalPrefs();
    for (const auto &list : {prefs.mailOAuths, prefs.calendarOAuths}) {
        ASSERT_TRUE(list);
        QSet<QString> emails;
        for (const OAuthEntity &account : *list)
            emails << account.email;
        EXPECT_EQ(emails, accounts);
    }
    EXPECT_EQ(QString::fromLatin1(kDemoGoogleCalendarAccount), google);
    EXPECT_EQ(QString::fromLatin1(kDemoMicrosoftCalendarAccount), microsoft);
    EXPECT_EQ(QString::fromLatin1(kDemoGmailMailboxEmail), google);
    EXPECT_EQ(QString::fromLatin1(kDemoOutlookMailboxEmail), microsoft);

    // The mail: what the person sent comes from the accounts, under the person's name.
    int sent = 0;
    for (const QJsonValue &thread : jsonFilesUnder(QStringLiteral("mail/gmail/threads"))) {
        for (const QJsonValue message : thread[QStringLiteral("messages")].toArray()) {
            for (const QJsonValue header : message[QStringLiteral("payload")][QStringLiteral("headers")].toArray()) {
                if (header[QStringLiteral("name")].toString() != QLatin1String("From"))
                    continue;
                const auto [name, address] = splitAddress(header[QStringLiteral("value")].toString());
                if (name == kPerson || address == google) {
                    ++sent;
                    EXPECT_EQ(address, google) << qPrintable(name);
                    EXPECT_EQ(name, kPerson) << qPrintable(address);
                }
            }
        }
    }
    for (const QJsonValue &message : jsonFilesUnder(QStringLiteral("mail/outlook/threads"))) {
        const QJsonValue from = message[QStringLiteral("from")][QStringLiteral("emailAddress")];
        if (from[QStringLiteral("name")].toString() == kPerson || from[QStringLiteral("address")].toString() == microsoft) {
            ++sent;
            EXPECT_EQ(from[QStringLiteral("address")].toString(), microsoft);
            EXPECT_EQ(from[QStringLiteral("name")].toString(), kPerson);
        }
    }
    EXPECT_GT(sent, 4);

    // The calendars are filed under the accounts and owned by the person.
    QStringList googleIds;
    for (const QJsonValue calendar : readJson(mockPath(QStringLiteral("calendar/google/calendars.json"))).toArray()) {
        googleIds << calendar[QStringLiteral("id")].toString();
        if (calendar[QStringLiteral("primary")].toBool())
            EXPECT_EQ(calendar[QStringLiteral("id")].toString(), google);
    }
    EXPECT_TRUE(googleIds.contains(google));
    for (const QString &id : googleIds)
        EXPECT_TRUE(QFile::exists(mockPath(QStringLiteral("calendar/google/events/") + id + QStringLiteral(".json")))) << qPrintable(id);
    // (Others' calendars shared with the person keep their owners.)
    int own = 0;
    for (const QJsonValue calendar : readJson(mockPath(QStringLiteral("calendar/microsoft/calendars.json"))).toArray()) {
        if (!calendar[QStringLiteral("isDefaultCalendar")].toBool())
            continue;
        ++own;
        EXPECT_EQ(calendar[QStringLiteral("owner")][QStringLiteral("address")].toString(), microsoft);
        EXPECT_EQ(calendar[QStringLiteral("owner")][QStringLiteral("name")].toString(), kPerson);
    }
    EXPECT_EQ(own, 1);

    // The chat workspace is the first sample chat account's, and the person is its member.
    const QJsonValue workspace = readJson(mockPath(QStringLiteral("chat/T0DEMO/workspace.json")));
    ASSERT_TRUE(prefs.messengerOAuths && !prefs.messengerOAuths->isEmpty());
    const OAuthEntity &chat = prefs.messengerOAuths->first();
    EXPECT_EQ(workspace[QStringLiteral("team")][QStringLiteral("id")].toString(), chat.slackTeamId());
    EXPECT_EQ(workspace[QStringLiteral("team")][QStringLiteral("name")].toString(), chat.slackTeamName());
    QSet<QString> teams;
    for (const OAuthEntity &account : *prefs.messengerOAuths) {
        EXPECT_EQ(account.email, google);
        teams << account.slackTeamName().value_or(QString());
    }
    bool me = false;
    for (const QJsonValue member : workspace[QStringLiteral("members")].toArray()) {
        if (member[QStringLiteral("id")] != workspace[QStringLiteral("me")])
            continue;
        me = true;
        EXPECT_EQ(member[QStringLiteral("profile")][QStringLiteral("real_name")].toString(), kPerson);
        EXPECT_EQ(member[QStringLiteral("profile")][QStringLiteral("display_name")].toString(), placeholderUser().name.value_or(QString()));
    }
    EXPECT_TRUE(me);

    // The time saved counts the switches between these accounts and workspaces only.
    QList<QJsonObject> actions;
    for (const QJsonValue &file : jsonFilesUnder(QStringLiteral("time_saved")))
        objectsIn(file, actions);
    int identified = 0;
    for (const QJsonObject &action : std::as_const(actions)) {
        if (!action.contains(QStringLiteral("identifier")))
            continue;
        ++identified;
        const QString identifier = action.value(QStringLiteral("identifier")).toString();
        const QString type = action.value(QStringLiteral("o_auth_type")).toString();
        if (type == QLatin1String("slack"))
            EXPECT_TRUE(teams.contains(identifier)) << qPrintable(identifier);
        else if (type == QLatin1String("microsoft"))
            EXPECT_EQ(identifier, microsoft);
        else
            EXPECT_EQ(identifier, google) << qPrintable(type);
    }
    EXPECT_GT(identified, 100);
}
