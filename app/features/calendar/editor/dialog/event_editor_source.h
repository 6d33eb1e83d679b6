#pragma once

// What the event editor reads of the user's record and the device preferences, and what
// it asks the rest of the program to do, without their own types. The shell fills the
// source of each container.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/editor/event/event_popup_session.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::event_editor {

// The user's settings and the device preferences the editor reads: the same ones the
// event popup reads.
using EditorUser = event_popup::EventPopupUser;
using EditorPrefs = event_popup::EventPopupPrefs;

// The task made for an event created from a mail or a chat message. The linked mail and
// message travel as the task side's own values.
struct LinkedTaskRequest {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end; // exclusive (the day after for all-day)
    bool isAllDay = false;
    std::optional<RecurrenceRule> rule;
    QDateTime recurrenceEnd; // the editor's end as held; invalid for a duplicate
    QList<EventReminderEntity> reminders;
    QVariant linkedMail;
    QVariant linkedMessage;
    EventEntity linkedEvent;
    std::optional<QString> colorHex; // the user's task colour
    QDateTime initialStart;
    QDateTime initialEnd;
    TabType tab = TabType::calendar;
    std::optional<CalendarTaskEditSourceType> sourceType;
};

struct EventEditorSource {
    std::function<std::optional<EditorUser>()> user;
    // None while the record is not loaded.
    std::function<std::optional<EditorPrefs>()> prefs;
    std::function<QCoro::Task<>(QStringList lastUsedCalendarIds)> storeLastUsedCalendars;
    // "inbox_last_create_event_type" becomes calendar.
    std::function<QCoro::Task<>()> rememberEventCreation;
    std::function<QCoro::Task<>(LinkedTaskRequest request)> createLinkedTask;
    // The time-saved statistics' record of a calendar use.
    std::function<void()> recordCalendarUserAction;
    // The connected calendar accounts, which decide whether guests are suggested.
    std::function<QList<event_popup::CalendarAccount>()> calendarAccounts;
    // The stored contacts matching a typed text, for the guest suggestions.
    std::function<QCoro::Task<QList<event_popup::GuestContact>>(QString text)> searchContacts;
};

// "eventEditorSourceProvider": one holder per container; empty members read as nothing.
extern const state::Provider<std::shared_ptr<EventEditorSource>> eventEditorSourceProvider;

} // namespace quorin::event_editor
