#pragma once

// The web pages the settings open in the browser. Each address is built from "https", a
// host taken from the configuration and a fixed path, with an encoded query: nothing from
// a record or from outside input becomes part of an address.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace quorin::preferences {

// The hosts the settings link to; the configuration asset's "websiteHost" and
// "googleCalendarHost" replace these defaults.
struct ExternalHosts {
    QString website = QStringLiteral("quorin.app");
    QString googleCalendar = QStringLiteral("calendar.google.com");
    bool operator==(const ExternalHosts &) const = default;
};
ExternalHosts configuredExternalHosts();

// A plain DNS host name (letters, digits, "-" and "." in labels; no port, user or path).
bool isPlainHostName(const QString &host);

// "https://<host><path>?<query>"; none when the host is not a plain host name or the path
// is not an absolute path of its own.
std::optional<QUrl> externalPageUrl(const QString &host, const QString &path,
                                    const QList<std::pair<QString, QString>> &query = {});

std::optional<QUrl> termsPageUrl(const ExternalHosts &hosts = configuredExternalHosts());
std::optional<QUrl> privacyPageUrl(const ExternalHosts &hosts = configuredExternalHosts());
std::optional<QUrl> googleCalendarSettingsUrl(const ExternalHosts &hosts = configuredExternalHosts());

} // namespace quorin::preferences
