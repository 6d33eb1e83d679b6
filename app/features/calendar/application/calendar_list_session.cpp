/*
 * Tells who is signed in by pairing the signed-in flag with the backend client's current user. The
 * client and device id are taken when the provider builds, while the user and the flag are read
 * anew at each call of the returned function.
 */
#include "app/features/calendar/application/calendar_list_session.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/flags/app_flags.h"

namespace quorin {

const state::Provider<CalendarListSessionReader> calendarListSessionProvider{
    QStringLiteral("calendarListSessionProvider"), [](state::Ref &ref) -> CalendarListSessionReader {
        const QPointer<backend::BackendClient> client = ref.watch(calendarBackendClientProvider);
        const QString deviceId = backend::loadDeviceId();
        return [client, deviceId] {
            CalendarListSession session;
            // The container is warm before any controller runs, so its preferences are loaded.
            session.preferencesLoaded = bool(client);
            session.deviceId = deviceId;
            if (client) {
                if (const std::optional<backend::AuthUser> user = client->auth().currentUser())
                    session.userId = user->id();
            }
            // Both must hold: a client user while the flag is off gives false, though userId stays
            // filled.
            session.realUser = signedInNotifier().value() && !session.userId.isEmpty();
            return session;
        };
    }};

} // namespace quorin
