#pragma once

#include "app/features/calendar/editor/dialog/event_editor_state.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::event_editor {

// The event editor's state and operations: the screen draws `state()` and calls these.
// Nothing is written before save, duplicate or delete.
class EventEditorController : public QObject {
    Q_OBJECT
public:
    EventEditorController(state::ProviderContainer &container, EventEditorInputs inputs, QObject *parent = nullptr);
    ~EventEditorController() override;

    const EventEditorState &state() const { return m_state; }
    const EventEditorInputs &inputs() const { return m_inputs; }
    bool canEdit() const;
    bool canSave() const;
    bool isNew() const { return !m_inputs.event.has_value(); }
    // "Create Event", "Edit Event" or "Event".
    QString title() const;
    // A save or duplicate is running: a second press does nothing.
    bool isBusy() const { return m_busy; }
    int defaultMinutes() const;

    void setTitle(const QString &title);
    void setDescription(const QString &description);
    void setLocation(const QString &location);
    void selectCalendar(const CalendarEntity &calendar);
    // A preset offset in minutes ("popup"); false when an equal reminder is listed.
    bool addReminder(const EventReminderEntity &reminder);
    void removeReminder(qsizetype index);
    void toggleConference();
    void removeConference();
    void addGuest(const EventAttendeeEntity &guest);
    void removeGuest(qsizetype index);
    // The contacts to offer for a typed text; kept in the state without a rebuild, so the
    // input keeps its text and focus.
    QCoro::Task<QList<EventAttendeeEntity>> findGuestSuggestions(QString text);
    // Adds a suggested contact as a guest and closes the suggestions.
    void pickGuestSuggestion(const EventAttendeeEntity &guest);
    void toggleGuestsExpanded();
    // The user's own guest entry: the one with the chosen calendar's address.
    std::optional<EventAttendeeEntity> selfGuest() const;
    // Sends the answer to the invitation of the edited event, then closes the editor and
    // every popup under it; nothing for a new event or while an answer is on its way.
    QCoro::Task<> respond(EventAttendeeResponseStatus answer);

    // The date section.
    void onEventStartChanged(const QDateTime &start);
    void onEventEndChanged(const QDateTime &end);
    void applyDurationPreset(int minutes);
    void toggleAllDay();
    void showDifferentEndDate();
    void setRecurrence(const std::optional<RecurrenceRule> &rule);

    // Save (or, with `duplicate`, save a copy); nothing while one runs.
    QCoro::Task<> save(bool duplicate = false);
    // Delete the edited event: a single event after the confirmation, a series at once
    // (the scope is asked by the calendar data).
    QCoro::Task<> deleteEvent();

    // Closes the editor and every popup over the main screen (set by the screen; by
    // default every route above the first one).
    std::function<void()> closeEditor;

Q_SIGNALS:
    void changed();
    void busyChanged(bool busy);

private:
    void notify();
    void setBusy(bool busy);
    QCoro::Task<> runSave(bool duplicate);

    state::ProviderContainer &m_container;
    EventEditorInputs m_inputs;
    std::shared_ptr<EventEditorSource> m_source;
    EventEditorState m_state;
    bool m_busy = false;
};

// Every route above the first one of the root closes.
void closeRoutesAboveTheFirst();

} // namespace quorin::event_editor
