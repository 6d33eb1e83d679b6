#pragma once

#include "app/core/result.h"
#include "app/features/auth/data/feedback_entity.h"
#include "app/features/auth/data/user_entity.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quorin::backend {
class BackendClient;
}

namespace quorin {

inline constexpr char kFeedbacksTable[] = "feedbacks";

// Writes a row of "feedbacks"; throws on any error.
class SupabaseFeedbackDatasource {
public:
    explicit SupabaseFeedbackDatasource(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}
    QCoro::Task<> create(FeedbackEntity feedback) const;

private:
    QPointer<backend::BackendClient> m_client;
};

// A report that cannot be written becomes a failure made here, never through
// leftFromError, so it cannot cause a further report.
class FeedbackRepository {
public:
    explicit FeedbackRepository(SupabaseFeedbackDatasource datasource) : m_datasource(std::move(datasource)) {}
    QCoro::Task<UnitResult> create(FeedbackEntity feedback) const;

private:
    SupabaseFeedbackDatasource m_datasource;
};

// Builds the automatic report for the signed-in user; writes nothing for the placeholder.
class FeedbackController {
public:
    FeedbackController(FeedbackRepository repository, std::function<UserEntity()> signedInUser)
        : m_repository(std::move(repository)), m_signedInUser(std::move(signedInUser)) {}

    // The record the report of `text` would be for `user`.
    static FeedbackEntity buildAutoReport(const UserEntity &user, const QString &text);

    // Unset when nothing was written (no real user); else the write's result.
    QCoro::Task<std::optional<UnitResult>> sendAutoReport(QString text) const;

private:
    FeedbackRepository m_repository;
    std::function<UserEntity()> m_signedInUser;
};

// What the main shell hands over once it has been built: who is signed in now, and the
// backend client. Until then every report is dropped.
struct ErrorReportShell {
    std::function<UserEntity()> signedInUser;
    QPointer<backend::BackendClient> client;
};
// Called by the shell each time its tab area is built; none forgets the shell (tests).
void setErrorReportShell(std::optional<ErrorReportShell> shell);

// Files the automatic report of `text` for a real signed-in user after the shell exists.
// Callers need not wait; a report that fails is dropped. Unset when nothing was sent.
QCoro::Task<std::optional<UnitResult>> reportErrorFeedback(QString text);

// Routes the reports of leftFromError here (setErrorReportSink).
void installErrorReports();

} // namespace quorin
