#pragma once

#include "app/core/integrations/service_http.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace quorin {

// "https://graph.microsoft.com/v1.0": the address every Graph mail request starts from.
QUrl defaultGraphRoot();

// The text of `value` inside single quotes of an OData filter: quotes doubled.
QString odataString(const QString &value);

// Whether a link Graph handed out (a next page) lies below `root`: same scheme, host and
// port, a path inside the root's, no "." or ".." segment. Only such a link may be sent
// the token.
bool isGraphLinkUnderRoot(const QString &link, const QUrl &root);

// The answer's JSON object. Throws ServiceRequestError when no answer came or its body is
// not a JSON object.
QJsonObject graphJsonObject(const ServiceHttpAnswer &answer, const QString &what);

} // namespace quorin
