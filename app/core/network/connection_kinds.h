#pragma once

// How the platform's network information maps to connection kinds.

#include "app/core/network/connectivity.h"

#include <QNetworkInformation>

namespace quorin {

QList<ConnectionKind> connectionKindsFor(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium);

} // namespace quorin
