#include "app/core/desktop_paths.h"
#include "app/core/errors.h"
#include "tests/features/auth/data/user_backend_fixture.h"

#include <QLoggingCategory>
#include <QRegularExpression>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

class ErrorReports : public test::UserBackendFixture {
protected:
    void SetUp() override
    {
        UserBackendFixture::SetUp();
        annUser = userWithId(annId);
        installErrorReports();
    }

    void shellBuilt(std::function<UserEntity()> user)
    {
        setErrorReportShell(ErrorReportShell{std::move(user), ann.get()});
    }

    static Failure failWith(const QString &message)
    {
        try {
            throw StateError(message);
        } catch (...) {
            return leftFromError<Unit>().failure();
        }
    }

    int feedbackPosts() const { return int(sent("POST", QStringLiteral("/rest/v1/feedbacks")).size()); }

    UserEntity annUser;
};

TEST_F(ErrorReports, ARepositoryFailureOfARealUserWritesOneRowEach)
{
    shellBuilt([this] { return annUser; });
    failWith(QStringLiteral("disk on fire"));
    failWith(QStringLiteral("disk on fire"));
    ASSERT_TRUE(test::spinUntil([&] { return peer.tableRows(QStringLiteral("feedbacks")).size() == 2; }, 5s));

    const QJsonArray rows = peer.tableRows(QStringLiteral("feedbacks"));
    const QJsonObject row = rows.first().toObject();
    EXPECT_EQ(row.keys().size(), 10);
    EXPECT_TRUE(row.value(QStringLiteral("error_message")).toString().startsWith(QStringLiteral("debugLeft: ")));
    EXPECT_TRUE(row.value(QStringLiteral("error_message")).toString().contains(QStringLiteral("disk on fire")));
    EXPECT_EQ(row.value(QStringLiteral("author_id")), annId);
    EXPECT_EQ(row.value(QStringLiteral("description")), QString());
    EXPECT_EQ(row.value(QStringLiteral("file_urls")), QJsonArray());
    EXPECT_EQ(row.value(QStringLiteral("is_auto_report")), true);
    EXPECT_EQ(row.value(QStringLiteral("platform")), QStringLiteral("windows"));
    EXPECT_FALSE(row.value(QStringLiteral("os_version")).toString().isEmpty());
    const PackageInfo package = packageInfo();
    EXPECT_EQ(row.value(QStringLiteral("version")).toString(),
              QString(QStringLiteral("v") + package.version + QStringLiteral("+") + package.buildNumber));
    // Local wall time without an offset.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)"))
                    .match(row.value(QStringLiteral("created_at")).toString())
                    .hasMatch())
        << row.value(QStringLiteral("created_at")).toString().toStdString();
    EXPECT_EQ(row.value(QStringLiteral("id")).toString().size(), 36);
    EXPECT_NE(row.value(QStringLiteral("id")), rows.at(1).toObject().value(QStringLiteral("id")));
    const QList<QJsonValue> posts = sent("POST", QStringLiteral("/rest/v1/feedbacks"));
    ASSERT_EQ(posts.size(), 2);
    for (const testpeer::PeerRequest &request : peer.requests()) {
        if (request.path == u"/rest/v1/feedbacks") {
            EXPECT_EQ(request.headers.value("prefer"), QByteArray("resolution=merge-duplicates"));
        }
    }
}

TEST_F(ErrorReports, NothingIsWrittenBeforeTheShellOrWithoutARealUser)
{
    struct Case {
        const char *name;
        bool shell;
        std::function<UserEntity()> user;
    };
    const QList<Case> cases = {
        {"a real user before the shell is built", false, [this] { return annUser; }},
        {"the placeholder user", true, [] { return placeholderUser(); }},
        {"a record with the placeholder's id", true, [] {
             UserEntity user;
             user.id = QString::fromLatin1(kPlaceholderUserId);
             user.email = QStringLiteral("someone@example.com");
             return user;
         }},
        {"a user that cannot be read", true, []() -> UserEntity { throw StateError(QStringLiteral("no container")); }},
        {"a reader that makes a failure of its own", true, []() -> UserEntity {
             failWith(QStringLiteral("inside the reader"));
             return placeholderUser();
         }},
    };
    for (const Case &c : cases) {
        setErrorReportShell(std::nullopt);
        if (c.shell)
            shellBuilt(c.user);
        const std::optional<UnitResult> direct = test::runAsync(reportErrorFeedback(QStringLiteral("direct")));
        EXPECT_FALSE(direct.has_value()) << c.name;
        failWith(QStringLiteral("through the repository catch"));
        test::spin(150ms);
        EXPECT_EQ(feedbackPosts(), 0) << c.name;
    }
    EXPECT_TRUE(peer.tableRows(QStringLiteral("feedbacks")).isEmpty());
}

TEST_F(ErrorReports, AReportThatFailsIsDroppedOnceAndNeverReportedAboutItself)
{
    shellBuilt([this] { return annUser; });
    int sinkCalls = 0;
    setErrorReportSink([&sinkCalls](const QString &report) {
        ++sinkCalls;
        auto task = reportErrorFeedback(report);
        Q_UNUSED(task);
    });
    testpeer::PeerFault fault;
    fault.status = 500;
    fault.count = 10;
    peer.injectFault(QStringLiteral("/rest/v1/feedbacks"), fault);

    failWith(QStringLiteral("the first failure"));
    ASSERT_TRUE(test::spinUntil([&] { return feedbackPosts() == 1; }, 5s));
    test::spin(500ms);
    EXPECT_EQ(feedbackPosts(), 1);
    EXPECT_EQ(sinkCalls, 1);

    // The write's failure is a result, made once.
    const std::optional<UnitResult> direct = test::runAsync(reportErrorFeedback(QStringLiteral("direct")));
    ASSERT_TRUE(direct.has_value());
    EXPECT_TRUE(direct->isFailure());
    test::spin(300ms);
    EXPECT_EQ(feedbackPosts(), 2);
    EXPECT_EQ(sinkCalls, 1);
    EXPECT_TRUE(peer.tableRows(QStringLiteral("feedbacks")).isEmpty());
}

struct CapturedLog {
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
};

TEST_F(ErrorReports, SecretsNeverReachTheLogLinesOfReports)
{
    const QString accessToken = ann->auth().currentSession()->accessToken;
    const QString secret = QStringLiteral("xoxp-1234-SECRET-TOKEN-9876");
    shellBuilt([this] { return annUser; });
    testpeer::PeerFault fault;
    fault.status = 500;
    // A service whose error message quotes the row it refused.
    fault.body = QByteArray(R"({"code":"22P02","message":"invalid input: refresh failed for token )") + secret.toUtf8() + "\"}";
    fault.count = 10;
    peer.injectFault(QStringLiteral("/rest/v1/feedbacks"), fault);

    QLoggingCategory::setFilterRules(QStringLiteral("quorin.*=true"));
    CapturedLog::lines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(CapturedLog::handler);
    const std::optional<UnitResult> report =
        test::runAsync(reportErrorFeedback(QStringLiteral("refresh failed for token ") + secret));
    failWith(QStringLiteral("bearer ") + secret);
    test::spinUntil([&] { return feedbackPosts() == 2; }, 5s);
    test::spin(100ms);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    ASSERT_TRUE(report.has_value() && report->isFailure());
    EXPECT_EQ(feedbackPosts(), 2);
    EXPECT_FALSE(CapturedLog::lines().isEmpty()) << "the dropped reports are logged";
    for (const QString &line : CapturedLog::lines()) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(accessToken)) << "the session's token was logged";
        EXPECT_FALSE(line.contains(peer.anonKey())) << "the project key was logged";
    }
}

TEST(FeedbackEntity, VersionTextAndTheTenKeys)
{
    struct Case {
        PackageInfo package;
        QString expected;
    };
    const QList<Case> cases = {
        {{QStringLiteral("1.0.38"), QStringLiteral("926")}, QStringLiteral("v1.0.38+926")},
        {{QStringLiteral("1.0.38"), QString()}, QStringLiteral("v1.0.38+")},
        {{QString(), QString()}, QStringLiteral("v+")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(feedbackVersion(c.package), c.expected);

    UserEntity user;
    user.id = QStringLiteral("u-1");
    const QJsonObject json = feedbackEntityToJson(FeedbackController::buildAutoReport(user, QStringLiteral("boom")));
    QStringList keys = json.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"author_id", "created_at", "description", "error_message", "file_urls", "id",
                                 "is_auto_report", "os_version", "platform", "version"}));
    EXPECT_EQ(json.value(QStringLiteral("error_message")), QStringLiteral("boom"));
}

} // namespace
