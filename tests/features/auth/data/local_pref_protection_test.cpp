// Sealing of values kept on this device, and where the user's key comes from.

#include "app/core/secrets/keychain_backend.h"
#include "app/core/secrets/sealed_text.h"
#include "app/core/secrets/user_key_store.h"
#include "tests/features/auth/data/log_capture.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorin;
using namespace quorin::secrets;
using quorin::test::LogCapture;
using quorin::test::runAsync;
using quorin::test::TempHome;

namespace {

const QByteArray kContext = QByteArrayLiteral("pref");

// The file's mode bits, as ls shows them in octal.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

QByteArray keyOf(char fill)
{
    return QByteArray(kSealKeyBytes, fill);
}

OpenProblem problemOpening(const QString &sealed, const QByteArray &key, QByteArrayView context = kContext)
{
    try {
        openSealedText(sealed, key, context);
    } catch (const SealOpenError &error) {
        return error.problem();
    }
    ADD_FAILURE() << "the sealed text opened";
    return OpenProblem::damaged;
}

// A secret store that answers from memory, or not at all.
class FakeSecretBackend final : public SecretBackend {
public:
    enum class Mode { answers, unavailable, refusesWrites };
    explicit FakeSecretBackend(Mode mode) : m_mode(mode) {}

    QCoro::Task<SecretAnswer> read(QString name) override
    {
        ++reads;
        if (answerDelay.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(answerDelay);
            auto expired = qCoro(&timer, &QTimer::timeout);
            co_await expired;
        }
        SecretAnswer answer;
        if (m_mode == Mode::unavailable) {
            answer.reason = QStringLiteral("No D-Bus session");
        } else if (secrets.contains(name)) {
            answer.status = SecretAnswer::Status::found;
            answer.data = secrets.value(name);
        } else {
            answer.status = SecretAnswer::Status::notFound;
        }
        co_return answer;
    }

    QCoro::Task<SecretAnswer> write(QString name, QByteArray data) override
    {
        ++writes;
        SecretAnswer answer;
        if (m_mode != Mode::answers) {
            answer.reason = QStringLiteral("the collection is locked");
            co_return answer;
        }
        secrets.insert(name, data);
        answer.status = SecretAnswer::Status::found;
        co_return answer;
    }

    QHash<QString, QByteArray> secrets;
    int reads = 0;
    int writes = 0;
    std::chrono::milliseconds answerDelay{0};

private:
    Mode m_mode;
};

class UserKeyStoreTest : public ::testing::Test {
protected:
    UserKeyStoreOptions options(std::shared_ptr<SecretBackend> backend) const
    {
        UserKeyStoreOptions result;
        result.secretName = QStringLiteral("local-data-key");
        result.keyFilePath = keyFilePath();
        result.backend = std::move(backend);
        return result;
    }
    QString keyFilePath() const { return m_home.filePath(QStringLiteral("support/local-data.key")); }
    UserKey keyFrom(const std::shared_ptr<SecretBackend> &backend) const
    {
        UserKeyStore store(options(backend));
        return runAsync(store.key());
    }
    static void expectKeyNotIn(const QString &text, const QByteArray &key)
    {
        EXPECT_FALSE(text.contains(QString::fromLatin1(key.toHex()), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(key.toBase64()))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(key))) << text.toStdString();
    }

    TempHome m_home;
};

} // namespace

TEST(SealedText, OpensWithItsKeyAndContextOnly)
{
    const QByteArray plain = R"({"refresh_token":"1//SECRET"})";
    const QString sealed = sealText(plain, keyOf('a'), kContext);

    EXPECT_TRUE(isSealedText(sealed));
    EXPECT_FALSE(sealed.contains(QLatin1String("SECRET")));
    EXPECT_TRUE(QJsonDocument::fromJson(sealed.toUtf8()).isNull());
    EXPECT_EQ(openSealedText(sealed, keyOf('a'), kContext), plain);
    EXPECT_NE(sealText(plain, keyOf('a'), kContext), sealed) << "every seal takes a fresh nonce";
    EXPECT_EQ(openSealedText(sealText({}, keyOf('a'), kContext), keyOf('a'), kContext), QByteArray());

    EXPECT_EQ(problemOpening(sealed, keyOf('b')), OpenProblem::otherKey);
    EXPECT_EQ(problemOpening(sealed, keyOf('a'), "pref.unreadable"), OpenProblem::damaged);
    EXPECT_THROW(sealText(plain, QByteArray(16, 'a'), kContext), CipherError);
    EXPECT_THROW(openSealedText(sealed, QByteArray(31, 'a'), kContext), CipherError);
}

TEST(SealedText, DamagedTextsAreToldApartFromOtherKeys)
{
    const QString sealed = sealText("a value worth keeping", keyOf('k'), kContext);
    const qsizetype prefix = sealed.indexOf(u':', 8) + 1;
    struct Case {
        const char *what;
        QString text;
    };
    QString flippedBody = sealed;
    flippedBody[sealed.size() - 30] = flippedBody[sealed.size() - 30] == u'A' ? u'B' : u'A';
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(prefix).toLatin1());
    QByteArray flippedTag = raw;
    flippedTag[flippedTag.size() - 1] = char(flippedTag.at(flippedTag.size() - 1) ^ 1);
    const Case cases[] = {
        {"a flipped ciphertext byte", flippedBody},
        {"a flipped tag bit", sealed.left(prefix) + QString::fromLatin1(flippedTag.toBase64())},
        {"cut short", sealed.left(prefix + 20)},
        {"not base64", sealed.left(prefix) + QStringLiteral("***")},
        {"only the marker", sealed.left(prefix)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(problemOpening(c.text, keyOf('k')), OpenProblem::damaged) << c.what;
}

TEST_F(UserKeyStoreTest, AnsweringSecretStoreGetsANewKeyAndGivesItBackLater)
{
    auto backend = std::make_shared<FakeSecretBackend>(FakeSecretBackend::Mode::answers);
    LogCapture log;
    const UserKey first = keyFrom(backend);
    const UserKey again = keyFrom(backend);

    EXPECT_EQ(first.place, KeyPlace::secretStore);
    EXPECT_EQ(first.bytes.size(), kSealKeyBytes);
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_EQ(again.place, KeyPlace::secretStore);
    EXPECT_EQ(backend->writes, 1);
    EXPECT_FALSE(QFile::exists(keyFilePath()));
    EXPECT_EQ(log.linesContaining(QStringLiteral("Local data key")).size(), 2); // one per store
    expectKeyNotIn(log.text(), first.bytes);
}

TEST_F(UserKeyStoreTest, WithoutASecretStoreTheKeyGoesToAPrivateFile)
{
    struct Case {
        const char *what;
        FakeSecretBackend::Mode mode;
    };
    const Case cases[] = {
        {"no store answers", FakeSecretBackend::Mode::unavailable},
        {"the store refuses the new key", FakeSecretBackend::Mode::refusesWrites},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(keyFilePath());
        auto backend = std::make_shared<FakeSecretBackend>(c.mode);
        LogCapture log;
        const UserKey made = keyFrom(backend);

        EXPECT_EQ(made.place, KeyPlace::keyFile);
        QFile file(keyFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), made.bytes);
        EXPECT_EQ(modeOf(keyFilePath()), 0600);
        EXPECT_EQ(modeOf(QFileInfo(keyFilePath()).path()), 0700) << "the folder of the key file";
        const QStringList said = log.linesContaining(QStringLiteral("Local data key"));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(QStringLiteral("key file")));
        EXPECT_TRUE(said.first().contains(c.mode == FakeSecretBackend::Mode::unavailable
                                              ? QStringLiteral("No D-Bus session")
                                              : QStringLiteral("locked")));
        expectKeyNotIn(log.text(), made.bytes);

        // A later start finds the file first, even once a secret store answers.
        auto answering = std::make_shared<FakeSecretBackend>(FakeSecretBackend::Mode::answers);
        const UserKey later = keyFrom(answering);
        EXPECT_EQ(later.bytes, made.bytes);
        EXPECT_EQ(later.place, KeyPlace::keyFile);
        EXPECT_EQ(answering->reads, 0);
    }
}

TEST_F(UserKeyStoreTest, AKeyFileReadableByOthersIsMadePrivate)
{
    const UserKey made = keyFrom(nullptr);
    QFile::setPermissions(keyFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ReadOther);
    EXPECT_EQ(keyFrom(nullptr).bytes, made.bytes);
    EXPECT_EQ(modeOf(keyFilePath()), 0600);
}

TEST_F(UserKeyStoreTest, AnUnusableKeyFileIsMovedAsideNotUsed)
{
    QDir().mkpath(QFileInfo(keyFilePath()).absolutePath());
    QFile file(keyFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();

    const UserKey made = keyFrom(nullptr);
    EXPECT_EQ(made.bytes.size(), kSealKeyBytes);
    QFile aside(keyFilePath() + QStringLiteral(".unusable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("short"));
}

TEST_F(UserKeyStoreTest, CreatingTheKeyFileNeverReplacesOne)
{
    QDir().mkpath(QFileInfo(keyFilePath()).absolutePath());
    EXPECT_EQ(createKeyFile(keyFilePath(), keyOf('1')), keyOf('1'));
    EXPECT_EQ(createKeyFile(keyFilePath(), keyOf('2')), keyOf('1')) << "the key already there wins";
    EXPECT_EQ(QDir(QFileInfo(keyFilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("local-data.key")})
        << "no temporary file is left behind";
}

TEST_F(UserKeyStoreTest, CallersAskingTogetherShareOneLookUp)
{
    auto backend = std::make_shared<FakeSecretBackend>(FakeSecretBackend::Mode::answers);
    backend->answerDelay = std::chrono::milliseconds(50);
    UserKeyStore store(options(backend));
    auto both = [](UserKeyStore &keys) -> QCoro::Task<bool> {
        auto first = keys.key();
        auto second = keys.key();
        const UserKey a = co_await first;
        const UserKey b = co_await second;
        co_return a.bytes == b.bytes;
    };
    EXPECT_TRUE(runAsync(both(store)));
    EXPECT_EQ(backend->reads, 1);
    EXPECT_EQ(backend->writes, 1);
    EXPECT_EQ(store.place(), KeyPlace::secretStore);
}

// The real Secret Service paths. The scripts that run these (see CMakeLists.txt) give
// each a private home first: "keyring" with an unlocked gnome-keyring on a private
// session bus, "none" with no session bus at all. Run any other way, they skip.
namespace {
QString expectedSecretStore()
{
    return qEnvironmentVariable("QUORIN_SECRET_STORE_EXPECT");
}
} // namespace

TEST_F(UserKeyStoreTest, RealSecretServiceKeepsTheKey)
{
    if (expectedSecretStore() != QStringLiteral("keyring"))
        GTEST_SKIP() << "needs the private keyring session of the keyring test entry";
    const QString service = QStringLiteral("QuorinTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto backend = makeKeychainBackend(service, std::chrono::seconds(15));
    LogCapture log;
    const UserKey made = keyFrom(backend);
    EXPECT_EQ(made.place, KeyPlace::secretStore);
    EXPECT_FALSE(QFile::exists(keyFilePath()));

    auto anotherClient = makeKeychainBackend(service, std::chrono::seconds(15));
    const UserKey found = keyFrom(anotherClient);
    EXPECT_EQ(found.bytes, made.bytes);
    EXPECT_EQ(found.place, KeyPlace::secretStore);
    EXPECT_EQ(log.linesContaining(QStringLiteral("secret store")).size(), 2);
    expectKeyNotIn(log.text(), made.bytes);
}

TEST_F(UserKeyStoreTest, NoSecretServiceFallsBackToTheKeyFile)
{
    if (expectedSecretStore() != QStringLiteral("none"))
        GTEST_SKIP() << "needs the bus-less run of the fallback test entry";
    auto backend = makeKeychainBackend(QStringLiteral("QuorinTest"), std::chrono::seconds(15));
    LogCapture log;
    const UserKey made = keyFrom(backend);
    EXPECT_EQ(made.place, KeyPlace::keyFile);
    EXPECT_EQ(modeOf(keyFilePath()), 0600);
    const QStringList said = log.linesContaining(QStringLiteral("Local data key"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(QStringLiteral("key file")));
    expectKeyNotIn(log.text(), made.bytes);
}
