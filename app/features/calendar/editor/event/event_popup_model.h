#pragma once

// The event popup's working values and everything the popup does with them: set-up from
// its inputs, the edits of its fields, the guests and the answer to an invitation, and
// the save, duplicate and delete when it closes. The popup's screen renders these values
// and calls these operations; the model outlives the screen so that a save started by a
// close can finish after the popup has gone.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/core/time/recurrence_options.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/event_parts.h"
#include "app/features/calendar/editor/event/event_guests.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::event_popup {

// The marker of a conference link still to be made by the calendar service.
inline constexpr char kConferenceAdded[] = "added";

struct EventPopupInputs {
    std::optional<EventEntity> event; // none: a new event
    std::optional<bool> isAllDay;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end; // exclusive for an all-day slot, as the calendar gives it
    QDateTime occurrenceStart;    // the day shown, with the event's start time of day
    TabType tab = TabType::calendar;
    std::optional<CalendarTaskEditSourceType> sourceType;
    std::optional<QString> titleHint;
    std::optional<QString> description;
    QVariant linkedMessage;
    QVariant linkedMail;
    bool linkedMessageIsChannel = false;
    // The mails and chat messages the event's task carries, as the opener's opaque values.
    QVariantList linkedMails;
    QVariantList linkedMessages;
    bool initiallyChanged = false;
    bool embedded = false;
    std::optional<bool> isNew;
    std::optional<QDateTime> timedStart;
    std::optional<QDateTime> timedEnd;
    std::function<void(const EventEntity &)> onChanged;
    std::function<void(const std::optional<QString> &)> onTitleChanged;
    std::function<void(const QColor &)> onCalendarColorChanged;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> onTimeChanged;
    std::function<void()> onSaved;
    std::function<void()> onClose;
};

struct EventPopupValues {
    QString title;
    std::optional<QString> titleHint;
    std::optional<int> titleMaxLines = 2; // none: unlimited
    QString description;
    QString location;
    std::optional<CalendarEntity> calendar;
    QList<CalendarEntity> calendars;
    QList<EventAttendeeEntity> guests;
    QList<EventAttendeeEntity> guestSuggestions;
    bool guestsExpanded = false;
    QList<EventReminderEntity> reminders;
    QList<EventAttachmentEntity> attachments;
    std::optional<RecurrenceRule> recurrence;
    std::optional<QString> conference; // none, a link, or kConferenceAdded
    QDateTime start;
    QDateTime end; // inclusive last day for an all-day event
    bool isAllDay = false;
    QDateTime initialStart;
    QDateTime initialEnd;
    bool initialIsAllDay = false;
    QDateTime timedStart;
    QDateTime timedEnd;
    QString eventId;
    bool changed = false;
    bool cancelled = false;
    bool duplicate = false;
    bool saved = false; // the close's save has run (it runs once)
    std::optional<EventAttendeeResponseStatus> pendingReply;
    bool textsReady = false; // the rule texts can be shown
    bool tooltipsAbove = false;
};

// Whether a conference link may be opened outside: an http or https address with a host.
bool isOpenableConferenceLink(const QString &link);

// What the model's own reminders list offers (every option but none; no 13-hour option
// for timed events, no one-hour option for all-day ones).
QList<ReminderOptionType> reminderChoices(bool isAllDay);

class EventPopupModel : public std::enable_shared_from_this<EventPopupModel> {
public:
    EventPopupModel(state::ProviderContainer &container, EventPopupInputs inputs);

    const EventPopupValues &values() const { return m_values; }
    const EventPopupInputs &inputs() const { return m_inputs; }
    state::ProviderContainer &container() const { return *m_container; }
    const EventEntity *event() const { return m_inputs.event ? &*m_inputs.event : nullptr; }

    // Told after every change of the values (the screen redraws).
    std::function<void()> onRedraw;
    // Closes the popup's own route (an ordinary close: the save follows).
    std::function<void()> closePopup;
    // Closes every popup above the main screen, this one included.
    std::function<void()> closeAllPopups;

    // Derived values, read anew at every redraw.
    bool canEdit() const;
    bool isPendingInvitation() const;
    bool editable() const { return canEdit() && !isPendingInvitation(); }
    bool isGlobalTab() const { return m_inputs.tab == TabType::global; }
    bool calendarOwned() const;
    bool guestsVisible() const;
    bool multiDay() const;
    bool showsAddConference() const;
    bool canRemoveGuests() const;
    std::optional<EventAttendeeEntity> selfGuest() const;
    // The save inserts (a new event, a duplicate, or the isNew input).
    bool savesAsNew() const;
    // The event's own conference link, when it has one.
    std::optional<QString> existingConference() const;

    // The first frame: the preview of a new event hears the calendar's colour and title.
    void afterFirstFrame();
    // Whether the popup's bottom edge lies within 100 of the window's bottom.
    void placeTooltips(bool nearWindowBottom);

    // Field edits: each marks the popup changed, redraws and publishes.
    void setTitle(const QString &text);
    void setLocation(const QString &text);
    void setDescription(const QString &text);
    void selectCalendar(const CalendarEntity &calendar);
    // A preset reminder; none and custom change nothing (custom is the dialog's).
    void chooseReminderOption(ReminderOptionType option);
    // A reminder of the custom dialog; one already listed is not added again.
    void addReminder(const EventReminderEntity &reminder);
    void removeReminderAt(int index);
    void toggleConference();
    void removeConference();
    void setRecurrence(std::optional<RecurrenceRule> rule);
    void onRecurrenceOptionChosen(RecurrenceOptionType option); // presets; custom is the dialog's

    // The time row (its start, end and all-day rules are the row's own).
    // Takes the row's new times; switching all-day empties the reminders, whose choices
    // differ between timed and all-day events.
    void applyTimes(const QDateTime &start, const QDateTime &end, bool isAllDay, const QDateTime &timedStart,
                    const QDateTime &timedEnd, bool allDayToggled);
    // The user's default event length in this popup's tab (60 when unset).
    int defaultDurationMinutes() const;

    // Guests.
    GuestAddOutcome addGuest(const QString &text);
    void removeLastGuest();
    void removeGuestAt(int index);
    void pickSuggestion(const EventAttendeeEntity &guest);
    void toggleGuestsExpanded();
    void clearGuestSuggestions();
    QCoro::Task<QList<EventAttendeeEntity>> findGuestSuggestions(QString text);

    // The event as edited now (the end as shown); none without a calendar.
    std::optional<EventEntity> editedEvent() const;
    void emitEditedEvent();

    // Actions.
    // Cancel: marks the popup cancelled (nothing is written) and closes it.
    void cancelPopup();
    // Duplicate: a new id, changed and duplicate, then the close (whose save inserts the copy).
    void duplicateFromPopup();
    // Delete: declines a pending invitation; otherwise closes without the close's save
    // and deletes the opened event.
    QCoro::Task<> deleteFromPopup();
    // Sends the answer, then closes every popup (the close saves a changed popup with
    // the answer kept in the user's own guest entry).
    QCoro::Task<> answerFromPopup(EventAttendeeResponseStatus answer);
    // Puts the link on the clipboard with "Link copied to clipboard".
    void copyConferenceLink() const;
    // Opens the link outside when it is an http or https address; false otherwise.
    bool openConferenceLink() const;

    // The save of a close: runs once, not after Cancel and never in the global tab.
    QCoro::Task<> saveFromPopup();
    // What the save would write now (none when it would stop), for the save and tests.
    std::optional<EventEntity> eventForSave();

private:
    void init();
    void edited();
    void redraw();
    std::optional<QString> timeZoneName() const;
    qint64 sequenceNumber() const;
    EventEntity buildEvent(const QDateTime &end, bool withRule, QList<EventAttendeeEntity> guests) const;
    std::optional<EventAttendeeResponseStatus> answerOfSelf() const;

    state::ProviderContainer *m_container;
    EventPopupInputs m_inputs;
    EventPopupValues m_values;
};

} // namespace quorin::event_popup
