#include "app/core/left_from_error.h"

#include "app/core/errors.h"

#include <QMutex>

namespace quorin {

namespace {
QMutex sinkMutex;
ErrorReportSink &sink()
{
    static ErrorReportSink instance;
    return instance;
}
} // namespace

void setErrorReportSink(ErrorReportSink newSink)
{
    QMutexLocker lock(&sinkMutex);
    sink() = std::move(newSink);
}

void fileErrorReport(const QString &text)
{
    ErrorReportSink report;
    {
        QMutexLocker lock(&sinkMutex);
        report = sink();
    }
    if (report) {
        try {
            report(text);
        } catch (...) {
            // A report that cannot be filed is dropped; it never reaches the caller.
        }
    }
}

Failure failureFromError(const std::exception_ptr &error)
{
    const QString message = describeException(error);
    const StackTrace stack = StackTrace::current();
    fileErrorReport(QStringLiteral("debugLeft: ") + message + QStringLiteral(": ") + stack.toString());
    return Failure::badRequest(message, stack);
}

} // namespace quorin
