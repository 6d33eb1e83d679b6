#pragma once

#include <QList>
#include <QObject>

namespace quorin {

enum class ConnectionKind { none, bluetooth, wifi, ethernet, mobile, vpn, other };

// The kinds of connection the machine has now, from the platform's network information.
// Without any network information backend it reports `other`, so that nothing shows the
// machine as offline on a guess. `changed` is emitted only when the list differs from
// the one reported before.
class Connectivity : public QObject {
    Q_OBJECT
public:
    static Connectivity &instance();

    QList<ConnectionKind> current() const;
    // Whether a backend of the platform's network information could be loaded.
    bool hasPlatformBackend() const { return m_backendLoaded; }

    // Replaces what the platform reported (tests drive the state through it).
    void setCurrentForTesting(const QList<ConnectionKind> &kinds);

Q_SIGNALS:
    void changed(const QList<ConnectionKind> &kinds);

private:
    Connectivity();
    void readPlatform();
    void report(const QList<ConnectionKind> &kinds);

    bool m_backendLoaded = false;
    QList<ConnectionKind> m_current{ConnectionKind::other};
};

// True when one of the kinds carries traffic beyond the machine: a Bluetooth link alone
// does not count.
bool isOnline(const QList<ConnectionKind> &kinds);

} // namespace quorin
