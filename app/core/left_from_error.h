#pragma once

#include "app/core/result.h"

#include <QString>

#include <exception>
#include <functional>

namespace quorin {

// Where the automatic error reports go. Until the report store is installed, reports
// are dropped. The sink must not throw and must not wait.
using ErrorReportSink = std::function<void(const QString &report)>;
void setErrorReportSink(ErrorReportSink sink);
// Files one report through the sink without waiting; dropped when there is none or it
// fails. Never throws.
void fileErrorReport(const QString &report);

// The catch routine of every repository: files a report "debugLeft: <error>: <stack>"
// without waiting for it, and returns a badRequest failure whose message is the
// error's printable form. Never throws.
Failure failureFromError(const std::exception_ptr &error);

template<typename T>
Result<T> leftFromError(const std::exception_ptr &error = std::current_exception())
{
    return Result<T>(failureFromError(error));
}

} // namespace quorin
