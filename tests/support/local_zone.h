#pragma once

// The process's local zone set for as long as the object lives, then put back.

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <ctime>

namespace quorin::test {

class LocalZone {
public:
    explicit LocalZone(const QByteArray &zone) : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previous);
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_previous;
};

} // namespace quorin::test
