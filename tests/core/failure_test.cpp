/*
 * Checks how errors travel through the core as values: how they print and compare, how a caught
 * exception becomes a failed result, and how a fan-out over several remote sources hands back one
 * error. The conversion tests swap the shared report sink for their own and leave an empty one
 * behind, so that no later report reaches an object that is gone. The fan-out tests run a
 * coroutine over fake sources whose timers fix the order of finishing, and then read what happened
 * from a log that these sources share.
 */
#include "app/core/datasource_type.h"
#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/left_from_error.h"
#include "tests/support/async_test.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// Collects the automatic reports made while it lives.
class ReportCollector {
public:
    // The sink keeps a pointer to this object, so a collector must stay where it was built until
    // its destructor runs.
    ReportCollector()
    {
        setErrorReportSink([this](const QString &report) { reports << report; });
    }
    // An empty sink is set, not the one that was there before, so an outer collector would get
    // nothing more once an inner one ends.
    ~ReportCollector() { setErrorReportSink({}); }
    QStringList reports;
};

} // namespace

TEST(Failure, PrintableFormsNameTheKind)
{
    // One trace is captured and passed to each failure, because its text is part of the expected
    // strings.
    const StackTrace stack = StackTrace::current();
    const QString trace = stack.toString();
    EXPECT_EQ(Failure::empty(QStringLiteral("Notification not found"), stack).toString(),
              QStringLiteral("Failure.empty(stackTrace: ") + trace + QStringLiteral(", message: Notification not found)"));
    // A missing message prints as the bare word null; the part is not left out.
    EXPECT_EQ(Failure::unauthorized(stack).toString(),
              QStringLiteral("Failure.unauthorized(stackTrace: ") + trace + QStringLiteral(", message: null)"));
    EXPECT_EQ(Failure::badRequest(std::nullopt, stack).toString(),
              QStringLiteral("Failure.badRequest(stackTrace: ") + trace + QStringLiteral(", message: null)"));
}

TEST(Failure, EqualityNeedsTheSameStackTraceObject)
{
    const StackTrace stack = StackTrace::current();
    EXPECT_EQ(Failure::badRequest(QStringLiteral("x"), stack), Failure::badRequest(QStringLiteral("x"), stack));
    // Equal failures must hash alike, or a QHash or QSet keyed by them would miss entries.
    EXPECT_EQ(qHash(Failure::badRequest(QStringLiteral("x"), stack)), qHash(Failure::badRequest(QStringLiteral("x"), stack)));
    // Without a stack argument each failure captures its own trace, so the same kind and message
    // are not enough for equality.
    EXPECT_NE(Failure::badRequest(QStringLiteral("x")), Failure::badRequest(QStringLiteral("x")));
    EXPECT_NE(Failure::badRequest(QStringLiteral("x"), stack), Failure::empty(QStringLiteral("x"), stack));
    EXPECT_NE(Failure::badRequest(QStringLiteral("x"), stack), Failure::badRequest(QStringLiteral("y"), stack));

    // The empty message given here replaces "a" instead of meaning "keep the old one"; the kind
    // and the trace come through unchanged.
    const Failure copy = Failure::empty(QStringLiteral("a"), stack).copyWith(std::nullopt, std::optional<QString>{});
    EXPECT_EQ(copy.kind(), Failure::Kind::empty);
    EXPECT_FALSE(copy.message().has_value());
    EXPECT_EQ(copy.stackTrace(), stack);
}

TEST(Result, FoldRunsExactlyOneHandler)
{
    int failures = 0;
    int values = 0;
    const Result<int> value(7);
    const Result<int> failure(Failure::empty(QStringLiteral("none")));
    // The value handler gives 7 * 2 = 14; a result of -1 would mean the failure handler had run.
    EXPECT_EQ(value.fold([&](const Failure &) { ++failures; return -1; }, [&](int v) { ++values; return v * 2; }), 14);
    // "none" has 4 characters. The unused handler returns qsizetype(0) so that both handlers have
    // the type of size().
    EXPECT_EQ(failure.fold([&](const Failure &f) { ++failures; return f.message()->size(); },
                           [&](int) { ++values; return qsizetype(0); }),
              4);
    // Two folds and one call per handler: neither fold ran the handler of the other side.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(values, 1);
}

// Reading the wrong side is a clear error that names what the result holds.
TEST(Result, ReadingTheWrongSideNamesWhatIsHeld)
{
    const StackTrace stack = StackTrace::current();
    const Failure held = Failure::empty(QStringLiteral("Notification not found"), stack);
    Result<int> failure(held);
    // Reading through a const reference as well as the plain object covers value() for both kinds
    // of access.
    const Result<int> &readOnly = failure;
    for (const auto &read : std::initializer_list<std::function<void()>>{[&] { (void)readOnly.value(); },
                                                                         [&] { (void)failure.value(); }}) {
        try {
            read();
            // Reached only if value() did not throw. The catch block is used instead of
            // EXPECT_THROW because the message is compared too.
            ADD_FAILURE() << "value() of a failure returned";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("the result holds a failure: ") + held.toString());
        }
    }
    const Result<int> value(3);
    EXPECT_THROW((void)value.failure(), StateError);
    EXPECT_EQ(value.value(), 3);
}

TEST(LeftFromError, ReportsAndReturnsBadRequest)
{
    // The message is the text expected in the failure; the case that throws an unauthorized
    // failure leaves it empty and is checked by prefix.
    struct Case {
        const char *name;
        std::function<void()> thrower;
        QString message;
    };
    // An exception with an empty text keeps the empty message and does not become "Unknown error";
    // that fallback is for a thrown value such as 42, which has no text to read.
    const std::vector<Case> cases{
        {"our error", [] { throw FormatError(QStringLiteral("bad json")); }, "FormatError: bad json"},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"empty printable form", [] { throw std::runtime_error(""); }, ""},
        {"thrown unauthorized", [] { throw Failure::unauthorized(); }, {}},
        {"anything else", [] { throw 42; }, "Unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so exactly one report is expected each time.
        ReportCollector collector;
        // Starts as a success, so the check below fails if the conversion did not take place.
        Result<int> result(0);
        try {
            c.thrower();
        } catch (...) {
            // Nothing is passed in, so this form has to be called while the exception is being
            // handled.
            result = leftFromError<int>();
        }
        ASSERT_TRUE(result.isFailure());
        const Failure &failure = result.failure();
        EXPECT_EQ(failure.kind(), Failure::Kind::badRequest);
        ASSERT_EQ(collector.reports.size(), 1);
        const QString report = collector.reports.first();
        // The thrown failure prints with its own stack trace, so only the start of the message can
        // be compared. Its kind is not carried over: the result is a badRequest like the others.
        if (QString(c.name) == QStringLiteral("thrown unauthorized")) {
            EXPECT_TRUE(failure.message()->startsWith(QStringLiteral("Failure.unauthorized(stackTrace: ")));
        } else {
            EXPECT_EQ(failure.message(), c.message);
        }
        EXPECT_EQ(report, QStringLiteral("debugLeft: ") + *failure.message() + QStringLiteral(": ")
                              + failure.stackTrace().toString());
    }
}

TEST(LeftFromError, AThrowingReportSinkNeverReachesTheCaller)
{
    // The sink itself throws, as a failed upload of the report would; the conversion has to
    // swallow that and still return its result.
    setErrorReportSink([](const QString &) { throw std::runtime_error("network down"); });
    const Result<int> result = leftFromError<int>(std::make_exception_ptr(std::runtime_error("x")));
    setErrorReportSink({});
    EXPECT_TRUE(result.isFailure());
}

TEST(DatasourceType, RemoteTypesExcludeDriftInOrder)
{
    QStringList names;
    for (DatasourceType type : remoteDatasourceTypes())
        names << toString(type);
    // The joined text pins the order as well as the members. The fan-out test below starts its
    // sources in this same order.
    EXPECT_EQ(names.join(','), QStringLiteral("DatasourceType.supabase,DatasourceType.openai,DatasourceType.firebase,"
                                              "DatasourceType.google,DatasourceType.apple,DatasourceType.microsoft,"
                                              "DatasourceType.slack,DatasourceType.discord"));
    EXPECT_FALSE(isRemoteDatasource(DatasourceType::drift));
    EXPECT_TRUE(isRemoteDatasource(DatasourceType::discord));
}

namespace {

// The defaults make a source that finishes at once without error, so {"drift"} is a full entry.
struct FakeSource {
    QString name;
    int delayMs = 0;
    bool fails = false;
};

struct FanOutLog {
    QStringList started;
    QStringList finished;
};

// The error that the fan-out threw, or null.
QCoro::Task<QString> fanOut(const std::map<DatasourceType, FakeSource> &sources, FanOutLog &log)
{
    try {
        // The captures of a lambda coroutine live in the lambda object, not in the coroutine. This
        // temporary lasts until the co_await ends, so log stays reachable while the sources run.
        co_await writeToRemotes(sources, [&log](const FakeSource &source) -> QCoro::Task<> {
        // Logged before the first suspension, so the entry shows the start and not the end of the
        // wait.
        log.started << source.name;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(source.delayMs);
        co_await timer;
        // Logged before the throw, so a failing source counts as finished too.
        log.finished << source.name;
        if (source.fails)
            throw std::runtime_error(source.name.toStdString());
        });
    } catch (...) {
        co_return describeException(std::current_exception());
    }
    co_return QString();
}

} // namespace

TEST(WriteToRemotes, RunsAllAtOnceAndReturnsTheFirstError)
{
    FanOutLog log;
    // The delays make slack finish at 20 ms, google at 80 and supabase at 120, the reverse of the
    // starting order.
    const std::map<DatasourceType, FakeSource> sources{
        {DatasourceType::drift, {"drift"}},
        {DatasourceType::google, {"google", 80, true}},
        {DatasourceType::supabase, {"supabase", 120, false}},
        {DatasourceType::slack, {"slack", 20, true}},
    };
    const QString error = test::runAsync(fanOut(sources, log));
    // The local cache is never a remote; every remote started before any finished.
    EXPECT_EQ(log.started, (QStringList{"supabase", "google", "slack"}));
    // Slack fails at 20 ms, yet supabase is still seen to finish: one failure does not cut the
    // others short.
    EXPECT_EQ(log.finished, (QStringList{"slack", "google", "supabase"}));
    // First means first in time: google starts before slack but fails 60 ms later, and its error
    // is not returned.
    EXPECT_EQ(error, QStringLiteral("slack"));
}

TEST(WriteToRemotes, OnlyTheLocalCacheMeansNoRemoteCall)
{
    FanOutLog log;
    // The coroutine takes the map by reference; the temporary lives until this statement ends, by
    // which time runAsync has finished the task.
    const QString error = test::runAsync(fanOut({{DatasourceType::drift, {"drift"}}}, log));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(log.started.isEmpty());
}
