#include "app/shell/event_popup_session_bridge.h"

#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/editor/event/event_popup_session.h"

#include <memory>

namespace quorin::shell {

using event_popup::EventPopupPrefs;
using event_popup::EventPopupSession;
using event_popup::EventPopupUser;
using event_popup::GuestContact;

void handSessionToEventPopup(state::ProviderContainer &container)
{
    const std::shared_ptr<EventPopupSession> session = container.read(event_popup::eventPopupSessionProvider);
    const std::weak_ptr<AuthController> auth = container.notifier(authControllerProvider);
    const std::weak_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    session->user = [auth]() -> std::optional<EventPopupUser> {
        const std::shared_ptr<AuthController> controller = auth.lock();
        if (!controller || !controller->mounted())
            return std::nullopt;
        const UserEntity &user = controller->state();
        EventPopupUser read;
        read.id = user.id;
        read.defaultDurationInMinutes = user.defaultDurationInMinutes;
        read.homeCalendarDefaultDurationInMinutes = user.homeCalendarDefaultDurationInMinutes;
        read.taskDefaultDurationInMinutes = user.taskDefaultDurationInMinutes;
        read.defaultCalendarId = user.defaultCalendarId;
        read.homeCalendarDefaultCalendarId = user.homeCalendarDefaultCalendarId;
        read.taskColorHex = user.taskColorHex;
        read.includeConferenceLinkOnCalendarTab = user.includeConferenceLinkOnCalendarTab;
        read.includeConferenceLinkOnHomeTab = user.includeConferenceLinkOnHomeTab;
        return read;
    };
    session->prefs = [prefs]() -> std::optional<EventPopupPrefs> {
        const std::shared_ptr<LocalPrefController> controller = prefs.lock();
        const LocalPrefEntity *record = controller ? controller->state().valueOrNull() : nullptr;
        if (!record)
            return std::nullopt;
        return EventPopupPrefs{record->lastUsedCalendarIds, record->excludedCalendarIds,
                               record->inboxExcludedCalendarIds};
    };
    session->storeLastUsedCalendarIds = [prefs](QStringList keys) -> QCoro::Task<> {
        if (const std::shared_ptr<LocalPrefController> controller = prefs.lock()) {
            auto storing = controller->update({.lastUsedCalendarIds = std::move(keys)});
            co_await storing;
        }
    };
    session->storeLastCreateEventTypeCalendar = [prefs]() -> QCoro::Task<> {
        if (const std::shared_ptr<LocalPrefController> controller = prefs.lock()) {
            auto storing = controller->update({.inboxLastCreateEventType = InboxLastCreateEventType::calendar});
            co_await storing;
        }
    };
    session->searchContacts = [prefs](QString text) -> QCoro::Task<QList<GuestContact>> {
        const std::shared_ptr<LocalPrefController> controller = prefs.lock();
        if (!controller)
            co_return QList<GuestContact>();
        auto searching = controller->searchContacts(std::move(text));
        const QList<ConnectionEntity> found = co_await searching;
        QList<GuestContact> contacts;
        for (const ConnectionEntity &contact : found)
            contacts << GuestContact{contact.name.value_or(QString()), contact.email.value_or(QString())};
        co_return contacts;
    };
}

} // namespace quorin::shell
