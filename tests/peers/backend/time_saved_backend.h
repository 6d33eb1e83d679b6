#pragma once

// The time-saved part of the local backend: the tables "user_action_switches" (one row
// per switch, keyed by its id) and "user_last_actions" (one row per user, keyed by the
// user id), both owned through "user_id" and both on the realtime feed, and the procedure
// "getactioncountfordaterange" computed from the stored switches. The procedure serves a
// signed-in caller for its own id only, and reads zone-less local date-times.

#include <QString>

namespace quorin::testpeer {

class BackendPeer;

class TimeSavedBackend {
public:
    explicit TimeSavedBackend(BackendPeer &peer);

    int countCalls() const { return m_calls; }
    int refusedCalls() const { return m_refused; }

private:
    BackendPeer &m_peer;
    int m_calls = 0;
    int m_refused = 0;
};

} // namespace quorin::testpeer
