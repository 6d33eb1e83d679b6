/*
 * Checks each posted request against a fixed contract and then plays the next scripted answer.
 * handle() tests the key first and lets problemWith() parse and judge the body; a refusal is
 * counted and its text kept, while an accepted request is stored with its arrival time before the
 * script is consulted. Refused requests therefore neither appear among the received ones nor use
 * up a scripted answer. With the script empty, the answer is built by the replaceable
 * suggestionsFor function and wrapped in a completed response message.
 */
#include "tests/peers/openai/openai_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace quorin::test {

namespace {

// Wraps a failure in the "error" object that clients parse. An empty code is sent as JSON null
// rather than as an empty string, and "param" is null throughout.
QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString &message, const QString &type,
                                  const QString &code)
{
    const QJsonObject error{{QStringLiteral("message"), message},
                            {QStringLiteral("type"), type},
                            {QStringLiteral("param"), QJsonValue(QJsonValue::Null)},
                            {QStringLiteral("code"), code.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(code)}};
    return QHttpServerResponse(QJsonObject{{QStringLiteral("error"), error}}, status);
}

// Strict structured outputs: every object closed, every property required.
QString strictSchemaProblem(const QJsonObject &schema, const QString &path)
{
    const QJsonValue type = schema.value(QStringLiteral("type"));
    const bool isObject = type == QJsonValue(QStringLiteral("object"));
    if (isObject) {
        // A missing key reads as an undefined value, which differs from false, so leaving
        // "additionalProperties" out is refused just like setting it to true.
        if (schema.value(QStringLiteral("additionalProperties")) != QJsonValue(false))
            return QStringLiteral("Invalid schema for response_format 'inbox_suggestion': In context=%1, "
                                  "'additionalProperties' is required to be supplied and to be false.")
                .arg(path);
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        // Collected into a set first, since each property is looked up in it below.
        QSet<QString> required;
        for (const QJsonValue &name : schema.value(QStringLiteral("required")).toArray())
            required.insert(name.toString());
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            if (!required.contains(it.key()))
                return QStringLiteral("Invalid schema for response_format 'inbox_suggestion': In context=%1, "
                                      "'required' is required to be supplied and to be an array including every key in "
                                      "properties. Missing '%2'.")
                    .arg(path, it.key());
            // Nested schemas are checked depth first and the first problem found ends the search.
            // The path grows on the way down, so a fault in the elements of the root's
            // "suggestions" array is reported at "().suggestions.items".
            const QString problem = strictSchemaProblem(it.value().toObject(), path + QLatin1Char('.') + it.key());
            if (!problem.isEmpty())
                return problem;
        }
    }
    // Stands outside the object branch because arrays carry "items": the array itself has no rule
    // here, but its element schema must be as strict as the root.
    if (schema.contains(QStringLiteral("items")))
        return strictSchemaProblem(schema.value(QStringLiteral("items")).toObject(), path + QStringLiteral(".items"));
    return {};
}

// Puts the text where the Responses format keeps it, in an "output_text" part inside a message
// inside "output", with the statuses set to completed.
QJsonObject messageAnswer(const QString &text)
{
    const QJsonObject content{{QStringLiteral("type"), QStringLiteral("output_text")},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("annotations"), QJsonArray()}};
    const QJsonObject message{{QStringLiteral("id"), QStringLiteral("msg_1")},
                              {QStringLiteral("type"), QStringLiteral("message")},
                              {QStringLiteral("status"), QStringLiteral("completed")},
                              {QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), QJsonArray{content}}};
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("resp_1")},
                       {QStringLiteral("object"), QStringLiteral("response")},
                       {QStringLiteral("status"), QStringLiteral("completed")},
                       {QStringLiteral("output"), QJsonArray{message}}};
}

} // namespace

OpenAiPeer::OpenAiPeer(QString key, QObject *parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()), m_key(std::move(key))
{
    // The default gives one suggestion per item and copies the item's id, so a client can match
    // the two lists. An item titled "Budget" gets the summary "Reply to Budget". A test may assign
    // another function at any time before the request, for example one that drops items or returns
    // unknown ids.
    suggestionsFor = [](const QJsonArray &items) {
        QJsonArray suggestions;
        for (const QJsonValue &item : items) {
            suggestions.append(QJsonObject{{QStringLiteral("id"), item.toObject().value(QStringLiteral("id"))},
                                           {QStringLiteral("summary"), QString(QStringLiteral("Reply to ") + item.toObject().value(QStringLiteral("title")).toString())},
                                           {QStringLiteral("reason"), QStringLiteral("action_required")},
                                           {QStringLiteral("reasoned_body"), QStringLiteral("please reply")},
                                           {QStringLiteral("date_type"), QStringLiteral("task")},
                                           {QStringLiteral("target_date"), QJsonValue(QJsonValue::Null)},
                                           {QStringLiteral("duration"), QJsonValue(QJsonValue::Null)},
                                           {QStringLiteral("is_asap"), false},
                                           {QStringLiteral("is_date_only"), false}});
        }
        return suggestions;
    };
    m_server->route(QStringLiteral("/v1/responses"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest &request) { return handle(request); });
    // The system picks a free port, and baseUrl() reports it without the "/v1/responses" path.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    // Arrival times count from here, so the difference between two of them shows how long a client
    // waited before it tried again.
    m_clock.start();
}

OpenAiPeer::~OpenAiPeer() = default;

QUrl OpenAiPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// Returns the first problem found, or an empty string when the request is acceptable. The two
// output parameters are filled along the way, so after a refusal they may be empty or half
// checked; handle() stores them only when the result is empty.
QString OpenAiPeer::problemWith(const QHttpServerRequest &request, QJsonObject &body, QJsonArray &items) const
{
    if (!request.value("Content-Type").startsWith("application/json"))
        return QStringLiteral("the body must be JSON");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("We could not parse the JSON body of your request.");
    body = document.object();
    static const QSet<QString> known{QStringLiteral("model"), QStringLiteral("input"), QStringLiteral("instructions"),
                                     QStringLiteral("store"), QStringLiteral("text"), QStringLiteral("temperature"),
                                     QStringLiteral("max_output_tokens"), QStringLiteral("metadata")};
    // Unknown names are refused rather than ignored, so a misspelled parameter fails the test. A
    // new parameter in the client has to be added to the set above first.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!known.contains(it.key()))
            return QStringLiteral("Unknown parameter: '%1'.").arg(it.key());
    }
    if (!body.value(QStringLiteral("model")).isString())
        return QStringLiteral("Missing required parameter: 'model'.");
    // The value must be present and false; leaving it out is refused as well.
    if (body.value(QStringLiteral("store")) != QJsonValue(false))
        return QStringLiteral("the inbox sends \"store\": false");
    const QJsonObject format = body.value(QStringLiteral("text")).toObject().value(QStringLiteral("format")).toObject();
    if (format.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("json_schema")))
        return QStringLiteral("the inbox asks for a JSON schema format");
    static const QRegularExpression nameRule(QStringLiteral("^[a-zA-Z0-9_-]{1,64}$"));
    const QString name = format.value(QStringLiteral("name")).toString();
    // The general name pattern is tested before the one expected name, so the two mistakes get
    // different messages: "inbox suggestion" with a space fails here, while "inbox_other" passes
    // and is refused by the next check.
    if (!nameRule.match(name).hasMatch())
        return QStringLiteral("Invalid 'text.format.name': string does not match pattern.");
    if (name != QLatin1String("inbox_suggestion") || format.value(QStringLiteral("strict")) != QJsonValue(true))
        return QStringLiteral("the inbox asks for the strict schema \"inbox_suggestion\"");
    // "()" is the root of the path that appears in schema messages.
    const QString schemaProblem = strictSchemaProblem(format.value(QStringLiteral("schema")).toObject(), QStringLiteral("()"));
    if (!schemaProblem.isEmpty())
        return schemaProblem;
    const QJsonArray input = body.value(QStringLiteral("input")).toArray();
    // A missing "input", or one that is a plain string, turns into an empty array and ends here
    // too.
    if (input.size() != 1 || input.first().toObject().value(QStringLiteral("role")) != QJsonValue(QStringLiteral("user")))
        return QStringLiteral("the inbox sends one user message");
    // The items are data, alone in the message: instructions stand in "instructions".
    const QJsonDocument data =
        QJsonDocument::fromJson(input.first().toObject().value(QStringLiteral("content")).toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !data.isArray())
        return QStringLiteral("the user message is not the items' JSON list");
    items = data.array();
    // An empty list and one of eleven items are both refused, so the client must split longer
    // lists and send nothing when there is nothing to ask.
    if (items.isEmpty() || items.size() > 10)
        return QStringLiteral("a request carries 1 to 10 items");
    if (!body.value(QStringLiteral("instructions")).isString())
        return QStringLiteral("the instructions are missing");
    return {};
}

QHttpServerResponse OpenAiPeer::handle(const QHttpServerRequest &request)
{
    // Shared exit for requests that break the contract. Scripted failures do not pass through it,
    // so refusedCount() stays at zero when a test merely scripts a rate limit or server error.
    const auto refuse = [this](QHttpServerResponse::StatusCode status, const QString &problem, const QString &code = {}) {
        ++m_refused;
        m_lastProblem = problem;
        return errorResponse(status, problem, QStringLiteral("invalid_request_error"), code);
    };
    // Compared before the body is read, so a wrong key gives 401 whatever the body holds. The
    // match is exact, including the word "Bearer" and the single space.
    if (request.value("Authorization") != "Bearer " + m_key.toUtf8())
        return refuse(QHttpServerResponse::StatusCode::Unauthorized,
                      QStringLiteral("Incorrect API key provided."), QStringLiteral("invalid_api_key"));
    Received received;
    const QString problem = problemWith(request, received.body, received.items);
    if (!problem.isEmpty())
        return refuse(QHttpServerResponse::StatusCode::BadRequest, problem);
    received.atMs = m_clock.elapsed();
    // Stored before the answer is chosen, so requests that go on to get a scripted failure are
    // listed too and retries can be counted.
    m_received << received;
    // Each accepted request takes one entry from the front. With a script of rateLimited alone,
    // the first request gets 429 and its retry gets suggestions.
    const Answer answer = m_script.isEmpty() ? Answer::suggestions : m_script.takeFirst();
    switch (answer) {
    case Answer::rateLimited: {
        QHttpServerResponse response = errorResponse(QHttpServerResponse::StatusCode::TooManyRequests,
                                                     QStringLiteral("Rate limit reached for requests"),
                                                     QStringLiteral("requests"), QStringLiteral("rate_limit_exceeded"));
        // Zero seconds lets a client that honours the header retry at once, which keeps the test
        // short.
        response.setHeader("Retry-After", "0");
        return response;
    }
    // Sent with status 200 but cut off in the middle of the JSON, so the client has to notice the
    // failure when parsing, not from the status.
    case Answer::garbage: return QHttpServerResponse("application/json", QByteArray("{\"output\": [{\"content\": [{\"text\": \"I think"));
    case Answer::serverError:
        return errorResponse(QHttpServerResponse::StatusCode::InternalServerError,
                             QStringLiteral("The server had an error while processing your request."),
                             QStringLiteral("server_error"), {});
    case Answer::suggestions: break;
    }
    // The suggestions travel as JSON text inside the message's text field, so the client parses
    // twice: first the response, then the string within it.
    const QJsonObject text{{QStringLiteral("suggestions"), suggestionsFor(received.items)}};
    return QHttpServerResponse(messageAnswer(QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact))));
}

} // namespace quorin::test
