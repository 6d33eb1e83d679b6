#pragma once

// What the calendar list, its cache, its reminder rows and its change subscriptions read
// of the rest of the program: who is signed in, whether the device's preferences are
// loaded, this device's id and the backend client. Each is a provider, so a container
// (and a test) decides what stands behind it.

#include "app/core/state/provider.h"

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

// "calendarBackendClientProvider": the container's started backend client; null while
// none is started.
extern const state::Provider<QPointer<backend::BackendClient>> calendarBackendClientProvider;
// "calendarListSessionProvider": in the program, the signed-in flag with the started
// client's user and the stored device id.
extern const state::Provider<CalendarListSessionReader> calendarListSessionProvider;

} // namespace quorin
