#pragma once

#include "app/core/errors.h"
#include "app/core/result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// A batch POST that failed as a whole: the network, or the service's refusal (status).
class GoogleBatchError : public Error {
public:
    GoogleBatchError(QString message, int status) : Error(std::move(message)), m_status(status) {}
    QString typeName() const override { return QStringLiteral("GoogleBatchError"); }
    int status() const { return m_status; } // 0 when no HTTP answer came

private:
    int m_status;
};

// One inner request of a Google batch.
struct BatchRequestPart {
    QString method;      // "GET"
    QString path;        // "/gmail/v1/users/me/threads/<id>?format=full", made with batchRequestPath
    QString contentType; // "application/http"
    QString id;          // the caller's key; the answer carries it back in "contentId"
    std::optional<QString> contentTransferEncoding; // "binary" for calendar event listings

    bool operator==(const BatchRequestPart &) const = default;
};

// An inner request's path from its segments and query: each segment percent-encoded
// whole (so an id holding "/", "?", "#" or ".." stays one segment), the query's keys
// and values encoded likewise. batchRequestPath({"gmail", "v1", "users", "me",
// "threads", id}, {{"format", "full"}}).
QString batchRequestPath(const QStringList &segments, const QList<std::pair<QString, QString>> &query = {});

// Why a raw inner path cannot be sent as it stands, or an empty text: it must begin with
// "/", hold no empty, "." or ".." segment (also percent-encoded), only characters that
// need no encoding or valid "%XX" escapes, and at most one "?" (the start of the query).
QString batchPathProblem(const QString &path);

inline constexpr char kBatchBoundary[] = "batch_boundary";
inline constexpr int kBatchMaxParts = 100;
inline constexpr std::chrono::milliseconds kBatchPause{100};

// Where the batch POSTs go ("https://gmail.googleapis.com"); tests point it at a local peer.
QUrl googleBatchBaseUrl();
void setGoogleBatchBaseUrl(const QUrl &url);

// The current access token of an authorised Google client, read once per POST.
using GoogleAccessToken = std::function<QString()>;

// The multipart/mixed body of one POST, lines joined by CR LF, no line break at the end.
QByteArray buildBatchBody(const QList<BatchRequestPart> &requests);

// One part of a batch answer.
struct BatchResponsePart {
    QString contentId;                  // without the angle brackets; "unknown" when absent
    std::optional<int> status;          // the inner response's status code
    std::optional<QJsonObject> answer;  // the inner JSON object with "contentId" added
};

// Reads a multipart batch answer. The boundary comes from the answer's Content-Type when
// given, else every "--batch_..." line counts as one. Parts without a readable inner
// response are skipped.
QList<BatchResponsePart> parseBatchResponse(const QByteArray &body, const QByteArray &contentType = {});

// One POST of at most kBatchMaxParts requests to "/batch/" + api. Returns one result per
// request, in the order of `requests`: its JSON answer (with "contentId"), or the
// failure of its own inner response. Throws when the POST itself fails.
QCoro::Task<QList<Result<QJsonObject>>> sendBatchChunk(QString api, QList<BatchRequestPart> requests,
                                                       GoogleAccessToken accessToken);

// All requests in POSTs of at most kBatchMaxParts, one after another, with kBatchPause
// after each. Returns one result per request, in the order of `requests`: a failed POST
// fails the requests it carried (unauthorised for a refused token), a failed part only
// its own request. `api` is "gmail/v1" or "calendar/v3".
QCoro::Task<QList<Result<QJsonObject>>> batchRequests(QString api, QList<BatchRequestPart> requests,
                                                      GoogleAccessToken accessToken);

class OperationToken;

// batchRequests with the operation's token; the parts the service refused for it are sent
// once more after one renewal of the token.
QCoro::Task<QList<Result<QJsonObject>>> batchRequestsWithRenewal(QString api, std::shared_ptr<OperationToken> token,
                                                                 QList<BatchRequestPart> parts);

} // namespace quorin
