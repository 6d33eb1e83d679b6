#include "app/core/errors.h"
#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "tests/support/async_test.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace quorin;

namespace {

QStringList &reports()
{
    static QStringList list;
    return list;
}

// What the guard reports, for the scope of a test.
class ReportsCaught {
public:
    ReportsCaught() : m_previous(qInstallMessageHandler(&ReportsCaught::keep)) { reports().clear(); }
    ~ReportsCaught() { qInstallMessageHandler(m_previous); }

private:
    static void keep(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && QByteArray(context.category) == "quorin.guarded")
            reports() << text;
    }
    QtMessageHandler m_previous;
};

} // namespace

// A slot for connect() takes what the signal gives when it can and nothing otherwise; what
// it throws stays on our side and is reported once for its place.
TEST(GuardedCall, SlotsTakeTheirArgumentsAndWhatTheyThrowIsReportedOncePerPlace)
{
    ReportsCaught caught;
    QObject sender;
    QStringList heard;
    QObject::connect(&sender, &QObject::objectNameChanged, &sender,
                     guarded("guarded test named", [&heard](const QString &name) {
                         heard << name;
                         if (name == QLatin1String("bad"))
                             throw StateError(QStringLiteral("no such name"));
                     }));
    QObject::connect(&sender, &QObject::objectNameChanged, &sender, guarded("guarded test plain", [&heard] { heard << "*"; }));
    for (const char *name : {"one", "bad", "two", "bad"})
        sender.setObjectName(QString::fromLatin1(name));
    EXPECT_EQ(heard, (QStringList{"one", "*", "bad", "*", "two", "*", "bad", "*"}));
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(reports().first().startsWith("guarded test named failed: "));
    EXPECT_TRUE(reports().first().contains("no such name"));

    EXPECT_EQ(runGuarded("guarded test answer", true, [] () -> bool { throw std::runtime_error("lost"); }), true);
    EXPECT_EQ(runGuarded("guarded test answer", true, [] { return false; }), false);
    EXPECT_EQ(reports().size(), 2);
}

// The follow-up of a started task runs where Qt resumes the task: a throw there is caught
// too, and the event loop goes on.
TEST(GuardedCall, AStartedTasksFollowUpThatThrowsLeavesTheEventLoopRunning)
{
    ReportsCaught caught;
    QObject context;
    bool later = false;
    startTask(&context, QCoro::sleepFor(std::chrono::milliseconds(1)), "guarded test follow-up",
              [] { throw StateError(QStringLiteral("the follow-up broke")); });
    QTimer::singleShot(20, &context, [&later] { later = true; });
    EXPECT_TRUE(test::spinUntil([&later] { return later; }, std::chrono::seconds(5)));
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(reports().first().contains("the follow-up broke"));
}
