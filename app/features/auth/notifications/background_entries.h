#pragma once

// Entry points of the application library for notifications handled outside the running
// user interface (no provider container, no window). Nothing in the application calls
// them; a caller resolves them from app.so by name.
//
// Both run asynchronously on the thread of the process's QCoreApplication, which must
// exist and run its event loop (they may be called from any thread). They return 0 when
// the work was started and then call `done(context, status)` exactly once on that thread
// (`done` may be null); they return -1, calling nothing, when there is no application
// object. Texts are UTF-8.

#ifdef __cplusplus
extern "C" {
#endif

enum QuorinBackgroundStatus {
    QUORIN_BACKGROUND_HANDLED = 0,
    // The input did not read (not JSON, not an object, ill-typed): dropped with a log line.
    QUORIN_BACKGROUND_DROPPED = 1,
    // The input read but its effect could not be made (no session bus, a database error).
    QUORIN_BACKGROUND_FAILED = 2,
};

typedef void (*QuorinBackgroundDone)(void *context, int status);

// A pushed message as JSON text, {"data": {...}}: an integer under "data"."badge" sets
// the taskbar badge (below 1 removes it); a message without one changes nothing.
__attribute__((visibility("default"))) int onNotificationBackground(const char *messageJson, QuorinBackgroundDone done,
                                                                    void *context);

// A click on a notification: its payload, the JSON text of the navigation payload, or
// null for a click without one. The payload becomes the pending navigation target and
// is stored in the local preferences' "notification_payload", which the next start of
// the application follows.
__attribute__((visibility("default"))) int notificationTapBackground(const char *payloadJson, QuorinBackgroundDone done,
                                                                     void *context);

#ifdef __cplusplus
}

#include "app/features/auth/notifications/notification_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::db {
class AppDatabase;
}

namespace quorin {

// What the entry points run, on `database` (appDatabase() for the entry points).
QCoro::Task<int> handleBackgroundNotification(QString messageJson);
QCoro::Task<int> handleBackgroundTap(db::AppDatabase &database, std::optional<QString> payloadJson);

// Stores `payload` as the "notification_payload" of the preferences kept under "pref";
// with nothing stored, the default preferences carrying only the payload. Throws
// StateError when the stored value cannot be read here (it is then left untouched), and
// the database's errors. Written through to the file before it completes.
QCoro::Task<> storeNotificationPayloadInPrefs(db::AppDatabase &database, std::optional<NavigationPayload> payload);

} // namespace quorin
#endif
