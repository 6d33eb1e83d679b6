#include "app/features/inbox/data/inbox_datasource.h"

#include "app/core/errors.h"
#include "app/features/inbox/data/inbox_entity.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimeZone>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

namespace quorin::inbox {

namespace {

Q_LOGGING_CATEGORY(lcInboxSuggestions, "quorin.inbox.suggestions")

const QString kInstructions = QString::fromUtf8(R"INSTRUCTIONS(You are an expert productivity assistant who triages a user's email-like inbox.

## Task
For every item provided, decide whether it deserves the user's attention and, if so, extract a deadline.  
Return your results **only** as a JSON array, one object per item.

## Input
Each item has:
- `id` (string)
- `title` (string)
- `snippet` (string) - short preview of the content
- `datetime` (string, RFC 3339) - when the item arrived
- `timezone` (string) - timezone offset for the item (e.g., "+09:00", "-05:00")

## Output schema
```jsonc
[
  {
    "id": "<same as input>",
    "summary": "<short summary of the item>",
    "reason": "urgent | important | action_required | need_review | none",
    "date_type": "task | event",
    "target_date": "<RFC 3339 timestamp with timezone or null>", // omit if is_asap = true
    "duration": <number>,
    "is_asap": <boolean>,
    "is_date_only": <boolean>, // true ⇔ due_date lacks a time component
    "reasoned_body": "<≤ 20 characters from the snippet that justify the reason>"
  },
  …
]
```
No additional keys, comments, or text are allowed.

Rules
	1.	When to set reason = none
	•	The snippet is advertisement-like or
	•	The message does not require reading, replying, acting, or has no deadline the user must meet.
	2.	Reason classification (pick exactly one)
	•	urgent  : must be read/replied immediately on sight.
	•	important: not instant, but must be handled today.
	•	action_required: user must reply or act, but the timing is flexible.
	•	need_review : only needs reading/awareness (no reply).
	•	none    : unimportant, ads, newsletters, etc.
	3.	Target-date logic
	•	For actionable tasks:
		- Set date_type = "task"
		- Set target_date to the due date mentioned in the snippet in RFC 3339 format with timezone offset (e.g., "2024-03-15T14:30:00+09:00")
		- Use the item's timezone to interpret any dates/times mentioned in the snippet
		- If no specific due date is mentioned → target_date = null, is_asap = false
		- If "ASAP" is mentioned → is_asap = true and omit target_date
	•	For calendar events (meetings, appointments):
		- Set date_type = "event"
		- Set target_date to the event's start time in RFC 3339 format with timezone offset (e.g., "2024-03-15T14:30:00+09:00")
		- Use the item's timezone to interpret the event time
		- Include duration in minutes (as integer) if mentioned
		- If only a date (no time) is given → set is_date_only = true and use YYYY-MM-DD format
	•	target_date must be on or after the item's datetime; otherwise use null
	4.	Reasoned body
	•	Copy ≤ 20 consecutive characters (no line breaks) from the original snippet that best explain why the item was classified as above.
	5.	Summary
	•	Short summary of the item to make calendar event or task

Style requirements
	•	Return valid JSON only.
	•	Do not output explanations, comments, or markdown.
	•	Think through the rules internally before writing the final JSON, but do not reveal your reasoning.

Begin

Items:

)INSTRUCTIONS");

QJsonObject typed(const QString &type)
{
    return QJsonObject{{QStringLiteral("type"), type}};
}
QJsonObject nullable(const QString &type)
{
    return QJsonObject{{QStringLiteral("type"), QJsonArray{type, QStringLiteral("null")}}};
}

QJsonObject suggestionSchema()
{
    QJsonObject reason = typed(QStringLiteral("string"));
    reason.insert(QStringLiteral("enum"), QJsonArray{QStringLiteral("urgent"), QStringLiteral("important"),
                                                     QStringLiteral("action_required"), QStringLiteral("need_review"),
                                                     QStringLiteral("none")});
    QJsonObject dateType = typed(QStringLiteral("string"));
    dateType.insert(QStringLiteral("enum"), QJsonArray{QStringLiteral("task"), QStringLiteral("event")});
    QJsonObject targetDate = nullable(QStringLiteral("string"));
    targetDate.insert(QStringLiteral("format"), QStringLiteral("date-time"));
    QJsonObject duration = nullable(QStringLiteral("integer"));
    duration.insert(QStringLiteral("description"), QStringLiteral("Duration in minutes for calendar events"));
    const QJsonObject properties{
        {QStringLiteral("id"), typed(QStringLiteral("string"))},
        {QStringLiteral("summary"), typed(QStringLiteral("string"))},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("reasoned_body"), nullable(QStringLiteral("string"))},
        {QStringLiteral("date_type"), dateType},
        {QStringLiteral("target_date"), targetDate},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("is_asap"), nullable(QStringLiteral("boolean"))},
        {QStringLiteral("is_date_only"), nullable(QStringLiteral("boolean"))},
    };
    const QJsonObject item{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("id"), QStringLiteral("summary"), QStringLiteral("reason"),
                    QStringLiteral("reasoned_body"), QStringLiteral("date_type"), QStringLiteral("target_date"),
                    QStringLiteral("duration"), QStringLiteral("is_asap"), QStringLiteral("is_date_only")}},
        {QStringLiteral("additionalProperties"), false},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("suggestions"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("items"), item}}}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("suggestions")}},
        {QStringLiteral("additionalProperties"), false},
    };
}

QDateTime itemDate(const InboxEntity &item)
{
    if (item.linkedMail && item.linkedMail->date.isValid())
        return item.linkedMail->date;
    if (item.linkedMessage && item.linkedMessage->date.isValid())
        return item.linkedMessage->date;
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// Why one chunk gave nothing: its answer is logged by status and kind, never with the key.
struct ChunkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

QString suggestionInstructions()
{
    return kInstructions;
}

QJsonObject suggestionRequestItem(const InboxEntity &item, const QString &deviceTimeZone)
{
    // The arrival as RFC 3339 with the offset it has here, so the model reads an instant.
    const QDateTime local = itemDate(item).toLocalTime();
    const QString datetime = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
    const QString timezone = item.linkedMail && item.linkedMail->timezone && !item.linkedMail->timezone->isEmpty()
        ? *item.linkedMail->timezone
        : deviceTimeZone;
    QJsonObject json;
    json.insert(QStringLiteral("id"), item.id);
    json.insert(QStringLiteral("datetime"), datetime);
    json.insert(QStringLiteral("timezone"), timezone);
    json.insert(QStringLiteral("snippet"), item.description ? *item.description : QStringLiteral("null"));
    json.insert(QStringLiteral("title"), item.title);
    return json;
}

QJsonObject suggestionRequestBody(const QList<InboxEntity> &chunk, const QString &deviceTimeZone)
{
    QJsonArray items;
    for (const InboxEntity &item : chunk)
        items.append(suggestionRequestItem(item, deviceTimeZone));
    // The instructions stand apart from the items: what a mail says is data to the model,
    // never part of what it is told to do.
    const QString data = QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    return QJsonObject{
        {QStringLiteral("model"), QStringLiteral("gpt-4.1-mini")},
        {QStringLiteral("store"), false},
        {QStringLiteral("instructions"), kInstructions},
        {QStringLiteral("input"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), data}}}},
        {QStringLiteral("text"),
         QJsonObject{{QStringLiteral("format"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("json_schema")},
                                  {QStringLiteral("name"), QStringLiteral("inbox_suggestion")},
                                  {QStringLiteral("schema"), suggestionSchema()},
                                  {QStringLiteral("strict"), true}}}}},
    };
}

QList<InboxSuggestionEntity> suggestionsFromResponse(const QByteArray &body, const QStringList &sentIds)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("the suggestion answer is not a JSON object"));
    // The message is the output element of type "message" (a reasoning element may come first).
    QString text;
    bool found = false;
    for (const QJsonValue &output : document.object().value(QStringLiteral("output")).toArray()) {
        const QJsonObject element = output.toObject();
        if (element.contains(QStringLiteral("type")) && element.value(QStringLiteral("type")).toString() != QLatin1String("message"))
            continue;
        for (const QJsonValue &content : element.value(QStringLiteral("content")).toArray()) {
            const QJsonValue value = content.toObject().value(QStringLiteral("text"));
            if (value.isString()) {
                text = value.toString();
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        throw FormatError(QStringLiteral("the suggestion answer has no output text"));
    const QJsonDocument inner = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !inner.isObject())
        throw FormatError(QStringLiteral("the suggestion text is not a JSON object"));
    const QSet<QString> sent(sentIds.cbegin(), sentIds.cend());
    QSet<QString> taken;
    QList<InboxSuggestionEntity> suggestions;
    for (const QJsonValue &value : inner.object().value(QStringLiteral("suggestions")).toArray()) {
        if (!value.isObject())
            continue;
        try {
            InboxSuggestionEntity suggestion = InboxSuggestionEntity::fromJson(value.toObject());
            // Only the ids this request sent, each once: an answer cannot plant or replace
            // the suggestion of another item.
            if (!sent.contains(suggestion.id) || taken.contains(suggestion.id))
                continue;
            taken.insert(suggestion.id);
            suggestions.append(std::move(suggestion));
        } catch (const std::exception &) {
            // One element that does not read costs only that item's suggestion.
        }
    }
    return suggestions;
}

namespace {

struct ChunkAnswer {
    int status = 0;
    QByteArray body;
    std::optional<int> retryAfterSeconds;
};

QCoro::Task<ChunkAnswer> postChunk(QNetworkAccessManager *network, QUrl url, QString key, QByteArray body,
                                   std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *raw = network->post(request, body);
    QPointer<QNetworkReply> reply(raw);
    auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    auto finishing = qCoro(raw).waitForFinished(timeout + std::chrono::milliseconds(5000));
    co_await finishing;
    if (!reply)
        throw ChunkFailure("the request was dropped");
    if (!reply->isFinished()) {
        reply->abort();
        throw ChunkFailure("no answer in time");
    }
    ChunkAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.status == 0)
        throw ChunkFailure(reply->error() == QNetworkReply::OperationCanceledError
                                   || reply->error() == QNetworkReply::TimeoutError
                               ? "no answer in time"
                               : "the service could not be reached");
    answer.body = reply->readAll();
    bool ok = false;
    const int retry = reply->rawHeader("Retry-After").toInt(&ok);
    if (ok && retry >= 0)
        answer.retryAfterSeconds = retry;
    co_return answer;
}

QCoro::Task<> sleepFor(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// One chunk: started after its stagger, asked again after a rate limit, bounded in time.
QCoro::Task<> requestSuggestions(OpenAiSettings settings, QString key, QList<InboxEntity> chunk, int index,
                                 std::shared_ptr<QList<InboxSuggestionEntity>> results, std::shared_ptr<int> failures)
{
    auto waiting = sleepFor(settings.stagger * index);
    co_await waiting;
    QStringList ids;
    for (const InboxEntity &item : chunk)
        ids.append(item.id);
    const QByteArray body = QJsonDocument(suggestionRequestBody(chunk, settings.deviceTimeZone)).toJson(QJsonDocument::Compact);
    QUrl url = settings.baseUrl;
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/v1/responses"));
    std::chrono::milliseconds backOff = settings.retryAfter;
    try {
        for (int attempt = 0;; ++attempt) {
            QNetworkAccessManager *network = settings.network ? settings.network() : nullptr;
            if (!network)
                throw ChunkFailure("no network client");
            auto posting = postChunk(network, url, key, body, settings.timeout);
            const ChunkAnswer answer = co_await posting;
            if (answer.status == 429 && attempt < settings.retries) {
                const std::chrono::milliseconds delay = answer.retryAfterSeconds
                    ? std::max(backOff, std::chrono::milliseconds(*answer.retryAfterSeconds * 1000))
                    : backOff;
                auto pausing = sleepFor(delay);
                co_await pausing;
                backOff *= 2;
                continue;
            }
            if (answer.status != 200)
                throw ChunkFailure(QStringLiteral("status %1").arg(answer.status).toStdString());
            results->append(suggestionsFromResponse(answer.body, ids));
            co_return;
        }
    } catch (const std::exception &error) {
        ++*failures;
        qCWarning(lcInboxSuggestions).noquote()
            << QStringLiteral("suggestions for %1 items failed: %2").arg(chunk.size()).arg(QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<QList<InboxSuggestionEntity>> OpenAiInboxDatasource::fetchSuggestions(QList<InboxEntity> items)
{
    if (items.isEmpty())
        co_return QList<InboxSuggestionEntity>{};
    QString key;
    if (m_settings.apiKey) {
        auto reading = m_settings.apiKey();
        key = co_await reading;
    }
    if (key.isEmpty())
        throw StateError(QStringLiteral("no language model key is configured"));
    auto results = std::make_shared<QList<InboxSuggestionEntity>>();
    auto failures = std::make_shared<int>(0);
    std::vector<QCoro::Task<>> chunks;
    int index = 0;
    for (qsizetype start = 0; start < items.size(); start += kChunkSize, ++index)
        chunks.push_back(requestSuggestions(m_settings, key, items.mid(start, kChunkSize), index, results, failures));
    for (QCoro::Task<> &chunk : chunks)
        co_await chunk;
    // What the answered chunks gave is kept; only when none answered is the call a failure
    // (the items are asked for again at the next load).
    if (*failures == index)
        throw StateError(QStringLiteral("no suggestion request succeeded"));
    co_return *results;
}

QCoro::Task<> OpenAiInboxDatasource::saveSuggestions(QList<InboxSuggestionEntity>)
{
    throw StateError(QStringLiteral("the language model keeps no suggestions"));
    co_return;
}

} // namespace quorin::inbox
