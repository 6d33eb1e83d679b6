#pragma once

// What the calendar list, its cache, its reminder rows and its change subscriptions read
// of the rest of the program: who is signed in, whether the device's preferences are
// loaded, this device's id and the backend client. Each is a provider, so a container
// (and a test) decides what stands behind it.

#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_providers.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace quorin {

namespace backend {
class BackendClient;
}

struct CalendarListSession {
    // A real user: one whose id is not the signed-out placeholder.
    bool realUser = false;
    QString userId;
    // The device's local preference record is loaded.
    bool preferencesLoaded = false;
    QString deviceId;
};

// Read at each operation, so the controllers follow the session as it changes.
using CalendarListSessionReader = std::function<CalendarListSession()>;

// "calendarListSessionProvider": in the program, the signed-in flag with the started
// client's user and the stored device id.
extern const state::Provider<CalendarListSessionReader> calendarListSessionProvider;

} // namespace quorin
