#pragma once

// The event side of the create popups. The task screens cannot see calendar data, so the
// program hands in the event popup and the event editor as widgets made from plain
// fields; without them the popups show the task side alone and no switch.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/task/data/task_entity.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorin::task {

// What the two sides of a new item carry over when the user switches between them.
struct EventDraftFields {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    std::optional<RecurrenceRule> rule;
    bool operator==(const EventDraftFields &) const = default;
};

// The quick event popup of a new item, shown on the event side of CreateEventOrTaskPopup.
struct EventPopupSettings {
    TabType tabType = TabType::home;
    CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::drag;
    std::optional<QString> suggestedTitle;
    QString suggestedDescription;  // already cleaned
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<LinkedMailEntity> linkedMail;
    QDateTime timedStart;
    QDateTime timedEnd;
    bool hasChanges = false;
    std::function<void()> onSaved;
    std::function<void(const std::optional<QString> &title)> onTitleChanged;
    std::function<void(const QColor &color)> onColorChanged;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> onDatesChanged;
    // Each changed event draft, as fields.
    std::function<void(const EventDraftFields &draft)> onDraftChanged;
    // Closes the whole create popup (its Confirm, Cancel, Enter and Escape); `discard`
    // when nothing is to be stored.
    std::function<void(bool discard)> close;
};

struct EventPopupSide {
    // Whether a new event can be drafted: a modifiable calendar outside the excluded
    // ones. Without one there is no event side and no switch.
    std::function<bool()> canDraft;
    // The event popup for a new event drafted with `fields` on the default calendar.
    std::function<QWidget *(const EventDraftFields &fields, const EventPopupSettings &settings)> makePopup;
    // Stores the popup's event as the popup's own close does: the create popup is
    // closing with the event side shown and was not cancelled. A popup torn down by a
    // switch to the task side is not asked and stores nothing.
    std::function<void(QWidget *popup)> storeOnClose;
};

// The full event editor of a new event, shown on the event side of TaskEditorPopup.
struct EventEditorFields {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    // The calendar chosen on the event side, by the key the editor gives it; none at first.
    std::optional<QString> calendarKey;
};

struct EventEditorSettings {
    TabType tabType = TabType::home;
    CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::mail;
    std::optional<QString> suggestedTitle;
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<LinkedMailEntity> linkedMail;
    // The Event / Task switch to show above the editor, or none; the editor takes it.
    QWidget *header = nullptr;
    std::function<void(const QString &)> onTitleChanged;
    std::function<void(const QString &)> onDescriptionChanged;
    std::function<void(const QDateTime &)> onStartChanged;
    std::function<void(const QDateTime &)> onEndChanged;
    std::function<void(bool)> onAllDayChanged;
    std::function<void(const QString &calendarKey)> onCalendarChanged;
};

struct EventEditorSide {
    // Whether a calendar account is connected: the switch header shows only then.
    std::function<bool()> hasCalendarAccount;
    std::function<QWidget *(const EventEditorFields &fields, const EventEditorSettings &settings)> makeEditor;
};

// What the popups read and write outside the task feature; the program fills it.
struct TaskPopupSides {
    EventPopupSide eventPopup;
    EventEditorSide eventEditor;
    // Records "task" as the local preference "inbox_last_create_event_type".
    std::function<void()> rememberTaskCreated;
};

// "taskPopupSidesProvider": empty until the program fills it.
extern const state::Provider<std::shared_ptr<TaskPopupSides>> taskPopupSidesProvider;

} // namespace quorin::task
