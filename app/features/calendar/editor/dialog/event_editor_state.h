#pragma once

// The event editor's working values and the rules that set them up and change them.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/editor/dialog/event_editor_source.h"
#include "app/features/calendar/editor/event/event_dialog_defaults.h"
#include "app/features/calendar/editor/fields/event_times.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace quorin::event_editor {

// What the editor is opened with.
struct EventEditorInputs {
    std::optional<EventEntity> event;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<CalendarEntity> calendar;
    // The title's hint, and the title when the user leaves it empty.
    std::optional<QString> defaultTitle;
    // The task side's LinkedMessageEntity and LinkedMailEntity, when the event comes from one.
    QVariant linkedMessage;
    QVariant linkedMail;
    // Whether the linked chat message was posted in a channel.
    bool linkedMessageIsChannel = false;
    std::optional<CalendarTaskEditSourceType> sourceType;
    std::optional<bool> isAllDay;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    // The day the editor was opened on.
    QDate date;
    TabType tab = TabType::calendar;
    // Shown directly under the title bar (owned by the editor once given).
    QWidget *header = nullptr;
    std::function<void(const QString &)> onTitleChanged;
    std::function<void(const QString &)> onDescriptionChanged;
    std::function<void(const QDateTime &)> onStartChanged;
    std::function<void(const QDateTime &)> onEndChanged;
    std::function<void(bool)> onAllDayChanged;
    std::function<void(const CalendarEntity &)> onCalendarChanged;
};

struct EventEditorState {
    std::optional<QString> titleHint;
    std::optional<int> titleMaxLines = 2;
    std::optional<RecurrenceRule> recurrence;
    QString title;
    QString description;
    QString location;
    std::optional<CalendarEntity> calendar;
    QList<CalendarEntity> calendars;
    QList<EventAttendeeEntity> attendees;
    // The contacts offered for the text in the guest input.
    QList<EventAttendeeEntity> guestSuggestions;
    QList<EventReminderEntity> reminders;
    QList<EventAttachmentEntity> attachments;
    // None: no conference; "added": a new one is asked for; else the existing link.
    std::optional<QString> conference;
    QDateTime initialStart;
    QDateTime initialEnd;
    bool initialIsAllDay = false;
    // start, end (an all-day end is the last day, inclusive), all-day and the timed copies.
    calendar_editor::EventTimes times;
    bool differentEndDate = false;
    bool guestsExpanded = false;
    bool isDuplicate = false;
    // The answer to the invitation being sent.
    std::optional<EventAttendeeResponseStatus> pendingResponse;
};

// What the set-up reads of the rest of the program.
struct EditorContext {
    std::optional<EditorUser> user;
    std::optional<EditorPrefs> prefs;
    CalendarsByAccount calendars;
    QDateTime now;
};

inline constexpr char kConferenceAdded[] = "added";

// Now taken up to the next quarter hour (an exact quarter goes to the next one).
QDateTime nextQuarterHour(const QDateTime &now);
// The user's default event length for the tab: home reads the home setting; 60 unset.
using event_popup::defaultEventMinutes;
// The event's provider conference link: Outlook join URL or Google hangout link.
std::optional<QString> eventConferenceLink(const EventEntity &event);
// Whether the user may change the event: no event, or an editable event of an owned calendar.
bool editorCanEdit(const std::optional<EventEntity> &event);

EventEditorState initEventEditor(const EventEditorInputs &inputs, const EditorContext &context);

// The title field's change: hint and line limit follow whether there is text.
void setEditorTitle(EventEditorState &state, const QString &title, const std::optional<QString> &defaultTitle);
// Save is offered with a default title or a typed one.
bool canSaveTitle(const EventEditorState &state, const std::optional<QString> &defaultTitle);
// The calendar and a copy of its default reminders.
void selectEditorCalendar(EventEditorState &state, const CalendarEntity &calendar);
// The reminder offsets of the "Reminder" menu (-1 is "Custom...").
QList<qint64> editorReminderOffsets(bool isAllDay);
// Appends the reminder unless an equal one is listed; false when it was.
bool addEditorReminder(EventEditorState &state, const EventReminderEntity &reminder);
// None becomes the event's own link or "added"; anything else none.
void toggleEditorConference(EventEditorState &state, const std::optional<EventEntity> &event);

// The guests as saved: without the calendar's own address, behind the calendar as
// accepted organiser when it is a Google primary calendar and others are invited.
QList<EventAttendeeEntity> guestsForSave(const QList<EventAttendeeEntity> &attendees, const CalendarEntity &calendar);
// The recent calendars after a save with `key`: it first, the rest after, at most 5.
QStringList lastUsedCalendarsAfter(const std::optional<QStringList> &previous, const QString &key);
// The time-zone name of an event (Outlook original zones, Google start then end zone).
std::optional<QString> eventZoneName(const EventEntity &event);
// The event built from the working values (the save's steps on guests, type, id, zone,
// sequence and times); `localZone` stands in when the event names none.
EventEntity buildEditorEvent(const EventEditorState &state, const std::optional<EventEntity> &edited,
                             const QString &localZone);

} // namespace quorin::event_editor
