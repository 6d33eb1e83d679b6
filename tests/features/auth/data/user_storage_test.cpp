#include "app/features/auth/data/user_remote_datasource.h"
#include "tests/features/auth/data/user_backend_fixture.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

class UserStorage : public test::UserBackendFixture {
protected:
    void SetUp() override
    {
        UserBackendFixture::SetUp();
        setErrorReportSink([this](const QString &report) { reports.append(report); });
    }

    UserRepository repository() { return UserRepository(ann.get()); }

    // Ann's row as the service holds it, with a server-owned flag set.
    void seedAnn()
    {
        seedRow(*ann, {{QStringLiteral("id"), annId},
                       {QStringLiteral("name"), QStringLiteral("Ann")},
                       {QStringLiteral("is_admin"), true},
                       {QStringLiteral("badge"), 7},
                       {QStringLiteral("task_color_hex"), QStringLiteral("#ff0000")}});
        peer.clearRequests();
    }

    Result<UserEntity> save(const UserEntity &user, std::optional<bool> skip = std::nullopt)
    {
        return test::runAsync(repository().updateUser(user, skip));
    }

    QStringList reports;
};

TEST_F(UserStorage, FetchReadsOnlyTheSignedInUsersOwnRow)
{
    seedAnn();
    const Result<UserEntity> own = test::runAsync(repository().fetchUser(annId));
    ASSERT_TRUE(own.isValue()) << own.failure().toString().toStdString();
    EXPECT_EQ(own.value().name, QStringLiteral("Ann"));
    EXPECT_EQ(own.value().isAdmin, true);
    EXPECT_EQ(own.value().badge, 7);
    const QList<QJsonValue> selects = sent("GET", QStringLiteral("/rest/v1/users"));
    ASSERT_EQ(selects.size(), 1);
    EXPECT_EQ(peer.requests().first().query, QString(QStringLiteral("select=%2A&id=eq.") + annId));

    QString bobId;
    auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    seedRow(*bob, {{QStringLiteral("id"), bobId}, {QStringLiteral("name"), QStringLiteral("Bob")}});
    // A row the peer holds but that does not read as a user.
    QString eveId;
    auto eve = signedInClient(QStringLiteral("eve@example.com"), &eveId);
    seedRow(*eve, {{QStringLiteral("id"), eveId}, {QStringLiteral("sort_channel_type"), QStringLiteral("sideways")}});

    struct Case {
        const char *name;
        backend::BackendClient *client;
        QString id;
    };
    const QList<Case> failing = {
        {"another user's row is not visible", ann.get(), bobId},
        {"no row at all", ann.get(), QStringLiteral("00000000-0000-0000-0000-000000000000")},
        {"a row that does not read as a user", eve.get(), eveId},
    };
    for (const Case &c : failing) {
        reports.clear();
        const Result<UserEntity> result = test::runAsync(UserRepository(c.client).fetchUser(c.id));
        EXPECT_TRUE(result.isFailure()) << c.name;
        if (result.isFailure()) {
            EXPECT_EQ(result.failure().kind(), Failure::Kind::badRequest) << c.name;
        }
        ASSERT_EQ(reports.size(), 1) << c.name;
        EXPECT_TRUE(reports.first().startsWith(QStringLiteral("debugLeft: "))) << c.name;
    }
}

TEST_F(UserStorage, SaveWritesTheRowWithBadgeZeroAndNeverTheServerOwnedFlag)
{
    seedAnn();
    UserEntity user = test::runAsync(repository().fetchUser(annId)).value();
    user.name = QStringLiteral("Ann Bell");
    user.badge = 5;
    user.isAdmin = false; // the client must not be able to change it either way
    user.mailSignatures = QList<MailSignatureEntity>{{1, QStringLiteral("<p>Ann</p>")}};
    peer.clearRequests();

    const Result<UserEntity> result = save(user);
    ASSERT_TRUE(result.isValue()) << result.failure().toString().toStdString();
    EXPECT_EQ(result.value().badge, 0);
    EXPECT_EQ(result.value().name, QStringLiteral("Ann Bell"));

    const QList<QJsonObject> writes = userRowWrites();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_FALSE(writes.first().contains(QStringLiteral("is_admin")));
    EXPECT_EQ(writes.first().value(QStringLiteral("badge")), 0);
    EXPECT_EQ(peer.requests().first().query, QString(QStringLiteral("id=eq.") + annId));
    const QJsonObject row = rowOf(QStringLiteral("users"), annId);
    EXPECT_EQ(row.value(QStringLiteral("name")), QStringLiteral("Ann Bell"));
    EXPECT_EQ(row.value(QStringLiteral("is_admin")), true);
    EXPECT_EQ(row.value(QStringLiteral("badge")), 0);
    // Laid over the session's user: its e-mail and creation time come along.
    EXPECT_EQ(row.value(QStringLiteral("email")), QStringLiteral("ann@example.com"));

    // One save, one write.
    test::spin(1300ms);
    EXPECT_EQ(userRowWrites().size(), 1);
}

TEST_F(UserStorage, MetadataNeverCarriesRowOnlyOrServerOwnedKeys)
{
    // Old metadata that still holds keys that belong to the row only, and a flag the user
    // could have put there themselves.
    const QJsonObject metadata{{QStringLiteral("name"), QStringLiteral("Carol")},
                               {QStringLiteral("mail_signatures"), QJsonArray{QJsonObject{{QStringLiteral("number"), 1}, {QStringLiteral("signature"), QStringLiteral("x")}}}},
                               {QStringLiteral("badge"), 3},
                               {QStringLiteral("calendars"), QJsonArray{QStringLiteral("c1")}},
                               {QStringLiteral("is_admin"), true},
                               {QStringLiteral("task_color_hex"), QStringLiteral("#00ff00")}};
    const QString carolId = peer.createUser(QStringLiteral("carol@example.com"), QString::fromLatin1(test::kPassword), metadata);
    backend::BackendClientOptions o = options();
    o.sessionStore = std::make_shared<backend::MemorySessionStore>();
    auto carol = makeClient(o);
    test::runAsync(carol->auth().signInWithPassword(QStringLiteral("carol@example.com"), QString::fromLatin1(test::kPassword)));

    UserEntity user = userWithId(carolId);
    user.defaultSignatures = QMap<QString, qint64>{{QStringLiteral("carol@example.com"), 1}};
    user.firstDayOfWeek = 1;
    peer.clearRequests();
    ASSERT_TRUE(test::runAsync(UserRepository(carol.get()).updateUser(user)).isValue());

    const QList<QJsonValue> updates = sent("PUT", QStringLiteral("/auth/v1/user"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject data = updates.first().toObject().value(QStringLiteral("data")).toObject();
    for (const char *key : kRowOnlyUserKeys)
        EXPECT_FALSE(data.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(data.contains(QStringLiteral("is_admin")));
    EXPECT_EQ(data.value(QStringLiteral("first_day_of_week")), 1);
    EXPECT_EQ(data.value(QStringLiteral("task_color_hex")), QStringLiteral("#00ff00"));

    // The metadata's flag never reaches the row.
    const QJsonObject row = userRowWrites().first();
    EXPECT_FALSE(row.contains(QStringLiteral("is_admin")));
    EXPECT_EQ(row.value(QStringLiteral("name")), QStringLiteral("Carol"));
    EXPECT_TRUE(row.contains(QStringLiteral("default_signatures")));

    // With the metadata skipped only the row is written, once.
    named::cancel(QString::fromLatin1(UserRepository::kSaveDebounceTag));
    peer.clearRequests();
    user.firstDayOfWeek = 0;
    ASSERT_TRUE(test::runAsync(UserRepository(carol.get()).updateUser(user, true)).isValue());
    test::spin(1300ms); // nothing more follows
    EXPECT_EQ(userRowWrites().size(), 1);
    EXPECT_TRUE(sent("PUT", QStringLiteral("/auth/v1/user")).isEmpty());
}

TEST_F(UserStorage, ARecordOfAnotherUserOrWithoutASessionIsRefused)
{
    QString bobId;
    auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    backend::BackendClient *signedOut = makeClient().release();
    std::unique_ptr<backend::BackendClient> ownSignedOut(signedOut);
    peer.clearRequests();

    struct Case {
        const char *name;
        backend::BackendClient *client;
        QString id;
    };
    const QList<Case> cases = {
        {"Bob's record through Ann's session", ann.get(), bobId},
        {"Ann's record without a session", signedOut, annId},
    };
    for (const Case &c : cases) {
        reports.clear();
        const Result<UserEntity> result = test::runAsync(UserRepository(c.client).updateUser(userWithId(c.id)));
        ASSERT_TRUE(result.isFailure()) << c.name;
        EXPECT_TRUE(result.failure().message().value_or(QString()).contains(QStringLiteral("auth id and user id do not match")))
            << c.name;
        EXPECT_EQ(reports.size(), 1) << c.name;
    }
    test::spin(200ms);
    EXPECT_TRUE(userRowWrites().isEmpty());
    EXPECT_FALSE(named::isActive(QString::fromLatin1(UserRepository::kSaveDebounceTag)));
    EXPECT_TRUE(rowOf(QStringLiteral("users"), bobId).isEmpty());
}

TEST_F(UserStorage, RapidSavesMakeOneWriteOfTheFinalStateASecondAfterTheLast)
{
    seedAnn();
    UserEntity user = userWithId(annId);
    std::vector<QCoro::Task<Result<UserEntity>>> saves;
    for (int i = 0; i < 10; ++i) {
        user.name = QStringLiteral("name %1").arg(i);
        saves.push_back(repository().updateUser(user));
    }
    test::spin(300ms);
    EXPECT_TRUE(userRowWrites().isEmpty()) << "nothing is written while the saves keep coming";
    // Every save of the burst ends with the one write that carries them all.
    const Result<UserEntity> last = test::runAsync(std::move(saves.back()));
    ASSERT_TRUE(last.isValue()) << last.failure().toString().toStdString();
    EXPECT_EQ(last.value().name, QStringLiteral("name 9"));
    const Result<UserEntity> first = test::runAsync(std::move(saves.front()));
    ASSERT_TRUE(first.isValue());
    EXPECT_EQ(first.value().name, QStringLiteral("name 9"));

    test::spin(1300ms); // nothing more follows
    const QList<QJsonObject> writes = userRowWrites();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].value(QStringLiteral("name")), QStringLiteral("name 9"));
    EXPECT_EQ(sent("PUT", QStringLiteral("/auth/v1/user")).size(), 1) << "the metadata is written once as well";
    EXPECT_EQ(rowOf(QStringLiteral("users"), annId).value(QStringLiteral("name")), QStringLiteral("name 9"));

    // The next save after a quiet second is written by itself.
    user.name = QStringLiteral("name 10");
    ASSERT_TRUE(test::runAsync(repository().updateUser(user)).isValue());
    EXPECT_EQ(userRowWrites().size(), 2);
    EXPECT_EQ(rowOf(QStringLiteral("users"), annId).value(QStringLiteral("name")), QStringLiteral("name 10"));
}

TEST_F(UserStorage, AFailingWriteIsAFailureForTheSavesItCarries)
{
    seedAnn();
    testpeer::PeerFault fault;
    fault.status = 503;
    fault.body = R"({"code":"PGRST000","message":"database unavailable"})";
    fault.count = 1;
    peer.injectFault(QStringLiteral("/rest/v1/users"), fault);

    UserEntity user = userWithId(annId);
    user.name = QStringLiteral("first");
    auto opening = repository().updateUser(user);
    user.name = QStringLiteral("second");
    auto carried = repository().updateUser(user);

    const Result<UserEntity> openingResult = test::runAsync(std::move(opening));
    ASSERT_TRUE(openingResult.isFailure());
    EXPECT_TRUE(openingResult.failure().message().value_or(QString()).contains(QStringLiteral("database unavailable")));
    const Result<UserEntity> carriedResult = test::runAsync(std::move(carried));
    EXPECT_TRUE(carriedResult.isFailure());
    EXPECT_EQ(userRowWrites().size(), 1);
    // A failed row write skips that run's metadata step.
    EXPECT_TRUE(sent("PUT", QStringLiteral("/auth/v1/user")).isEmpty());
    EXPECT_EQ(rowOf(QStringLiteral("users"), annId).value(QStringLiteral("name")), QStringLiteral("Ann"));
}

TEST_F(UserStorage, ASignOutInsideTheWindowWritesNothingMoreAndFilesNoReport)
{
    seedAnn();
    UserEntity user = userWithId(annId);
    user.name = QStringLiteral("before sign-out");
    ASSERT_TRUE(save(user).isValue());
    user.name = QStringLiteral("after sign-out");
    auto carried = repository().updateUser(user);
    test::runAsync(ann->auth().signOut());
    reports.clear();

    const Result<UserEntity> result = test::runAsync(std::move(carried));
    EXPECT_TRUE(result.isFailure());
    EXPECT_TRUE(reports.isEmpty());
    ASSERT_EQ(userRowWrites().size(), 1);
    EXPECT_EQ(rowOf(QStringLiteral("users"), annId).value(QStringLiteral("name")), QStringLiteral("before sign-out"));
}

TEST_F(UserStorage, ASessionUserWithABadMetadataValueDoesNotBlockSaves)
{
    const QString daveId = peer.createUser(QStringLiteral("dave@example.com"), QString::fromLatin1(test::kPassword),
                                           {{QStringLiteral("sort_channel_type"), QStringLiteral("sideways")},
                                            {QStringLiteral("name"), QStringLiteral("Dave")}});
    backend::BackendClientOptions o = options();
    o.sessionStore = std::make_shared<backend::MemorySessionStore>();
    auto dave = makeClient(o);
    test::runAsync(dave->auth().signInWithPassword(QStringLiteral("dave@example.com"), QString::fromLatin1(test::kPassword)));
    EXPECT_THROW(sessionUserEntity(dave->auth()), Error);

    UserEntity user = userWithId(daveId);
    user.firstDayOfWeek = 1;
    ASSERT_TRUE(test::runAsync(UserRepository(dave.get()).updateUser(user, true)).isValue());
    const QJsonObject row = rowOf(QStringLiteral("users"), daveId);
    EXPECT_EQ(row.value(QStringLiteral("first_day_of_week")), 1);
    EXPECT_TRUE(row.value(QStringLiteral("sort_channel_type")).isNull());
}

TEST_F(UserStorage, AnUnsetSettingLeavesTheColumnAsItIs)
{
    seedAnn();
    UserEntity user = userWithId(annId);
    user.name = QStringLiteral("Ann");
    ASSERT_FALSE(user.taskColorHex.has_value());
    ASSERT_TRUE(save(user).isValue());
    EXPECT_FALSE(userRowWrites().first().contains(QStringLiteral("task_color_hex")));
    EXPECT_EQ(rowOf(QStringLiteral("users"), annId).value(QStringLiteral("task_color_hex")), QStringLiteral("#ff0000"));
}

// The auth service's reset endpoint, checked for what the client sends.
class ResetService {
public:
    explicit ResetService(int status, QByteArray answer) : m_status(status), m_answer(std::move(answer))
    {
        m_server.route(QStringLiteral("/auth/v1/recover"), QHttpServerRequest::Method::Post,
                       [this](const QHttpServerRequest &request) {
                           bodies.append(QJsonDocument::fromJson(request.body()).object());
                           apiKeys.append(request.value("apikey"));
                           return QHttpServerResponse("application/json", m_answer,
                                                      static_cast<QHttpServerResponse::StatusCode>(m_status));
                       });
        m_port = m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

    QList<QJsonObject> bodies;
    QList<QByteArray> apiKeys;

private:
    QHttpServer m_server;
    int m_status;
    QByteArray m_answer;
    quint16 m_port = 0;
};

TEST_F(UserStorage, PasswordResetAsksTheAuthServiceAloneAndAnswersByItsReply)
{
    struct Case {
        const char *name;
        int status;
        QByteArray answer;
        bool sent;
    };
    const QList<Case> cases = {
        {"taken", 200, "{}", true},
        {"refused by the auth service", 429, R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})", false},
        {"a server error", 500, "oops", false},
    };
    for (const Case &c : cases) {
        ResetService service(c.status, c.answer);
        backend::BackendClient client(service.url(), QStringLiteral("anon-key-1"), options());
        const bool sent = test::runAsync(UserRepository(&client).requestPasswordReset(QStringLiteral("  Ann.Bell@Example.com \t")));
        EXPECT_EQ(sent, c.sent) << c.name;
        ASSERT_EQ(service.bodies.size(), 1) << c.name;
        // Trimmed, letter case kept, no redirect address.
        EXPECT_EQ(service.bodies.first(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("Ann.Bell@Example.com")}})) << c.name;
        EXPECT_EQ(service.apiKeys.first(), QByteArray("anon-key-1")) << c.name;
    }

    // Against the backend peer: no row of "users" is read to decide anything.
    backend::BackendClient signedOut(peer.url(), peer.anonKey(), options());
    peer.clearRequests();
    test::runAsync(UserRepository(&signedOut).requestPasswordReset(QStringLiteral("ann@example.com")));
    for (const testpeer::PeerRequest &request : peer.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/rest/v1/"))) << request.path.toStdString();
    EXPECT_EQ(sent("POST", QStringLiteral("/auth/v1/recover")).size(), 1);
}

} // namespace
