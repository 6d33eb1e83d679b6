#include "app/features/auth/data/feedback_store.h"

#include "app/core/backend/backend_client.h"
#include "app/core/desktop_paths.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/start_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcFeedback, "quorin.auth.feedback")

std::optional<ErrorReportShell> &reportShell()
{
    static std::optional<ErrorReportShell> shell;
    return shell;
}

QCoro::Task<> writeFeedback(QPointer<backend::BackendClient> client, FeedbackEntity feedback)
{
    if (!client || client->isDisposed())
        throw StateError(QStringLiteral("the backend client is gone"));
    const QByteArray body = QJsonDocument(QJsonArray{feedbackEntityToJson(feedback)}).toJson(QJsonDocument::Compact);
    auto answer = client->request("POST", QStringLiteral("/rest/v1/") + QString::fromLatin1(kFeedbacksTable), {}, body,
                                  {{"Prefer", "resolution=merge-duplicates"}});
    co_await answer;
}

QString osVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QStringLiteral(" ") +
           QSysInfo::kernelVersion() + QStringLiteral(")");
}

} // namespace

QCoro::Task<> SupabaseFeedbackDatasource::create(FeedbackEntity feedback) const
{
    return writeFeedback(m_client, std::move(feedback));
}

QCoro::Task<UnitResult> FeedbackRepository::create(FeedbackEntity feedback) const
{
    const SupabaseFeedbackDatasource datasource = m_datasource;
    try {
        auto write = datasource.create(std::move(feedback));
        co_await write;
        co_return UnitResult(Unit{});
    } catch (...) {
        // The service's message may quote the row, and with it the report's text: the log
        // line names the kind of error only.
        const std::exception_ptr error = std::current_exception();
        try {
            std::rethrow_exception(error);
        } catch (const backend::BackendError &backendError) {
            qCWarning(lcFeedback).noquote() << "an error report could not be written and is dropped: HTTP"
                                            << backendError.status() << backendError.code();
        } catch (const Error &other) {
            qCWarning(lcFeedback).noquote() << "an error report could not be written and is dropped:" << other.typeName();
        } catch (...) {
            qCWarning(lcFeedback) << "an error report could not be written and is dropped";
        }
        co_return UnitResult(Failure::badRequest(describeException(error)));
    }
}

FeedbackEntity FeedbackController::buildAutoReport(const UserEntity &user, const QString &text)
{
    static const QString version = feedbackVersion(packageInfo());
    static const QString osVersion = osVersionText();
    FeedbackEntity feedback;
    feedback.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    feedback.authorId = user.id;
    feedback.createdAt = QDateTime::currentDateTime();
    feedback.version = version;
    feedback.isAutoReport = true;
    feedback.platform = QStringLiteral("windows");
    feedback.osVersion = osVersion;
    feedback.errorMessage = text;
    return feedback;
}

QCoro::Task<std::optional<UnitResult>> FeedbackController::sendAutoReport(QString text) const
{
    const UserEntity user = m_signedInUser ? m_signedInUser() : placeholderUser();
    if (!isRealUser(user))
        co_return std::nullopt;
    const FeedbackRepository repository = m_repository;
    auto create = repository.create(buildAutoReport(user, text));
    UnitResult result = co_await create;
    co_return std::optional<UnitResult>(std::move(result));
}

void setErrorReportShell(std::optional<ErrorReportShell> shell)
{
    reportShell() = std::move(shell);
}

QCoro::Task<std::optional<UnitResult>> reportErrorFeedback(QString text)
{
    const std::optional<ErrorReportShell> shell = reportShell();
    if (!shell)
        co_return std::nullopt;
    const FeedbackController controller(FeedbackRepository(SupabaseFeedbackDatasource(shell->client)), shell->signedInUser);
    std::optional<UnitResult> result;
    try {
        auto send = controller.sendAutoReport(std::move(text));
        result = co_await send;
    } catch (...) {
        // Reading the signed-in user failed: the report is dropped, never reported.
        qCWarning(lcFeedback) << "an error report was dropped";
    }
    co_return result;
}

void installErrorReports()
{
    setErrorReportSink([](const QString &report) {
        // Reports are written from the UI thread, where the backend client lives.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        const auto send = [report] {
            // A failure made while a report is being started (say, by the reader of the
            // signed-in user) is not reported about itself.
            static thread_local bool starting = false;
            if (starting)
                return;
            starting = true;
            // Its own failure is dropped once, inside: never reported about itself.
            startTask(reportErrorFeedback(report), "error report");
            starting = false;
        };
        if (QThread::currentThread() == app->thread())
            send();
        else
            QMetaObject::invokeMethod(app, send, Qt::QueuedConnection);
    });
}

} // namespace quorin
