#pragma once

#include <QObject>

#include <functional>

class QNetworkAccessManager;

namespace quorin {

// The one factory through which every HTTP client of the application is made, so that
// every client shares the same settings: a bounded transfer time for every request and
// the platform's defaults otherwise.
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

} // namespace quorin
