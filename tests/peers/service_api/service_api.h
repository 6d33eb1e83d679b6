#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace quorin::test {

// A request refused as the service refuses it: the status and the service's error body.
struct ServiceRefusal {
    int status = 400;
    QJsonObject body;
    QString reason; // the message, for test output
};

// Checks of what Google's, Graph's and Slack's services accept, against the table
// generated from their published client and type packages.
namespace service_api {

// A Google request ("gmail", "calendar", "people"): the method and path template must be
// the API's, every query name one the method or every method takes, and every field of
// a JSON body (nested ones too) one of the method's request schema. Upload paths
// ("/upload/...") need an "uploadType" and, for "multipart", a JSON metadata part that
// passes the same check. `rawPath` is the path as sent, still percent-encoded.
std::optional<ServiceRefusal> checkGoogle(const QString &api, const QString &method, const QString &rawPath,
                                          const QUrlQuery &query, const QByteArray &body,
                                          const QByteArray &contentType);
// Whether the API has a method at this method and path (used for batch parts, whose
// answers the batch peer gives itself).
bool googleHasMethod(const QString &api, const QString &method, const QString &rawPath);

// A Graph body for an entity or complex type ("message", "event", "calendar", ...): every
// property must be the type's (or a base type's, or the "@odata.type" named type's), nested
// objects and arrays of objects likewise; instance annotations ("@odata.type",
// "x@odata.bind") pass.
std::optional<ServiceRefusal> checkGraphBody(const QString &type, const QJsonObject &body);
// Graph's system query options: each "$..." name must be one Graph knows, and "$select"
// must name properties of the type.
std::optional<ServiceRefusal> checkGraphQuery(const QString &type, const QUrlQuery &query);
bool graphHasProperty(const QString &type, const QString &property);
// A whole Graph request below "/v1.0" (decoded segments): its query options against the
// type the path addresses, an entity body against that type, and the rules Graph
// documents that no type encodes ("$orderby" beside "$search", "$orderby" properties
// leading "$filter").
std::optional<ServiceRefusal> checkGraphRequest(const QString &method, const QStringList &segments,
                                                const QUrlQuery &query, const QJsonObject &body);
// A JSON "$batch" part's "url": Graph takes only URLs relative to the version root.
std::optional<ServiceRefusal> checkGraphBatchUrl(const QString &url);

// A Slack Web API call: the method must be one of Slack's and every argument one the
// method takes. Slack answers these with HTTP 200 and {"ok": false, "error": ...}.
std::optional<ServiceRefusal> checkSlack(const QString &method, const QJsonObject &arguments);
bool slackHasMethod(const QString &method);
// A whole Slack call as sent: the arguments are the query's, a form body's or a JSON
// object body's (a JSON body that is no object, such as "null", is refused as
// "invalid_json"), then checked as above. On success `arguments` holds them.
std::optional<ServiceRefusal> checkSlackRequest(const QString &method, const QUrlQuery &query,
                                                const QByteArray &contentType, const QByteArray &body,
                                                QJsonObject *arguments = nullptr);

// Google's error body for a status and message (with "errors" and "status" as it sends).
QJsonObject googleError(int status, const QString &message, const QString &reason = QStringLiteral("badRequest"));
// Graph's error body.
QJsonObject graphError(const QString &code, const QString &message);

} // namespace service_api

} // namespace quorin::test
