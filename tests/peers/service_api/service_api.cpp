#include "tests/peers/service_api/service_api.h"

#include "app/core/integrations/slack_content_types.h"

#include "tests/peers/service_api/service_api_table_p.h"

#include <QHash>
#include <QJsonArray>
#include <QDebug>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace quorin::test::service_api {

std::optional<ServiceRefusal> logged(std::optional<ServiceRefusal> refusal);

namespace {

struct GoogleMethod {
    QString method;
    QString path;
    QRegularExpression pattern;
    QRegularExpression mediaPattern; // invalid when the method takes no upload
    int literalLength = 0;           // the more literal text, the more specific
    QSet<QString> query;
    QString body;
};

struct GoogleApi {
    QSet<QString> standard;
    std::vector<GoogleMethod> methods;
    QHash<QString, QHash<QString, QString>> schemas;
};

struct GraphType {
    QString base;
    QHash<QString, QString> properties;
};

struct Table {
    QHash<QString, GoogleApi> google;
    QHash<QString, GraphType> graph;
    QHash<QString, QSet<QString>> slack;
};

QRegularExpression templatePattern(const QString &path, int *literalLength)
{
    // "{name}" is one path segment, "{+name}" (reserved expansion) any run of them.
    static const QRegularExpression parameter(QStringLiteral(R"(\{(\+?)[\w.]+\})"));
    QString pattern = QStringLiteral("^");
    qsizetype at = 0;
    int literal = 0;
    for (auto it = parameter.globalMatch(path); it.hasNext();) {
        const auto match = it.next();
        pattern += QRegularExpression::escape(path.mid(at, match.capturedStart() - at));
        literal += int(match.capturedStart() - at);
        pattern += match.captured(1).isEmpty() ? QStringLiteral("[^/]+") : QStringLiteral(".+");
        at = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(path.mid(at)) + QStringLiteral("$");
    literal += int(path.size() - at);
    if (literalLength)
        *literalLength = literal;
    return QRegularExpression(pattern);
}

QSet<QString> stringSet(const QJsonValue &value)
{
    QSet<QString> names;
    for (const QJsonValue &name : value.toArray())
        names.insert(name.toString());
    return names;
}

Table loadTable()
{
    QByteArray json;
    for (const char *const *piece = kServiceApiTablePieces; *piece; ++piece)
        json += *piece;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Table table;
    const QJsonObject google = root.value("google").toObject();
    for (auto api = google.begin(); api != google.end(); ++api) {
        GoogleApi &target = table.google[api.key()];
        const QJsonObject source = api.value().toObject();
        target.standard = stringSet(source.value("standard"));
        for (const QJsonValue &value : source.value("methods").toArray()) {
            const QJsonObject method = value.toObject();
            GoogleMethod entry;
            entry.method = method.value("method").toString();
            entry.path = method.value("path").toString();
            entry.pattern = templatePattern(entry.path, &entry.literalLength);
            const QString media = method.value("mediaPath").toString();
            if (!media.isEmpty())
                entry.mediaPattern = templatePattern(media, nullptr);
            entry.query = stringSet(method.value("query"));
            entry.body = method.value("body").toString();
            target.methods.push_back(std::move(entry));
        }
        const QJsonObject schemas = source.value("schemas").toObject();
        for (auto schema = schemas.begin(); schema != schemas.end(); ++schema) {
            auto &fields = target.schemas[schema.key()];
            const QJsonObject object = schema.value().toObject();
            for (auto field = object.begin(); field != object.end(); ++field)
                fields.insert(field.key(), field.value().toString());
        }
    }
    const QJsonObject graph = root.value("graph").toObject();
    for (auto type = graph.begin(); type != graph.end(); ++type) {
        GraphType &target = table.graph[type.key()];
        const QJsonObject source = type.value().toObject();
        target.base = source.value("extends").toString();
        const QJsonObject properties = source.value("properties").toObject();
        for (auto property = properties.begin(); property != properties.end(); ++property)
            target.properties.insert(property.key(), property.value().toString());
    }
    const QJsonObject slack = root.value("slack").toObject();
    for (auto method = slack.begin(); method != slack.end(); ++method)
        table.slack.insert(method.key(), stringSet(method.value()));
    return table;
}

const Table &table()
{
    static const Table loaded = loadTable();
    return loaded;
}

// The method a request reaches. Templates like "/v1/{+resourceName}" serve several
// methods, told apart by the resource name's own pattern, which the client packages do
// not carry: equally specific matches are merged (any of their query names passes).
std::optional<GoogleMethod> findGoogleMethod(const GoogleApi &api, const QString &method, const QString &path, bool upload)
{
    std::optional<GoogleMethod> best;
    for (const GoogleMethod &candidate : api.methods) {
        if (candidate.method != method)
            continue;
        const QRegularExpression &pattern = upload ? candidate.mediaPattern : candidate.pattern;
        if (!pattern.isValid() || pattern.pattern().isEmpty() || !pattern.match(path).hasMatch())
            continue;
        if (!best || candidate.literalLength > best->literalLength)
            best = candidate;
        else if (candidate.literalLength == best->literalLength)
            best->query.unite(candidate.query);
    }
    return best;
}

std::optional<ServiceRefusal> googleRefusal(int status, const QString &message, const QString &reason = "badRequest")
{
    return ServiceRefusal{status, googleError(status, message, reason), message};
}

std::optional<ServiceRefusal> checkGoogleFields(const GoogleApi &api, const QString &schema, const QJsonObject &object,
                                                const QString &where)
{
    const auto fields = api.schemas.constFind(schema);
    if (fields == api.schemas.constEnd())
        return std::nullopt;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto field = fields->constFind(it.key());
        if (field == fields->constEnd()) {
            return googleRefusal(400, QStringLiteral("Invalid JSON payload received. Unknown name \"%1\" at '%2': "
                                                     "Cannot find field.")
                                          .arg(it.key(), where));
        }
        if (field->isEmpty())
            continue;
        const QString inner = where + QLatin1Char('.') + it.key();
        if (it.value().isObject()) {
            if (auto refusal = checkGoogleFields(api, *field, it.value().toObject(), inner))
                return refusal;
        } else if (it.value().isArray()) {
            for (const QJsonValue &element : it.value().toArray()) {
                if (!element.isObject())
                    continue;
                if (auto refusal = checkGoogleFields(api, *field, element.toObject(), inner))
                    return refusal;
            }
        }
    }
    return std::nullopt;
}

std::optional<ServiceRefusal> checkGoogleJson(const GoogleApi &api, const QString &schema, const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return googleRefusal(400, QStringLiteral("Invalid JSON payload received. Expected an object."));
    if (schema.isEmpty())
        return std::nullopt;
    QString where = schema;
    where[0] = where[0].toLower();
    return checkGoogleFields(api, schema, document.object(), where);
}

// The JSON metadata of a multipart/related upload: its first part.
std::optional<QByteArray> multipartMetadata(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression boundaryPattern(QStringLiteral(R"re(boundary="?([^";]+)"?)re"));
    const auto match = boundaryPattern.match(QString::fromLatin1(contentType));
    if (!contentType.startsWith("multipart/related") || !match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    const qsizetype first = body.indexOf(delimiter);
    if (first < 0)
        return std::nullopt;
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", first);
    const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), first + delimiter.size());
    if (headersEnd < 0 || next < 0 || next < headersEnd)
        return std::nullopt;
    const QByteArray headers = body.mid(first, headersEnd - first).toLower();
    if (!headers.contains("content-type: application/json"))
        return std::nullopt;
    return body.mid(headersEnd + 4, next - headersEnd - 4);
}

const GraphType *graphType(const QString &name)
{
    const auto found = table().graph.constFind(name);
    return found == table().graph.constEnd() ? nullptr : &*found;
}

// The property's own type ("" for a primitive), or nullopt when the type lacks it.
std::optional<QString> graphPropertyType(QString type, const QString &property)
{
    for (int depth = 0; depth < 32 && !type.isEmpty(); ++depth) {
        const GraphType *found = graphType(type);
        if (!found)
            return std::nullopt;
        const auto it = found->properties.constFind(property);
        if (it != found->properties.constEnd())
            return *it;
        type = found->base;
    }
    return std::nullopt;
}

std::optional<ServiceRefusal> graphRefusal(const QString &code, const QString &message)
{
    return ServiceRefusal{400, graphError(code, message), message};
}

std::optional<ServiceRefusal> checkGraphObject(QString type, const QJsonObject &object, int depth)
{
    const QString odataType = object.value(QStringLiteral("@odata.type")).toString();
    if (odataType.startsWith(QLatin1String("#microsoft.graph.")))
        type = odataType.mid(int(qstrlen("#microsoft.graph.")));
    if (!graphType(type) || depth > 16)
        return std::nullopt;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Instance annotations ("@odata.type", "attachments@odata.bind") are not properties.
        if (it.key().contains(QLatin1Char('@')))
            continue;
        const auto propertyType = graphPropertyType(type, it.key());
        if (!propertyType) {
            return graphRefusal(QStringLiteral("RequestBodyRead"),
                                QStringLiteral("The property '%1' does not exist on type 'microsoft.graph.%2'. Make "
                                               "sure to only use property names that are defined by the type or mark "
                                               "the type as open type.")
                                    .arg(it.key(), type));
        }
        if (propertyType->isEmpty())
            continue;
        if (it.value().isObject()) {
            if (auto refusal = checkGraphObject(*propertyType, it.value().toObject(), depth + 1))
                return refusal;
        } else if (it.value().isArray()) {
            for (const QJsonValue &element : it.value().toArray()) {
                if (!element.isObject())
                    continue;
                if (auto refusal = checkGraphObject(*propertyType, element.toObject(), depth + 1))
                    return refusal;
            }
        }
    }
    return std::nullopt;
}

} // namespace

QJsonObject googleError(int status, const QString &message, const QString &reason)
{
    static const QHash<int, QString> statuses{{400, "INVALID_ARGUMENT"}, {401, "UNAUTHENTICATED"},
                                              {403, "PERMISSION_DENIED"}, {404, "NOT_FOUND"},
                                              {409, "ALREADY_EXISTS"},    {429, "RESOURCE_EXHAUSTED"}};
    QJsonObject error{{"code", status},
                      {"message", message},
                      {"errors", QJsonArray{QJsonObject{{"message", message}, {"domain", "global"}, {"reason", reason}}}}};
    if (statuses.contains(status))
        error.insert("status", statuses.value(status));
    return QJsonObject{{"error", error}};
}

QJsonObject graphError(const QString &code, const QString &message)
{
    return QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}};
}

bool googleHasMethod(const QString &api, const QString &method, const QString &rawPath)
{
    const auto found = table().google.constFind(api);
    return found != table().google.constEnd() && findGoogleMethod(*found, method, rawPath, false).has_value();
}

std::optional<ServiceRefusal> checkGoogleUnlogged(const QString &apiName, const QString &method, const QString &rawPath,
                                          const QUrlQuery &query, const QByteArray &body,
                                          const QByteArray &contentType)
{
    const auto found = table().google.constFind(apiName);
    if (found == table().google.constEnd())
        return googleRefusal(404, QStringLiteral("Not Found"), QStringLiteral("notFound"));
    const GoogleApi &api = *found;
    const bool upload = rawPath.startsWith(QLatin1String("/upload/"));
    const std::optional<GoogleMethod> target = findGoogleMethod(api, method, rawPath, upload);
    if (!target) {
        return googleRefusal(404, QStringLiteral("The requested URL %1 %2 was not found on this server.").arg(method, rawPath),
                             QStringLiteral("notFound"));
    }
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        Q_UNUSED(value);
        if (!target->query.contains(name) && !api.standard.contains(name)) {
            return googleRefusal(400, QStringLiteral("Invalid JSON payload received. Unknown name \"%1\": Cannot bind "
                                                     "query parameter. Field '%1' could not be found in request message.")
                                          .arg(name));
        }
    }
    if (!upload) {
        if (query.hasQueryItem(QStringLiteral("uploadType")))
            return googleRefusal(400, QStringLiteral("Media upload is only accepted on the /upload path."));
        return checkGoogleJson(api, target->body, body);
    }
    const QString uploadType = query.queryItemValue(QStringLiteral("uploadType"));
    if (uploadType == QLatin1String("media"))
        return std::nullopt;
    if (uploadType == QLatin1String("resumable"))
        return checkGoogleJson(api, target->body, body);
    if (uploadType == QLatin1String("multipart")) {
        const auto metadata = multipartMetadata(body, contentType);
        if (!metadata)
            return googleRefusal(400, QStringLiteral("Invalid multipart request with 0 mime parts."));
        return checkGoogleJson(api, target->body, *metadata);
    }
    return googleRefusal(400, QStringLiteral("Invalid upload request: uploadType must be media, multipart or resumable."));
}

bool graphHasProperty(const QString &type, const QString &property)
{
    return graphPropertyType(type, property).has_value();
}

std::optional<ServiceRefusal> checkGraphBody(const QString &type, const QJsonObject &body)
{
    return checkGraphObject(type, body, 0);
}

std::optional<ServiceRefusal> checkGraphQuery(const QString &type, const QUrlQuery &query)
{
    static const QSet<QString> options{"$select", "$expand", "$filter", "$orderby", "$top",        "$skip",
                                       "$count",  "$search", "$format", "$skiptoken", "$deltatoken"};
    for (const auto &[rawName, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString name = rawName.toLower();
        if (!name.startsWith(QLatin1Char('$')))
            continue;
        if (!options.contains(name))
            return graphRefusal(QStringLiteral("BadRequest"), QStringLiteral("Query option '%1' is not allowed.").arg(rawName));
        if (name != QLatin1String("$select") && name != QLatin1String("$expand"))
            continue;
        // "$expand=attachments($select=name,size)": each name before its options.
        QString names = value;
        static const QRegularExpression nested(QStringLiteral(R"(\([^()]*\))"));
        names.remove(nested);
        for (const QString &property : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString trimmed = property.trimmed();
            if (graphType(type) && !graphHasProperty(type, trimmed)) {
                return graphRefusal(QStringLiteral("BadRequest"),
                                    QStringLiteral("Could not find a property named '%1' on type 'microsoft.graph.%2'.")
                                        .arg(trimmed, type));
            }
        }
    }
    return std::nullopt;
}

namespace {

// The entity type of a collection or item path, and whether the path ends in an action
// (whose parameters are not the entity's).
struct GraphTarget {
    QString type;
    bool action = false;
};

GraphTarget graphTarget(const QStringList &segments)
{
    static const QHash<QString, QString> collections{
        {"messages", "message"},         {"mailFolders", "mailFolder"},   {"childFolders", "mailFolder"},
        {"attachments", "attachment"},   {"events", "event"},             {"calendarView", "event"},
        {"instances", "event"},          {"calendars", "calendar"},       {"calendarGroups", "calendarGroup"},
        {"subscriptions", "subscription"}, {"contacts", "contact"},       {"people", "person"},
        {"photos", "profilePhoto"},      {"photo", "profilePhoto"},       {"calendar", "calendar"}};
    // Navigations to a single item rather than a collection.
    static const QSet<QString> singles{"calendar", "photo"};
    // Actions bound to a collection rather than to one of its items.
    static const QSet<QString> collectionActions{"createUploadSession"};
    GraphTarget target;
    bool idFollows = false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        if (i == 0 && segment == QLatin1String("me")) {
            target.type = QStringLiteral("user");
        } else if (idFollows && collectionActions.contains(segment)) {
            idFollows = false;
            target.action = true;
        } else if (idFollows) {
            idFollows = false;
        } else if (collections.contains(segment)) {
            target.type = collections.value(segment);
            target.action = false;
            idFollows = !singles.contains(segment);
        } else if (segment != QLatin1String("$value") && segment != QLatin1String("delta")) {
            // After an item: an action or function ("send", "move", "createReply", ...).
            target.action = true;
        }
    }
    return target;
}

QStringList orderedProperties(const QString &orderBy)
{
    QStringList properties;
    for (const QString &clause : orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts))
        properties << clause.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    return properties;
}

} // namespace

std::optional<ServiceRefusal> checkGraphRequestUnlogged(const QString &method, const QStringList &segments,
                                                const QUrlQuery &query, const QJsonObject &body)
{
    const GraphTarget target = graphTarget(segments);
    if (auto refusal = checkGraphQuery(target.action ? QString() : target.type, query))
        return refusal;
    QString orderBy;
    QString filter;
    bool search = false;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name.compare(QLatin1String("$orderby"), Qt::CaseInsensitive) == 0)
            orderBy = value;
        else if (name.compare(QLatin1String("$filter"), Qt::CaseInsensitive) == 0)
            filter = value;
        else if (name.compare(QLatin1String("$search"), Qt::CaseInsensitive) == 0)
            search = true;
    }
    // Graph's message search documents that "$search" cannot be combined with "$orderby";
    // the service answers 400 rather than ignoring the order.
    if (search && !orderBy.isEmpty())
        return graphRefusal(QStringLiteral("SearchWithOrderBy"), QStringLiteral("Search request cannot be combined with orderby."));
    // Graph's message listing documents that with both "$filter" and "$orderby", the
    // ordered properties must lead the filter in the same order; otherwise 400
    // InefficientFilter.
    if (!orderBy.isEmpty() && !filter.isEmpty() && target.type == QLatin1String("message")) {
        static const QRegularExpression clauseStart(QStringLiteral(R"((?:^|\band\b|\bor\b|\()\s*(?:not\s+)?([A-Za-z][\w/]*))"),
                                                    QRegularExpression::CaseInsensitiveOption);
        QStringList filtered;
        for (auto it = clauseStart.globalMatch(filter); it.hasNext();)
            filtered << it.next().captured(1).toLower();
        const QStringList ordered = orderedProperties(orderBy);
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (i >= filtered.size() || filtered.at(i) != ordered.at(i)) {
                return graphRefusal(QStringLiteral("InefficientFilter"),
                                    QStringLiteral("The restriction or sort order is too complex for this operation."));
            }
        }
    }
    const bool writes = method == QLatin1String("POST") || method == QLatin1String("PATCH") || method == QLatin1String("PUT");
    if (!writes || body.isEmpty())
        return std::nullopt;
    if (!target.action)
        return checkGraphBody(target.type, body);
    // An action's parameters are its own; a "message" parameter (sendMail, createReply,
    // reply, forward) is a message.
    if (body.value(QStringLiteral("message")).isObject())
        return checkGraphBody(QStringLiteral("message"), body.value(QStringLiteral("message")).toObject());
    // An upload session's one parameter describes the file.
    if (body.value(QStringLiteral("AttachmentItem")).isObject())
        return checkGraphBody(QStringLiteral("attachmentItem"), body.value(QStringLiteral("AttachmentItem")).toObject());
    return std::nullopt;
}

std::optional<ServiceRefusal> checkGraphBatchUrlUnlogged(const QString &url)
{
    // Graph's JSON batching documents each request's "url" as relative to the version
    // root ("/me/messages/..."); an absolute URL fails the whole batch.
    if (url.contains(QLatin1String("://")) || !url.startsWith(QLatin1Char('/')))
        return graphRefusal(QStringLiteral("BadRequest"), QStringLiteral("Invalid request URL: a batch request URL must be "
                                                                         "relative, found '%1'.").arg(url));
    return std::nullopt;
}

bool slackHasMethod(const QString &method)
{
    return table().slack.contains(method);
}

std::optional<ServiceRefusal> checkSlackUnlogged(const QString &method, const QJsonObject &arguments)
{
    const auto found = table().slack.constFind(method);
    if (found == table().slack.constEnd()) {
        return ServiceRefusal{200, QJsonObject{{"ok", false}, {"error", "unknown_method"}, {"req_method", method}},
                              QStringLiteral("unknown method ") + method};
    }
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (found->contains(it.key()))
            continue;
        const QString message = QStringLiteral("[ERROR] unknown argument '%1' for method '%2'").arg(it.key(), method);
        return ServiceRefusal{200,
                              QJsonObject{{"ok", false},
                                          {"error", "invalid_arguments"},
                                          {"response_metadata", QJsonObject{{"messages", QJsonArray{message}}}}},
                              message};
    }
    return std::nullopt;
}

std::optional<ServiceRefusal> checkSlackRequest(const QString &method, const QUrlQuery &query,
                                                const QByteArray &contentType, const QByteArray &body,
                                                QJsonObject *arguments)
{
    QJsonObject read;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        read.insert(key, value);
    if (contentType.startsWith("application/json")) {
        // Slack reads a JSON body only for the methods its reference lists it for; the
        // others read no arguments from it, and refuse the call for want of them.
        if (slackHasMethod(method) && !slackMethodTakesJson(method)) {
            return logged(ServiceRefusal{200,
                                         QJsonObject{{"ok", false},
                                                     {"error", "invalid_arguments"},
                                                     {"response_metadata", QJsonObject{{"messages", QJsonArray{
                                                         QStringLiteral("[ERROR] %1 takes no JSON body").arg(method)}}}}},
                                         method + QStringLiteral(" was sent a JSON body, which it does not take")});
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            return logged(ServiceRefusal{200, QJsonObject{{"ok", false}, {"error", "invalid_json"}},
                                         QStringLiteral("a JSON body that is no object: ") + QString::fromUtf8(body.left(64))});
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            read.insert(it.key(), it.value());
    } else if (!body.isEmpty()) {
        if (!contentType.startsWith("application/x-www-form-urlencoded")) {
            return logged(ServiceRefusal{200, QJsonObject{{"ok", false}, {"error", "invalid_form_data"}},
                                         method + QStringLiteral(" was sent a body of type ") + QString::fromLatin1(contentType)});
        }
        for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(body).replace(QLatin1Char('+'), QLatin1Char(' '))).queryItems(QUrl::FullyDecoded))
            read.insert(key, value);
    }
    if (arguments)
        *arguments = read;
    return logged(checkSlackUnlogged(method, read));
}

// A refusal is printed, so a failing test shows why the peer refused its request.
std::optional<ServiceRefusal> logged(std::optional<ServiceRefusal> refusal)
{
    if (refusal)
        qInfo().noquote() << "The service peer refused a request:" << refusal->reason;
    return refusal;
}

std::optional<ServiceRefusal> checkGoogle(const QString &api, const QString &method, const QString &rawPath,
                                          const QUrlQuery &query, const QByteArray &body,
                                          const QByteArray &contentType)
{
    return logged(checkGoogleUnlogged(api, method, rawPath, query, body, contentType));
}

std::optional<ServiceRefusal> checkGraphRequest(const QString &method, const QStringList &segments,
                                                const QUrlQuery &query, const QJsonObject &body)
{
    return logged(checkGraphRequestUnlogged(method, segments, query, body));
}

std::optional<ServiceRefusal> checkGraphBatchUrl(const QString &url)
{
    return logged(checkGraphBatchUrlUnlogged(url));
}

std::optional<ServiceRefusal> checkSlack(const QString &method, const QJsonObject &arguments)
{
    return logged(checkSlackUnlogged(method, arguments));
}

} // namespace quorin::test::service_api
