#pragma once

#include "app/features/calendar/editor/event/event_popup_session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// Fills the event popup's session of a container from the auth state's user, the local
// preference record and its contacts.
void handSessionToEventPopup(state::ProviderContainer &container);

// What both event dialogs read of the signed-in user and of the local preference record,
// looked up in `container` at each call; none while either is not there.
std::optional<event_popup::EventPopupUser> eventDialogUser(state::ProviderContainer &container);
std::optional<event_popup::EventPopupPrefs> eventDialogPrefs(state::ProviderContainer &container);
// The record's connected calendar accounts; none without the record.
QList<event_popup::CalendarAccount> eventDialogCalendarAccounts(state::ProviderContainer &container);
// The two preference writes of both dialogs: "last_used_calendar_ids", and
// "inbox_last_create_event_type" = calendar. Nothing without the preference controller.
QCoro::Task<> storeLastUsedCalendarIds(state::ProviderContainer *container, QStringList keys);
QCoro::Task<> storeLastCreateEventTypeCalendar(state::ProviderContainer *container);

// The stored contacts matching `text`, as the guest inputs of the popup and the editor
// suggest them; none without the preference controller.
QCoro::Task<QList<event_popup::GuestContact>> searchGuestContacts(state::ProviderContainer *container, QString text);

} // namespace quorin::shell
