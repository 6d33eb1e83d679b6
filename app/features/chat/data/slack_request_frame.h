#pragma once

#include "app/core/errors.h"
#include "app/core/integrations/slack_account_access.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace quorin {

// Where the Slack Web API is and how rate limits are waited out. Tests point the base at
// a local peer and shorten the waits.
struct SlackApiSettings {
    QUrl apiBase{QStringLiteral("https://slack.com/api/")};
    int pageSize = 40;
    // The "error" of an answer that counts as a rate limit (an HTTP 429 always does).
    QString rateLimitError = QStringLiteral("ratelimited");
    // Waits between retries of a rate-limited lookup: base × 2^attempt, at most the cap;
    // a Retry-After of the answer is honoured instead, up to its own cap.
    int retryBaseMs = 400;
    int retryCapMs = 8000;
    int retryAfterCapMs = 60'000;
    int maxRetries = 5;
};

const SlackApiSettings &slackApiSettings();
void setSlackApiSettings(const SlackApiSettings &settings);

// The address of a Slack method ("conversations.history") under the base address.
QUrl slackMethodUrl(const QString &method);

using SlackHeaders = QMap<QString, QString>;

SlackHeaders jsonContentHeaders();
SlackHeaders formContentHeaders();
SlackHeaders multipartContentHeaders();
// "Authorization: Bearer <token>", and "cookie: d=<cookie>" for accounts of the web
// sign-in.
SlackHeaders slackAuthHeaders(const SlackAccount &account);
// `headers` with the account's slackAuthHeaders added.
SlackHeaders withSlackAuth(SlackHeaders headers, const SlackAccount &account);

// Whether a request to `url` may carry an account's token and session cookie: only
// Slack's own https hosts (slack.com and its subdomains) and the configured base address.
bool mayCarrySlackCredentials(const QUrl &url);

// `body` re-encoded as UTF-8 from the charset that the reply's content type names.
QByteArray utf8Body(const QNetworkReply &reply, const QByteArray &body);

// One part of a multipart upload.
struct SlackFilePart {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray content;
};

// A Slack answer: the parsed body (whatever the HTTP status) and what rate limiting needs.
struct SlackAnswer {
    QJsonValue value;
    int status = 0;
    std::optional<int> retryAfterSeconds;

    QJsonObject object() const { return value.toObject(); }
    bool ok() const { return value.toObject().value(QStringLiteral("ok")).toBool(); }
    // The text form of "error"; none when absent.
    std::optional<QString> error() const;
};

// A notice to the user ("You don't have permissions to do this action").
using SlackNotice = std::function<void(const QString &text)>;

// The frame of every Slack Web API call: requests are built and sent, the answer parsed,
// and an account's answer inspected for token and permission errors.
class SlackRequestFrame {
public:
    SlackRequestFrame(std::shared_ptr<SlackAccountAccess> accounts, SlackNotice notice);

    // "GET" sends `body` as the query ("?" alone for an empty body), anything else a POST
    // with `body` as JSON (null without one). The answer is parsed whatever its status;
    // a body that is not JSON throws FormatError, no answer at all a SlackRequestError.
    // Credentials in `headers` are dropped for an address that may not carry them.
    QCoro::Task<SlackAnswer> send(QString method, QUrl url, std::optional<QJsonObject> body, SlackHeaders headers,
                                  std::optional<SlackAccount> account);
    // A file's bytes; throws SlackRequestError for a status outside 200 to 299.
    QCoro::Task<QByteArray> download(QUrl url, SlackHeaders headers);
    // A multipart POST of `files` (Qt writes the content type with its boundary); the
    // answer's body for a 200, else none.
    QCoro::Task<std::optional<QByteArray>> upload(QUrl url, SlackHeaders headers, QList<SlackFilePart> files);

    // Calls `request` again while it is rate limited, at most `maxRetries` more times,
    // showing the rate-limit notice once; returns the last answer.
    QCoro::Task<SlackAnswer> retryWhenRateLimited(std::function<QCoro::Task<SlackAnswer>()> request);

    // The Slack account of a workspace. Throws Error("\"oAuth not exists\"") when none.
    SlackAccount findSlackAccount(const QString &teamId) const;
    QList<SlackAccount> slackAccounts() const;
    // The accounts feature's Slack sign-in (SlackAccountAccess::connectAccount).
    QCoro::Task<std::optional<SlackAccount>> connectAccount() const;

    void showSlackPermissionError(std::optional<bool> ok, const std::optional<QString> &error) const;

private:
    QCoro::Task<> inspect(const SlackAccount &account, const QJsonValue &answer);

    std::shared_ptr<SlackAccountAccess> m_accounts;
    SlackNotice m_notice;
};

// A Slack request that got no HTTP answer, or a download refused by its status.
class SlackRequestError : public Error {
public:
    SlackRequestError(QString message, int status) : Error(std::move(message)), m_status(status) {}
    QString typeName() const override { return QStringLiteral("SlackRequestError"); }
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace quorin
