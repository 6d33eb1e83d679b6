#pragma once

// Where the program opens the event popup: beside an event of the calendar, on a new
// slot of the calendar, and inside the quick-create popup of the task screens.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/editor/event/event_popup.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace quorin {
struct EventEntity;
}
namespace quorin::state {
class ProviderContainer;
}
namespace quorin::ui {
class DismissBarrierRoute;
}

namespace quorin::event_popup {

// The calendar's placeholder of a new event follows the popup's draft through these.
struct NewEventPopupCallbacks {
    std::function<void(const QString &title)> onTitleChanged;
    std::function<void(const QColor &color)> onColorChanged;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> onDatesChanged;
    std::function<void()> onSaved;
    std::function<void()> onClosed;
};

// The popup of an existing event, opened on the occurrence that starts at `occurrenceStart`,
// with the mails and chat messages its task carries (opaque values of the opener).
ui::DismissBarrierRoute *openEventPopup(state::ProviderContainer &container, const EventPopupPlace &place,
                                        const EventEntity &event, const QDateTime &occurrenceStart, TabType tab,
                                        CalendarTaskEditSourceType sourceType, QVariantList linkedMails = {},
                                        QVariantList linkedMessages = {});

// The popup of a new event in the slot from `start` to `end` (exclusive for an all-day slot).
ui::DismissBarrierRoute *openNewEventPopup(state::ProviderContainer &container, const EventPopupPlace &place,
                                           const QDateTime &start, const QDateTime &end, bool isAllDay, TabType tab,
                                           CalendarTaskEditSourceType sourceType, NewEventPopupCallbacks callbacks);

// What the quick-create popup hands to its event side.
struct EventPopupDraft {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end; // exclusive for an all-day draft
    bool isAllDay = false;
    std::optional<QString> recurrenceRule; // RRULE text
    std::optional<QDateTime> timedStart;
    std::optional<QDateTime> timedEnd;
    std::optional<QString> titleHint;
    QVariant linkedMail;
    QVariant linkedMessage;
    bool linkedMessageIsChannel = false;
    bool isCreate = true; // the popup starts changed, so that closing it writes the event
};

// The event side of the quick-create popup: the popup as a widget (no duplicate or
// delete, the title focused). `onChanged` hears every edit as a freshly built event;
// `onTimesChanged` every change of the time row. The host closes it with `save` (which
// writes the changed draft) or `cancel`; `close` is what the popup's own Confirm, Enter
// and Cancel ask of the host.
struct EmbeddedEventPopup {
    EventPopup *widget = nullptr;
    std::function<void()> save;
    std::function<void()> cancel;
};
EmbeddedEventPopup makeEmbeddedEventPopup(state::ProviderContainer &container, const EventPopupDraft &draft, TabType tab,
                                          CalendarTaskEditSourceType sourceType,
                                          std::function<void(const EventEntity &event)> onChanged,
                                          std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)>
                                              onTimesChanged,
                                          std::function<void(bool saved)> close, QWidget *parent = nullptr);

} // namespace quorin::event_popup
