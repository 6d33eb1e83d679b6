#include "app/core/network/connectivity.h"

#include "app/core/network/connection_kinds.h"

#include <QCoreApplication>

namespace quorin {

QList<ConnectionKind> connectionKindsFor(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium)
{
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    if (reachability == Reachability::Disconnected)
        return {ConnectionKind::none};
    // An unknown reachability is no evidence of being offline.
    switch (medium) {
    case Medium::Ethernet: return {ConnectionKind::ethernet};
    case Medium::WiFi: return {ConnectionKind::wifi};
    case Medium::Cellular: return {ConnectionKind::mobile};
    case Medium::Bluetooth: return {ConnectionKind::bluetooth};
    case Medium::Unknown: break;
    }
    return {ConnectionKind::other};
}

bool isOnline(const QList<ConnectionKind> &kinds)
{
    for (ConnectionKind kind : kinds) {
        switch (kind) {
        case ConnectionKind::mobile:
        case ConnectionKind::wifi:
        case ConnectionKind::ethernet:
        case ConnectionKind::vpn:
        case ConnectionKind::other: return true;
        case ConnectionKind::none:
        case ConnectionKind::bluetooth: break;
        }
    }
    return false;
}

Connectivity &Connectivity::instance()
{
    // Lives as long as the application object, which owns it.
    static Connectivity *connectivity = new Connectivity;
    return *connectivity;
}

Connectivity::Connectivity() : QObject(QCoreApplication::instance())
{
    // The default backend is missing on desktops without NetworkManager; any backend that
    // reports reachability will do.
    m_backendLoaded = QNetworkInformation::loadDefaultBackend()
                      || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *information = m_backendLoaded ? QNetworkInformation::instance() : nullptr;
    if (!information) {
        m_backendLoaded = false;
        return;
    }
    connect(information, &QNetworkInformation::reachabilityChanged, this, &Connectivity::readPlatform);
    connect(information, &QNetworkInformation::transportMediumChanged, this, &Connectivity::readPlatform);
    m_current = connectionKindsFor(information->reachability(), information->transportMedium());
}

QList<ConnectionKind> Connectivity::current() const
{
    return m_current;
}

void Connectivity::setCurrentForTesting(const QList<ConnectionKind> &kinds)
{
    report(kinds);
}

void Connectivity::readPlatform()
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    if (information)
        report(connectionKindsFor(information->reachability(), information->transportMedium()));
}

void Connectivity::report(const QList<ConnectionKind> &kinds)
{
    if (kinds == m_current)
        return;
    m_current = kinds;
    Q_EMIT changed(m_current);
}

} // namespace quorin
