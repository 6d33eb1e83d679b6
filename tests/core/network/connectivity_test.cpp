#include "app/core/network/connection_kinds.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

TEST(ConnectionKinds, FollowTheReachabilityAndTheTransportMedium)
{
    struct Case {
        Reachability reachability;
        Medium medium;
        QList<ConnectionKind> kinds;
    };
    const QList<Case> cases = {
        {Reachability::Disconnected, Medium::WiFi, {ConnectionKind::none}},
        {Reachability::Disconnected, Medium::Unknown, {ConnectionKind::none}},
        {Reachability::Online, Medium::WiFi, {ConnectionKind::wifi}},
        {Reachability::Online, Medium::Ethernet, {ConnectionKind::ethernet}},
        {Reachability::Site, Medium::Cellular, {ConnectionKind::mobile}},
        {Reachability::Local, Medium::Bluetooth, {ConnectionKind::bluetooth}},
        {Reachability::Online, Medium::Unknown, {ConnectionKind::other}},
        // Nothing known about reachability is no reason to show the machine offline.
        {Reachability::Unknown, Medium::Unknown, {ConnectionKind::other}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(connectionKindsFor(c.reachability, c.medium), c.kinds)
            << int(c.reachability) << " " << int(c.medium);
}

TEST(ConnectionKinds, OnlineNeedsMoreThanABluetoothLink)
{
    struct Case {
        QList<ConnectionKind> kinds;
        bool online;
    };
    const QList<Case> cases = {
        {{}, false},
        {{ConnectionKind::none}, false},
        {{ConnectionKind::bluetooth}, false},
        {{ConnectionKind::bluetooth, ConnectionKind::wifi}, true},
        {{ConnectionKind::mobile}, true},
        {{ConnectionKind::ethernet}, true},
        {{ConnectionKind::vpn}, true},
        {{ConnectionKind::other}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOnline(c.kinds), c.online) << c.kinds.size();
}

TEST(Connectivity, ReportsOnlyListsThatDifferFromTheLastOne)
{
    Connectivity &connectivity = Connectivity::instance();
    connectivity.setCurrentForTesting({ConnectionKind::ethernet});
    QList<QList<ConnectionKind>> reports;
    QObject context;
    QObject::connect(&connectivity, &Connectivity::changed, &context,
                     [&reports](const QList<ConnectionKind> &kinds) { reports.append(kinds); });

    connectivity.setCurrentForTesting({ConnectionKind::ethernet});
    EXPECT_TRUE(reports.isEmpty());
    connectivity.setCurrentForTesting({ConnectionKind::bluetooth});
    connectivity.setCurrentForTesting({ConnectionKind::bluetooth});
    connectivity.setCurrentForTesting({ConnectionKind::wifi, ConnectionKind::vpn});
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0), QList<ConnectionKind>{ConnectionKind::bluetooth});
    EXPECT_EQ(reports.at(1),
              (QList<ConnectionKind>{ConnectionKind::wifi, ConnectionKind::vpn}));
    EXPECT_EQ(connectivity.current(), (QList<ConnectionKind>{ConnectionKind::wifi, ConnectionKind::vpn}));
}

} // namespace
} // namespace quorin
