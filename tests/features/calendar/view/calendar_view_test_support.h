#pragma once

// What the calendar screen tests share: a time zone pinned for one test.

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace quorin::test {

// Runs the test in `zone` and puts the previous zone back afterwards.
class ZonePin {
public:
    explicit ZonePin(const char *zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZonePin()
    {
        if (m_had)
            setenv("TZ", m_previous.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

} // namespace quorin::test
