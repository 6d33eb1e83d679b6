#pragma once

#include <QObject>

#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace quorin {

// The one factory through which every HTTP client of the application is made, so that
// every client shares the same settings: a bounded transfer time for every request,
// redirects of requests with credentials or a body kept to their own origin, and the
// platform's defaults otherwise.
class AppHttpClientFactory {
public:
    static AppHttpClientFactory &instance();

    // Made once at start, before any client. Idempotent.
    static void install();
    static bool isInstalled();

    // A new client owned by `parent`.
    QNetworkAccessManager *create(QObject *parent) const;

    // Milliseconds a transfer may stall before it is aborted.
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    void setTransferTimeoutMs(int milliseconds) { m_transferTimeoutMs = milliseconds; }

private:
    AppHttpClientFactory() = default;
    int m_transferTimeoutMs = 30'000;
};

// Does the request carry something that must not reach another origin: a body, or any
// header but the few that only say how to answer (Accept, Content-Type, User-Agent...).
bool carriesCredentials(const QNetworkRequest &request, const QIODevice *outgoingData);

// A reply that ended because its redirect led to another origin (the redirect answer's
// status may still be set on it).
bool isRefusedRedirect(const QNetworkReply &reply);

} // namespace quorin
