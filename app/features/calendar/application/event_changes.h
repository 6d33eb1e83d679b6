#pragma once

// A user's change to a calendar event, as the editors and the calendar screens hand it
// over: the tab where the user acted changes its list at once, writes through the
// repository and settles or restores; the other tabs repeat the change without writing;
// a stored change offers "Undo".

#include "app/core/analytics/creation_events.h"
#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/data/calendar_enums.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

namespace state {
class SettleSignal;
}

// Set once: the scope a change was applied in, or none when nothing was stored. A later
// attempt to set it is ignored.
class EventEditCompletion {
public:
    EventEditCompletion();
    ~EventEditCompletion();

    void complete(std::optional<RecurringEventEditType> scope);
    bool isCompleted() const { return m_completed; }
    // The value once set (none before).
    std::optional<RecurringEventEditType> value() const { return m_value; }
    // Waits until it is set.
    QCoro::Task<std::optional<RecurringEventEditType>> result();

private:
    bool m_completed = false;
    std::optional<RecurringEventEditType> m_value;
    std::unique_ptr<state::SettleSignal> m_signal;
};

// The tabs that repeat a change made in `tab` (global counts as home): calendar, home,
// inbox and global, in that order, without the tab itself.
QList<TabType> propagationTabs(TabType tab);

// What the inbox hears of a stored change (none of it when unset).
struct InboxEventNotices {
    std::function<void(const EventEntity &event)> updateInboxLinkedEvent;
    std::function<void(const EventEntity &event)> removeInboxLinkedEvent;
};
// "inboxEventNoticesProvider": empty until the inbox sets its own into it.
extern const state::Provider<std::shared_ptr<InboxEventNotices>> inboxEventNoticesProvider;

struct EventChangeOptions {
    std::optional<CalendarTaskEditSourceType> source{};
    bool isChannel = false;
    bool fromMail = false;
    bool fromChat = false;
    bool isRepeat = false;
    std::optional<QDateTime> date{}; // now when unset
    bool withSnack = false;
    // Runs once the scope of a change to a series is known, before it is written; not
    // when the scope question is dismissed.
    std::function<void()> onScopeDecided{};
};

// No event with a previous state deletes it, no previous state creates the event, both
// change it. The occurrence times are those of the occurrence acted on before the change.
// A change that could not start (no preferences) is a failure; one the service did not
// store is not (the list is back as it was and nothing is confirmed).
QCoro::Task<UnitResult> saveOrDeleteEventWithUndo(state::ProviderContainer &container, bool isNew,
                                                  std::optional<EventEntity> event, std::optional<EventEntity> previous,
                                                  QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType tab,
                                                  EventChangeOptions options = {});

// Answers an invitation in `tab` and, once stored, in the lists of the other tabs; a
// failure when the event does not invite the calendar's account.
QCoro::Task<UnitResult> respondToInvitation(state::ProviderContainer &container, EventEntity event,
                                            EventAttendeeResponseStatus response, TabType tab);

// Without the events that have no provider id.
QList<EventEntity> withoutUnnumbered(const QList<EventEntity> &events);

} // namespace quorin
