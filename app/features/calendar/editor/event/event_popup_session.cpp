/*
 * Makes each session as an empty holder: its callbacks stay unset until someone fills them in.
 */
#include "app/features/calendar/editor/event/event_popup_session.h"

namespace quorin::event_popup {

const state::Provider<std::shared_ptr<EventPopupSession>> eventPopupSessionProvider{
    QStringLiteral("eventPopupSessionProvider"), [](state::Ref &) { return std::make_shared<EventPopupSession>(); }};

} // namespace quorin::event_popup
