// The stored "pref" value and the contact rows, on a real database file.

#include "app/core/secrets/sealed_text.h"
#include "app/core/secrets/user_key_store.h"
#include "app/db/app_database.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "tests/features/auth/data/fixtures.h"
#include "tests/features/auth/data/log_capture.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace quorin;
using quorin::test::loadFixture;
using quorin::test::LogCapture;
using quorin::test::runAsync;
using quorin::test::TempHome;

namespace {

// Token values of the fixtures; none may reach the file in the clear or a log line.
const QStringList kTokens{QStringLiteral("1//SECRET-REFRESH"), QStringLiteral("M.SECRET-MS-REFRESH"),
                          QStringLiteral("xoxp-SECRET-SLACK"), QStringLiteral("GOOD-7Kq2"),
                          QStringLiteral("xoxp-CHAT-7Kq2")};

void expectNoToken(const QString &text)
{
    for (const QString &token : kTokens)
        EXPECT_FALSE(text.contains(token)) << "token " << token.toStdString() << " in: " << text.toStdString();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class LocalPrefDatasourceTest : public ::testing::Test {
protected:
    LocalPrefDatasourceTest() { restart(); }

    QString databasePath() const { return m_home.filePath(QStringLiteral("quorin.sqlite")); }
    QString keyPath() const { return m_home.filePath(QStringLiteral("support/local-data.key")); }

    // A new database object and key store on the same file and key, as after a restart.
    void restart()
    {
        m_datasource.reset();
        m_database.reset();
        m_database = std::make_unique<db::AppDatabase>(databasePath());
        secrets::UserKeyStoreOptions options;
        options.secretName = QStringLiteral("local-data-key");
        options.keyFilePath = keyPath();
        m_keys = std::make_shared<secrets::UserKeyStore>(options);
        m_datasource = std::make_unique<DriftLocalPrefDatasource>(*m_database, m_keys);
    }

    QByteArray key() { return runAsync(m_keys->key()).bytes; }

    void save(const LocalPrefEntity &record)
    {
        runAsync(m_datasource->save(record));
        runAsync(m_database->flushCacheEntries());
    }
    LocalPrefEntity load() { return runAsync(m_datasource->load()); }

    // Writes a value under a cache key as an older build (or a damaged disk) left it.
    void storeRaw(const QString &key, const QString &value)
    {
        runAsync(m_database->writeCacheEntries({db::CacheEntry{key, value}}));
        runAsync(m_database->flushCacheEntries());
    }
    std::optional<QString> stored(const QString &key)
    {
        const QList<db::CacheEntry> entries = runAsync(m_database->readCacheEntries({key}));
        return entries.isEmpty() ? std::nullopt : std::optional(entries.first().value);
    }
    // The bytes of the "pref" row as SQLite holds them.
    QByteArray rawPrefRow()
    {
        const QList<db::SqlRow> rows = runAsync(
            m_database->select(QStringLiteral("SELECT value FROM drift_model WHERE key = ?"), {QStringLiteral("pref")}));
        if (rows.size() != 1)
            return {};
        const db::SqlValue &value = rows.first().values().first();
        if (const auto *bytes = std::get_if<QByteArray>(&value))
            return *bytes;
        if (const auto *text = std::get_if<QString>(&value))
            return text->toUtf8();
        return {};
    }
    // Everything of the database on disk, write-ahead log included.
    QByteArray fileBytes() const
    {
        QByteArray all;
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            QFile file(databasePath() + suffix);
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    static LocalPrefEntity fullRecord() { return localPrefEntityFromJson(loadFixture(QStringLiteral("local_pref_full.json"))); }

    TempHome m_home;
    std::unique_ptr<db::AppDatabase> m_database;
    std::shared_ptr<secrets::UserKeyStore> m_keys;
    std::unique_ptr<DriftLocalPrefDatasource> m_datasource;
};

} // namespace

TEST_F(LocalPrefDatasourceTest, StoredValueIsSealedAndSurvivesARestart)
{
    const LocalPrefEntity record = fullRecord();
    ASSERT_TRUE(record.mailOAuths && !record.mailOAuths->isEmpty());
    LogCapture log;
    save(record);

    const QByteArray raw = rawPrefRow();
    EXPECT_TRUE(raw.startsWith("qsealed:1:")) << raw.left(40).toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(raw).isNull()) << "the stored value is no readable JSON";
    EXPECT_FALSE(raw.contains("mail_o_auths"));

    restart();
    const QByteArray onDisk = fileBytes();
    ASSERT_FALSE(onDisk.isEmpty());
    for (const QString &token : kTokens)
        EXPECT_FALSE(onDisk.contains(token.toUtf8())) << token.toStdString();
    EXPECT_EQ(load(), record);
    expectNoToken(log.text());
}

TEST_F(LocalPrefDatasourceTest, PlainJsonFromAnOlderBuildIsReadThenSealedByTheNextSave)
{
    const QJsonObject json = loadFixture(QStringLiteral("local_pref_full.json"));
    storeRaw(kLocalPrefKey, compact(json));
    restart();

    const LocalPrefEntity record = load();
    EXPECT_EQ(record, localPrefEntityFromJson(json));
    EXPECT_EQ(rawPrefRow(), compact(json).toUtf8()) << "reading alone changes nothing";

    LocalPrefEntity changed = record;
    changed.mailListWidth = 420;
    save(changed);
    EXPECT_TRUE(rawPrefRow().startsWith("qsealed:1:"));
    restart();
    EXPECT_EQ(load(), changed);
    EXPECT_FALSE(stored(kUnreadableLocalPrefKey)) << "a value that read whole leaves no copy";
}

TEST_F(LocalPrefDatasourceTest, AnUnchangedPlainRecordIsSealedByTheNextSaveToo)
{
    const QJsonObject json = loadFixture(QStringLiteral("local_pref_full.json"));
    storeRaw(kLocalPrefKey, compact(json));
    const LocalPrefEntity record = load();
    save(record);
    EXPECT_TRUE(rawPrefRow().startsWith("qsealed:1:"));
    EXPECT_EQ(load(), record);
}

TEST_F(LocalPrefDatasourceTest, UnreadableValuesStartFromDefaultsAndAreKept)
{
    const QByteArray otherKey(secrets::kSealKeyBytes, 'z');
    const QString sealedFull = sealLocalPrefText(fullRecord(), key());
    QString damaged = sealedFull;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == u'Q' ? u'R' : u'Q';
    struct Case {
        const char *what;
        QString value;
        const char *logged;
    };
    const Case cases[] = {
        {"sealed under another key", sealLocalPrefText(fullRecord(), otherKey), "another key"},
        {"a damaged sealed value", damaged, "damaged"},
        {"not JSON", QStringLiteral("{\"theme_mode\": \"dark\", \"refresh_token\": \"1//SECRET-REFRESH"), "not JSON"},
        {"JSON but no object", QStringLiteral("[\"dark\"]"), "not an object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        storeRaw(kLocalPrefKey, c.value);
        storeRaw(kUnreadableLocalPrefKey, QStringLiteral("an older copy"));
        restart();
        LogCapture log;
        EXPECT_EQ(load(), LocalPrefEntity{});
        runAsync(m_database->flushCacheEntries());

        const QStringList said = log.linesContaining(QStringLiteral("local preferences"));
        ASSERT_EQ(said.size(), 1) << log.text().toStdString();
        EXPECT_TRUE(said.first().contains(QLatin1String(c.logged))) << said.first().toStdString();
        EXPECT_TRUE(said.first().contains(kUnreadableLocalPrefKey));
        expectNoToken(log.text());

        EXPECT_EQ(stored(kLocalPrefKey), c.value) << "the stored bytes are left as they were";
        const std::optional<QString> copy = stored(kUnreadableLocalPrefKey);
        ASSERT_TRUE(copy);
        if (secrets::isSealedText(c.value)) {
            EXPECT_EQ(*copy, c.value);
        } else {
            EXPECT_TRUE(secrets::isSealedText(*copy)) << "a plain copy would keep tokens in the clear";
            EXPECT_EQ(secrets::openSealedText(*copy, key(), "pref"), c.value.toUtf8());
        }

        save(LocalPrefEntity{});
        EXPECT_EQ(stored(kLocalPrefKey), c.value) << "saving what was loaded changes nothing yet";
        LocalPrefEntity changed;
        changed.themeMode = ThemeMode::light;
        save(changed);
        EXPECT_EQ(load(), changed) << "a real change is stored over it";
    }
}

TEST_F(LocalPrefDatasourceTest, PartlyCorruptValueKeepsWhatReadsAndIsKeptUntilAChange)
{
    const QJsonObject json = loadFixture(QStringLiteral("local_pref_partly_corrupt.json"));
    const QString text = compact(json);
    storeRaw(kLocalPrefKey, text);
    restart();
    LogCapture log;
    const LocalPrefEntity record = load();
    runAsync(m_database->flushCacheEntries());

    EXPECT_EQ(record, readLocalPrefEntityPartially(json).record);
    EXPECT_EQ(record.mailListWidth, 333.0);
    EXPECT_EQ(record.hourlyWage, 42.0);
    EXPECT_EQ(record.secondaryTimezone, QStringLiteral("Asia/Tokyo"));
    EXPECT_FALSE(record.themeMode);
    ASSERT_TRUE(record.mailOAuths);
    ASSERT_EQ(record.mailOAuths->size(), 1);
    EXPECT_EQ(record.mailOAuths->first().email, QStringLiteral("good@example.com"));
    ASSERT_TRUE(record.messengerOAuths);
    EXPECT_EQ(record.messengerOAuths->size(), 1);

    const QStringList said = log.linesContaining(QStringLiteral("local preferences"));
    ASSERT_EQ(said.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("theme_mode")));
    expectNoToken(log.text());
    EXPECT_FALSE(log.text().contains(QStringLiteral("BAD-7Kq2")));
    const std::optional<QString> copy = stored(kUnreadableLocalPrefKey);
    ASSERT_TRUE(copy && secrets::isSealedText(*copy));
    EXPECT_EQ(secrets::openSealedText(*copy, key(), "pref"), text.toUtf8());

    save(record);
    EXPECT_EQ(stored(kLocalPrefKey), text) << "nothing changed: the stored text stays whole";
    LocalPrefEntity changed = record;
    changed.mailListWidth = 400;
    save(changed);
    restart();
    EXPECT_EQ(load(), changed);
}

TEST_F(LocalPrefDatasourceTest, NothingStoredIsTheEmptyRecord)
{
    EXPECT_EQ(load(), LocalPrefEntity{});
    storeRaw(kLocalPrefKey, QString());
    EXPECT_EQ(load(), LocalPrefEntity{});
}

TEST_F(LocalPrefDatasourceTest, ADatabaseThatCannotBeReadThrows)
{
    QDir().mkpath(m_home.filePath(QStringLiteral("a-folder.sqlite")));
    db::AppDatabase unusable(m_home.filePath(QStringLiteral("a-folder.sqlite")));
    DriftLocalPrefDatasource datasource(unusable, m_keys);
    EXPECT_ANY_THROW(runAsync(datasource.load()));
}

// ---- contacts ------------------------------------------------------------------------

namespace {
ConnectionEntity contact(std::optional<QString> email, std::optional<QString> name)
{
    ConnectionEntity result;
    result.email = std::move(email);
    result.name = std::move(name);
    return result;
}
} // namespace

TEST_F(LocalPrefDatasourceTest, ContactsAreStoredAsRowsOfTheirAccount)
{
    const QString account = QStringLiteral("google_me@example.com_null");
    runAsync(m_datasource->saveContacts(account, {contact(QStringLiteral("anna@example.com"), QStringLiteral("Anna")),
                                                  contact(QStringLiteral("bo@example.com"), std::nullopt),
                                                  contact(std::nullopt, QStringLiteral("No Mail")),
                                                  contact(QString(), QStringLiteral("Empty Mail"))}));
    const QList<db::ConnectionModelData> rows = runAsync(db::selectAllRows(*m_database, db::connectionModel));
    ASSERT_EQ(rows.size(), 2);
    QList<db::ConnectionModelData> expected{
        {account + QStringLiteral("_anna@example.com"), QStringLiteral("anna@example.com"), QStringLiteral("Anna"), account},
        {account + QStringLiteral("_bo@example.com"), QStringLiteral("bo@example.com"), QString(), account}};
    EXPECT_EQ(rows, expected);

    // The same contact again updates its row; rows of contacts not given stay.
    runAsync(m_datasource->saveContacts(account, {contact(QStringLiteral("anna@example.com"), QStringLiteral("Anna B"))}));
    const auto anna = runAsync(db::selectRowById(*m_database, db::connectionModel, account + QStringLiteral("_anna@example.com")));
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->name, QStringLiteral("Anna B"));
    EXPECT_EQ(runAsync(db::selectAllRows(*m_database, db::connectionModel)).size(), 2);
}

TEST_F(LocalPrefDatasourceTest, SearchFindsNameOrEmailOncePerEmailAndTakesWildcardsLiterally)
{
    const QString google = QStringLiteral("google_me@example.com_null");
    const QString outlook = QStringLiteral("microsoft_me@example.com_null");
    runAsync(m_datasource->saveContacts(google, {contact(QStringLiteral("jo@example.com"), QStringLiteral("Joanne Day")),
                                                 contact(QStringLiteral("anna@corp.example"), QString()),
                                                 contact(QStringLiteral("max@example.com"), QStringLiteral("Max")),
                                                 contact(QStringLiteral("a_b@example.com"), QStringLiteral("Under Score")),
                                                 contact(QStringLiteral("pct@example.com"), QStringLiteral("100% Sure"))}));
    runAsync(m_datasource->saveContacts(outlook, {contact(QStringLiteral("anna@corp.example"), QStringLiteral("Anna"))}));

    const auto emailsFor = [&](const QString &text) -> QStringList {
        QStringList emails;
        for (const ConnectionEntity &found : runAsync(m_datasource->searchContacts(text)))
            emails.append(found.email.value_or(QStringLiteral("(none)")));
        emails.sort();
        return emails;
    };
    struct Case {
        const char *text;
        QStringList emails;
    };
    const Case cases[] = {
        {"ann", {QStringLiteral("anna@corp.example"), QStringLiteral("jo@example.com")}},
        {"ANN", {QStringLiteral("anna@corp.example"), QStringLiteral("jo@example.com")}},
        {"max", {QStringLiteral("max@example.com")}},
        {"%", {QStringLiteral("pct@example.com")}},
        {"_", {QStringLiteral("a_b@example.com")}},
        {"a_b", {QStringLiteral("a_b@example.com")}},
        {"\\", {}},
        {"nobody", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(emailsFor(QString::fromUtf8(c.text)), c.emails) << c.text;
    EXPECT_EQ(emailsFor(QString()).size(), 5) << "the empty text matches every contact, once per e-mail";
}

TEST(LikePattern, EscapesWildcardsAndTheEscapeCharacter)
{
    EXPECT_EQ(containsLikePattern(QStringLiteral("ann")), QStringLiteral("%ann%"));
    EXPECT_EQ(containsLikePattern(QStringLiteral("5%_a\\b")), QStringLiteral("%5\\%\\_a\\\\b%"));
}

// ---- a real restart: a second process with the real key store ------------------------
// Run by the secret-store test entries (see CMakeLists.txt): "keyring" keeps the key in a
// private gnome-keyring, "none" in the key file. The parent stores the full record and
// starts this binary again, whose child test loads it from the same file and key.

namespace {
const char *kChildDatabase = "QUORIN_PREF_CHILD_DATABASE";

secrets::UserKeyStoreOptions realKeyOptions(const QString &folder, const QString &service)
{
    secrets::UserKeyStoreOptions options;
    options.secretName = QStringLiteral("local-data-key");
    options.keyFilePath = folder + QStringLiteral("/local-data.key");
    options.backend = secrets::makeKeychainBackend(service, std::chrono::seconds(15));
    return options;
}
} // namespace

TEST(LocalPrefAcrossProcesses, Parent)
{
    const QString mode = qEnvironmentVariable("QUORIN_SECRET_STORE_EXPECT");
    if (mode.isEmpty())
        GTEST_SKIP() << "run by the secret-store test entries";
    TempHome home;
    const QString service = QStringLiteral("QuorinTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString databasePath = home.filePath(QStringLiteral("quorin.sqlite"));
    const LocalPrefEntity record = localPrefEntityFromJson(loadFixture(QStringLiteral("local_pref_full.json")));
    {
        db::AppDatabase database(databasePath);
        auto keys = std::make_shared<secrets::UserKeyStore>(realKeyOptions(home.path(), service));
        DriftLocalPrefDatasource datasource(database, keys);
        runAsync(datasource.save(record));
        EXPECT_EQ(keys->place(), mode == QStringLiteral("keyring") ? secrets::KeyPlace::secretStore
                                                                   : secrets::KeyPlace::keyFile);
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildDatabase), databasePath);
    environment.insert(QStringLiteral("QUORIN_PREF_CHILD_FOLDER"), home.path());
    environment.insert(QStringLiteral("QUORIN_PREF_CHILD_SERVICE"), service);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LocalPrefAcrossProcesses.Child")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    expectNoToken(output);
}

TEST(LocalPrefAcrossProcesses, Child)
{
    const QString databasePath = qEnvironmentVariable(kChildDatabase);
    if (databasePath.isEmpty())
        GTEST_SKIP() << "started by LocalPrefAcrossProcesses.Parent";
    db::AppDatabase database(databasePath);
    auto keys = std::make_shared<secrets::UserKeyStore>(realKeyOptions(
        qEnvironmentVariable("QUORIN_PREF_CHILD_FOLDER"), qEnvironmentVariable("QUORIN_PREF_CHILD_SERVICE")));
    DriftLocalPrefDatasource datasource(database, keys);
    LogCapture log;
    EXPECT_EQ(runAsync(datasource.load()), localPrefEntityFromJson(loadFixture(QStringLiteral("local_pref_full.json"))));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("local preferences")).isEmpty()) << log.text().toStdString();
}
