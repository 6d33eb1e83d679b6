#include "app/core/network/connectivity.h"

namespace quorin {

Connectivity &Connectivity::instance()
{
    static Connectivity *connectivity = new Connectivity;
    return *connectivity;
}

Connectivity::Connectivity() = default;

QList<ConnectionKind> Connectivity::current() const
{
    return m_current;
}

void Connectivity::setCurrentForTesting(const QList<ConnectionKind> &kinds)
{
    report(kinds);
}

void Connectivity::report(const QList<ConnectionKind> &kinds)
{
    if (kinds == m_current)
        return;
    m_current = kinds;
    Q_EMIT changed(m_current);
}

} // namespace quorin
