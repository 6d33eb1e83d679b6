#pragma once

// How the calendar screens open the event and task popups and editors without building
// them: the program fills one holder per container with the editing features' entry
// points. A member left unset falls back to the calendar's own least form.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"

#include <QColor>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace quorin {
struct EventEntity;
}

namespace quorin::calendar_view {

// Where a popup opens: beside `anchorRect` (in `anchor`'s coordinates) or, without an
// anchor, with its top-left corner at the global point `topLeft`.
struct PopupPlace {
    QWidget *anchor = nullptr;
    QRect anchorRect;
    QPoint topLeft;
    int width = 276;
};

// The screen's placeholder item follows the popup's draft.
struct NewItemPreviewCallbacks {
    std::function<void(const QString &title)> onTitleChanged;
    std::function<void(const QColor &color)> onColorChanged;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> onDatesChanged;
    std::function<void(bool isTask)> onTypeChanged;
    std::function<void()> onSaved;
    std::function<void()> onClosed;
};

struct CalendarEditingHooks {
    std::function<void(const PopupPlace &, const EventEntity &, const QDateTime &occurrenceStart, TabType,
                       CalendarTaskEditSourceType)>
        openEventPopup;
    // A new event in the popup, from `start` to `end` (exclusive for an all-day range).
    std::function<void(const PopupPlace &, const QDateTime &start, const QDateTime &end, bool isAllDay, TabType,
                       CalendarTaskEditSourceType, NewItemPreviewCallbacks)>
        openNewEventPopup;
    // A new event in the full editor.
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay, TabType,
                       CalendarTaskEditSourceType)>
        openEventEditor;
    std::function<void(const EventEntity &, const QDateTime &occurrenceStart, TabType)> openExistingEventEditor;
    // `task` holds the task feature's record.
    std::function<void(const PopupPlace &, const QVariant &task, const QDateTime &occurrenceStart, TabType,
                       CalendarTaskEditSourceType)>
        openTaskDetailPopup;
    // `inboxItem`: for a dropped inbox row, the map the inbox hands over ("title",
    // "description", "linkedMail", "linkedMessage"), which the new item starts from; empty otherwise.
    std::function<void(const PopupPlace &, const QDateTime &start, const QDateTime &end, bool isAllDay,
                       bool isEvent, TabType, CalendarTaskEditSourceType, NewItemPreviewCallbacks,
                       const QVariant &inboxItem)>
        openCreateEventOrTaskPopup;
};

// "calendarEditingHooksProvider": one holder per container, filled by the program.
extern const state::Provider<std::shared_ptr<CalendarEditingHooks>> calendarEditingHooksProvider;

} // namespace quorin::calendar_view
