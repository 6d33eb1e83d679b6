#pragma once

#include "app/features/calendar/editor/event/event_popup_session.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quorin {
class LocalPrefController;
}

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// Fills the event popup's session of a container from the auth state's user, the local
// preference record and its contacts.
void handSessionToEventPopup(state::ProviderContainer &container);

// The stored contacts matching `text`, as the guest inputs of the popup and the editor
// suggest them; none without the preference controller.
QCoro::Task<QList<event_popup::GuestContact>> searchGuestContacts(std::shared_ptr<LocalPrefController> controller,
                                                                  QString text);

} // namespace quorin::shell
