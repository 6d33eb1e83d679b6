/*
 * Gathers what each way of opening the popup knows into one `EventPopupInputs`, builds the model
 * from it and puts the model into a popup. The model reads its inputs in its constructor, so they
 * must be complete before it is made; a draft's title and rule follow as edits. Two functions hand
 * back a popup route, the third a bare widget with closures for saving and cancelling. Those
 * closures hold the model weakly, so keeping them does not keep the model alive.
 */
#include "app/features/calendar/editor/event/event_popup_entry.h"

#include "app/core/start_task.h"
#include "app/features/calendar/data/event_entity.h"

namespace quorin::event_popup {

ui::DismissBarrierRoute *openEventPopup(state::ProviderContainer &container, const EventPopupPlace &place,
                                        const EventEntity &event, const QDateTime &occurrenceStart, TabType tab,
                                        CalendarTaskEditSourceType sourceType, QVariantList linkedMails,
                                        QVariantList linkedMessages)
{
    // No start, end or all-day flag is given here: the model reads them from the event and moves
    // them onto the day of `occurrenceStart`.
    EventPopupInputs inputs;
    inputs.event = event;
    inputs.occurrenceStart = occurrenceStart;
    inputs.tab = tab;
    inputs.sourceType = sourceType;
    inputs.linkedMails = std::move(linkedMails);
    inputs.linkedMessages = std::move(linkedMessages);
    return showEventPopupRoute(std::make_shared<EventPopupModel>(container, std::move(inputs)), place);
}

ui::DismissBarrierRoute *openNewEventPopup(state::ProviderContainer &container, const EventPopupPlace &place,
                                           const QDateTime &start, const QDateTime &end, bool isAllDay, TabType tab,
                                           CalendarTaskEditSourceType sourceType, NewEventPopupCallbacks callbacks)
{
    EventPopupInputs inputs;
    inputs.start = start;
    inputs.end = end;
    inputs.isAllDay = isAllDay;
    // The slot is its own occurrence, so a timed slot is moved by zero days, while an all-day slot
    // from 3 to 6 May (exclusive) is held as 3 to 5 May.
    inputs.occurrenceStart = start;
    inputs.tab = tab;
    inputs.sourceType = sourceType;
    // The model reports an emptied title as no value; the placeholder takes a plain string and
    // gets an empty one.
    if (callbacks.onTitleChanged) {
        inputs.onTitleChanged = [onTitle = callbacks.onTitleChanged](const std::optional<QString> &title) {
            onTitle(title.value_or(QString()));
        };
    }
    inputs.onCalendarColorChanged = callbacks.onColorChanged;
    if (callbacks.onDatesChanged) {
        // The calendar's placeholder holds an all-day end exclusively.
        inputs.onTimeChanged = [onDates = callbacks.onDatesChanged](const QDateTime &s, const QDateTime &e, bool allDay) {
            // A held last day of 5 May goes out as 6 May; timed ends pass unchanged.
            onDates(s, allDay ? e.addDays(1) : e, allDay);
        };
    }
    inputs.onSaved = callbacks.onSaved;
    // Told by the save and again when the popup goes: the placeholder goes once.
    if (callbacks.onClosed) {
        // The flag sits behind a pointer because a copied `std::function` copies its captures, and
        // the copies must agree on whether the call was made. It is set before `onClosed` runs, so
        // a nested call returns at once.
        auto told = std::make_shared<bool>(false);
        inputs.onClose = [told, onClosed = callbacks.onClosed] {
            if (*told)
                return;
            *told = true;
            onClosed();
        };
    }
    return showEventPopupRoute(std::make_shared<EventPopupModel>(container, std::move(inputs)), place);
}

EmbeddedEventPopup makeEmbeddedEventPopup(state::ProviderContainer &container, const EventPopupDraft &draft, TabType tab,
                                          CalendarTaskEditSourceType sourceType,
                                          std::function<void(const EventEntity &event)> onChanged,
                                          std::function<void(const QDateTime &, const QDateTime &, bool)> onTimesChanged,
                                          std::function<void(bool saved)> close, QWidget *parent)
{
    EventPopupInputs inputs;
    inputs.start = draft.start;
    inputs.end = draft.end;
    inputs.isAllDay = draft.isAllDay;
    inputs.occurrenceStart = draft.start;
    inputs.tab = tab;
    inputs.sourceType = sourceType;
    inputs.titleHint = draft.titleHint;
    if (!draft.description.isEmpty())
        inputs.description = draft.description;
    inputs.linkedMail = draft.linkedMail;
    inputs.linkedMessage = draft.linkedMessage;
    inputs.linkedMessageIsChannel = draft.linkedMessageIsChannel;
    inputs.initiallyChanged = draft.isCreate;
    inputs.embedded = true;
    inputs.isNew = true;
    inputs.timedStart = draft.timedStart;
    inputs.timedEnd = draft.timedEnd;
    inputs.onChanged = std::move(onChanged);
    // Passed on unwrapped: the host hears an all-day end as the model holds it, on the last day
    // itself.
    inputs.onTimeChanged = std::move(onTimesChanged);
    auto model = std::make_shared<EventPopupModel>(container, std::move(inputs));
    // Both setters below are ordinary edits: they mark the draft changed and, once a calendar is
    // chosen, call `onChanged` before this function returns.
    if (!draft.title.isEmpty())
        model->setTitle(draft.title);
    if (draft.recurrenceRule) {
        try {
            model->setRecurrence(RecurrenceRule::fromString(*draft.recurrenceRule));
        } catch (...) {
            // A rule the popup cannot read is left out of the draft.
        }
    }
    EmbeddedEventPopup embedded;
    embedded.widget = new EventPopup(model, parent);
    // The model stores these closures itself; a shared pointer in them would be a cycle that never
    // frees it.
    const std::weak_ptr<EventPopupModel> weak = model;
    model->closePopup = [weak, close] {
        const auto target = weak.lock();
        // The flag says that the popup was not cancelled, even if the save then finds nothing to
        // write. A model already gone counts as not saved.
        if (close)
            close(target && !target->values().cancelled);
    };
    model->closeAllPopups = model->closePopup;
    embedded.save = [weak] {
        if (const auto target = weak.lock())
            startTask(target->saveFromPopup(), "saving the event of the quick-create popup");
    };
    embedded.cancel = [weak] {
        if (const auto target = weak.lock()) {
            // The host is closing already, so `closePopup` is taken out while the model is marked
            // cancelled; otherwise the host would be asked to close from within its own cancel.
            auto closing = target->closePopup;
            target->closePopup = nullptr;
            target->cancelPopup();
            target->closePopup = closing;
        }
    };
    return embedded;
}

} // namespace quorin::event_popup
