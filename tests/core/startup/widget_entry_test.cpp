/*
 * Drives the widget's background callback from link to controller with a fake channel and recorded
 * services, and checks how far each run gets. A link is parsed first. Then the channel is read,
 * the stored JSON is updated and saved, the environment supplies the encryption key, the backend
 * starts and the task is marked done. The fake channel keeps what was saved, while the probe logs
 * the order of the later steps, so an empty log means that the run ended before the environment
 * was loaded. The encryption passphrase is process-wide state that a successful run leaves set.
 */
#include "app/core/encrypted_text.h"
#include "app/core/errors.h"
#include "app/core/startup/widget_entry.h"
#include "app/core/state/provider.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::startup;

namespace {

// An in-memory channel: a save replaces what the next read returns, and the saved list keeps the
// history, so a test can tell one write from several.
class FakeWidgetChannel : public WidgetChannel {
public:
    std::optional<QString> stored;
    bool failReads = false;
    QStringList saved;

    QCoro::Task<std::optional<QString>> getWidgetData(QString id) override
    {
        // Thrown inside a coroutine, the error is held by the task and comes out where the caller
        // awaits it, not at the call itself.
        if (failReads)
            throw StateError(QStringLiteral("the widget channel did not answer"));
        // Other ids read as absent, so a callback that asked under the wrong id would find no data
        // and the tick test would see no save.
        co_return id == QLatin1String(kWidgetDataId) ? stored : std::nullopt;
    }
    QCoro::Task<bool> saveWidgetData(QString id, QString data) override
    {
        if (id == QLatin1String(kWidgetDataId)) {
            saved << data;
            stored = data;
        }
        co_return true;
    }
};

// Stands in for the environment, backend and controller. The service lambdas capture this, so a
// probe has to stay in place until the callback that uses its services has finished.
struct Probe {
    QStringList steps;
    std::optional<WidgetTaskAction> marked;
    bool failBackend = false;
    bool failMark = false;

    WidgetEntryServices services(WidgetChannel *channel)
    {
        WidgetEntryServices s;
        s.channel = channel;
        // None of these service coroutines suspends, so each one logs its step and finishes within
        // the call that starts it. The log order is therefore the order in which the callback
        // called them.
        s.loadEnvironment = [this]() -> QCoro::Task<Environment> {
            steps << QStringLiteral("environment");
            Environment environment;
            environment.encryptAESKey = QStringLiteral("widget-key");
            co_return environment;
        };
        s.startBackend = [this](const Environment &) -> QCoro::Task<> {
            steps << QStringLiteral("backend");
            // The step is logged before the failure is thrown, so a failed start still shows up in
            // the log.
            if (failBackend)
                throw StateError(QStringLiteral("offline"));
            co_return;
        };
        s.markTaskDone = [this](state::ProviderContainer &container, const WidgetTaskAction &action) -> QCoro::Task<> {
            steps << QStringLiteral("mark");
            // The controller step needs a live container. This catches a callback that disposes of
            // it before the marking has run.
            EXPECT_FALSE(container.isDisposed());
            marked = action;
            if (failMark)
                throw StateError(QStringLiteral("task not found"));
            co_return;
        };
        return s;
    }
};

// Task t1 appears on both days, so one tick has to change two entries. The second day starts with
// a count of 0 although it holds an open task, which tests the lower bound of the count.
const char kWidgetData[] = R"({"2026-12-15":{"appointments":[{"id":"t1","isDone":false},{"id":"t2","isDone":false}],"taskAlldayCount":2},)"
                           R"("2026-12-16":{"appointments":[{"id":"t1","isDone":false}],"taskAlldayCount":0}})";

} // namespace

TEST(WidgetEntry, TheActionLinkIsReadStrictlyByHostAndId)
{
    struct Case {
        const char *link;
        std::optional<WidgetTaskAction> action;
    };
    // The id is percent-decoded, so a%20b becomes "a b". A time that is no number, such as "soon",
    // or one left out becomes 0 and the action still counts. A missing id or another host gives no
    // action at all.
    const Case cases[] = {
        {"quorin://toggletaskstatus?id=t1", WidgetTaskAction{"t1", "", 0, 0}},
        {"quorin://toggletaskstatus?id=a%20b&recurringTaskId=m1&startAtMs=1765790000000&endAtMs=1765793600000",
         WidgetTaskAction{"a b", "m1", 1765790000000, 1765793600000}},
        {"quorin://toggletaskstatus?id=t1&startAtMs=soon", WidgetTaskAction{"t1", "", 0, 0}},
        {"quorin://toggletaskstatus?recurringTaskId=m1", std::nullopt},
        {"quorin://opentask?id=t1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseWidgetAction(QUrl(QString::fromUtf8(c.link))), c.action) << c.link;
    EXPECT_EQ(parseWidgetAction(std::nullopt), std::nullopt);
}

TEST(WidgetEntry, TickingATaskMarksItInTheWidgetDataAndThroughTheController)
{
    FakeWidgetChannel channel;
    channel.stored = QString::fromUtf8(kWidgetData);
    Probe probe;
    test::runAsync(backgroundCallback(QUrl(QStringLiteral("quorin://toggletaskstatus?id=t1&startAtMs=5")), probe.services(&channel)));

    // Both days are changed in a single save: the first count goes from 2 to 1, the second stays
    // at 0, and t2 keeps its open state.
    ASSERT_EQ(channel.saved.size(), 1);
    const QJsonObject days = QJsonDocument::fromJson(channel.saved.first().toUtf8()).object();
    const QJsonObject first = days.value(QStringLiteral("2026-12-15")).toObject();
    EXPECT_EQ(first.value(QStringLiteral("taskAlldayCount")).toInt(), 1);
    EXPECT_TRUE(first.value(QStringLiteral("appointments")).toArray().at(0).toObject().value(QStringLiteral("isDone")).toBool());
    EXPECT_FALSE(first.value(QStringLiteral("appointments")).toArray().at(1).toObject().value(QStringLiteral("isDone")).toBool());
    const QJsonObject second = days.value(QStringLiteral("2026-12-16")).toObject();
    EXPECT_EQ(second.value(QStringLiteral("taskAlldayCount")).toInt(), 0); // never below 0
    EXPECT_TRUE(second.value(QStringLiteral("appointments")).toArray().at(0).toObject().value(QStringLiteral("isDone")).toBool());

    EXPECT_EQ(probe.steps, QStringList({"environment", "backend", "mark"}));
    // The key from the loaded environment has become the passphrase by the time the callback ends.
    EXPECT_EQ(encryptionPassphrase(), QStringLiteral("widget-key"));
    ASSERT_TRUE(probe.marked);
    EXPECT_EQ(probe.marked->id, QStringLiteral("t1"));
    EXPECT_EQ(probe.marked->startAtMs, 5);
}

TEST(WidgetEntry, MalformedDataAndBackendFailuresStillReachTheController)
{
    FakeWidgetChannel channel;
    channel.stored = QStringLiteral("[not an object");
    Probe probe;
    probe.failBackend = true;
    probe.failMark = true; // ends silently
    test::runAsync(backgroundCallback(QUrl(QStringLiteral("quorin://toggletaskstatus?id=t1")), probe.services(&channel)));
    // Data that cannot be parsed is left as it was instead of being overwritten with an empty
    // object, and the remaining steps run all the same.
    EXPECT_TRUE(channel.saved.isEmpty());
    EXPECT_EQ(channel.stored, QStringLiteral("[not an object"));
    EXPECT_EQ(probe.steps, QStringList({"environment", "backend", "mark"}));
}

TEST(WidgetEntry, WithoutAWorkingChannelNothingIsTouched)
{
    Probe probe;
    // This platform has no widget channel.
    EXPECT_THROW(test::runAsync(backgroundCallback(QUrl(QStringLiteral("quorin://toggletaskstatus?id=t1")))), StateError);
    EXPECT_THROW(test::runAsync(backgroundCallback(QUrl(QStringLiteral("quorin://toggletaskstatus?id=t1")), probe.services(nullptr))),
                 StateError);
    FakeWidgetChannel failing;
    failing.failReads = true;
    EXPECT_THROW(test::runAsync(backgroundCallback(QUrl(QStringLiteral("quorin://toggletaskstatus?id=t1")), probe.services(&failing))),
                 StateError);
    // All three failures come before the environment step: no services given, a null channel, and
    // a channel whose read throws.
    EXPECT_TRUE(probe.steps.isEmpty());

    // A link that is not a widget action ends before the channel is asked.
    test::runAsync(backgroundCallback(QUrl(QStringLiteral("quorin://other?id=t1")), probe.services(nullptr)));
    // With a null channel an action link would throw, so returning normally shows that the missing
    // link was rejected first.
    test::runAsync(backgroundCallback(std::nullopt, probe.services(nullptr)));
    EXPECT_TRUE(probe.steps.isEmpty());
}
