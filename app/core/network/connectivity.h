#pragma once

#include <QList>
#include <QObject>

namespace quorin {

enum class ConnectionKind { none, bluetooth, wifi, ethernet, mobile, vpn, other };

// The kinds of connection the machine has now, from the platform's network information.
// `changed` is emitted only when the list differs from the one reported before.
class Connectivity : public QObject {
    Q_OBJECT
public:
    static Connectivity &instance();

    QList<ConnectionKind> current() const;

    // Replaces what the platform reported (tests drive the state through it).
    void setCurrentForTesting(const QList<ConnectionKind> &kinds);

Q_SIGNALS:
    void changed(const QList<ConnectionKind> &kinds);

private:
    Connectivity();
    void report(const QList<ConnectionKind> &kinds);

    QList<ConnectionKind> m_current{ConnectionKind::other};
};

} // namespace quorin
