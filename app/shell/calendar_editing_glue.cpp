/*
 * Connects the calendar views and the task popups to the event and task editors, so that neither
 * side has to call the other directly. handEditingToCalendarAndTasks() fills function objects that
 * it reads from the container; the views and popups call them later, and each call translates
 * places, fields and callbacks from one side's types to the other's. Two conventions for the end
 * of an all-day range meet here: the task side names the last day, the event side the day after
 * it. taskSideEndOfRange() and eventSideEndOfDraft() convert between them.
 */
#include "app/shell/calendar_editing_glue.h"

#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/recurring_event_edits.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/features/calendar/editor/event/event_popup_entry.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/features/task/ui/task_popup_sides.h"

#include <memory>
#include <utility>

namespace quorin::shell {

namespace {

using calendar_view::CalendarEditingHooks;
using calendar_view::NewItemPreviewCallbacks;
using calendar_view::PopupPlace;

event_popup::EventPopupPlace eventPlaceOf(const PopupPlace &place)
{
    return {place.anchor, place.anchorRect, place.topLeft, place.width};
}

// The task popups are a little wider than the event popup; the anchor stays.
task::TaskPopupPlace taskPlaceOf(const PopupPlace &place)
{
    // The width is not carried over, so the task popup keeps the default of its own place type.
    task::TaskPopupPlace moved;
    moved.anchor = place.anchor;
    moved.anchorRect = place.anchorRect;
    moved.topLeft = place.topLeft;
    return moved;
}

// Turns an edited event back into the task side's fields, the reverse of what makePopup does with
// a draft. A missing title or description becomes an empty string.
task::EventDraftFields draftFieldsOf(const EventEntity &event)
{
    task::EventDraftFields fields;
    fields.title = eventTitle(event).value_or(QString());
    fields.description = eventDescription(event).value_or(QString());
    fields.isAllDay = eventIsAllDay(event);
    fields.start = eventStartAt(event);
    fields.end = eventEndAt(event);
    // The event's end day is exclusive and the draft's is the last day itself: 10 to 12 May
    // becomes 10 to 11 May. An end on the start day is left alone, as going back would put it
    // before the start.
    if (fields.isAllDay && fields.end.date() > fields.start.date())
        fields.end = QDateTime(fields.end.date().addDays(-1), QTime(0, 0));
    try {
        fields.rule = recurrenceRule(event);
    } catch (const RecurrenceError &) {
        // A rule that cannot be read stays with the event; the task draft gets none.
        fields.rule.reset();
    }
    return fields;
}

// Whether a linked chat message was posted in a channel (not when unknown), as the
// creation's analytics tell it.
bool postedInChannel(const LinkedMessageEntity &message)
{
    return message.isChannel.value_or(false);
}

// The embedded event popup keeps its save beside the widget, for the create popup's close.
class EmbeddedSave : public QObject {
public:
    // The parent is the popup widget, so the stored save is destroyed together with it.
    EmbeddedSave(std::function<void()> save, QObject *parent) : QObject(parent), m_save(std::move(save))
    {
        // storeOnClose finds this object by the same name. The class declares no meta-object of
        // its own, so the name is what tells it from the widget's other direct children; change
        // both places together.
        setObjectName(QStringLiteral("embeddedEventSave"));
    }
    void run()
    {
        // The function is taken out before it is called, so the save runs at most once, even if
        // saving leads back here.
        if (auto save = std::exchange(m_save, {}))
            save();
    }

private:
    std::function<void()> m_save;
};

// An event can be drafted only if some calendar is known to be modifiable and is not among those
// the preferences exclude from the inbox. A calendar whose modifiable flag is absent counts as
// read-only.
bool canDraftEvent(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return false;
    // Stays empty while the preferences have no value yet, in which case no calendar is ruled out
    // by them.
    QStringList excluded;
    if (const std::shared_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider)) {
        if (const LocalPrefEntity *record = prefs->state().valueOrNull())
            excluded = record->inboxExcludedCalendarIds.value_or(QStringList());
    }
    for (const CalendarEntity &calendar :
         flattenedCalendars(container.notifier(calendarListControllerProvider)->calendars())) {
        if (calendar.modifiable.value_or(false) && !excluded.contains(calendarKey(calendar)))
            return true;
    }
    return false;
}

// Gives none for a disposed container or a key that matches no calendar, for instance one that has
// since been removed from the list.
std::optional<CalendarEntity> calendarWithKey(state::ProviderContainer &container, const QString &key)
{
    if (container.isDisposed())
        return std::nullopt;
    for (const CalendarEntity &calendar :
         flattenedCalendars(container.notifier(calendarListControllerProvider)->calendars())) {
        if (calendarKey(calendar) == key)
            return calendar;
    }
    return std::nullopt;
}

void fillCalendarHooks(state::ProviderContainer &container, CalendarEditingHooks &hooks)
{
    // The hooks hold a plain pointer and do not keep the container alive. Each one asks
    // isDisposed() before doing anything else, which covers a disposed container but still needs
    // the object itself to exist.
    state::ProviderContainer *c = &container;
    hooks.openEventPopup = [c](const PopupPlace &place, const EventEntity &event, const QDateTime &occurrenceStart,
                               TabType tab, CalendarTaskEditSourceType source) {
        if (!c->isDisposed())
            event_popup::openEventPopup(*c, eventPlaceOf(place), event, occurrenceStart, tab, source);
    };
    hooks.openNewEventPopup = [c](const PopupPlace &place, const QDateTime &start, const QDateTime &end,
                                  bool isAllDay, TabType tab, CalendarTaskEditSourceType source,
                                  NewItemPreviewCallbacks preview) {
        if (c->isDisposed())
            return;
        // The preview was received by value, so its callbacks can be moved out one by one.
        event_popup::NewEventPopupCallbacks callbacks;
        callbacks.onTitleChanged = std::move(preview.onTitleChanged);
        callbacks.onColorChanged = std::move(preview.onColorChanged);
        callbacks.onDatesChanged = std::move(preview.onDatesChanged);
        callbacks.onSaved = std::move(preview.onSaved);
        callbacks.onClosed = std::move(preview.onClosed);
        // A double click on an all-day cell hands the day itself as the end.
        const QDateTime exclusiveEnd = eventSideEndOfDraft(start, taskSideEndOfRange(start, end, isAllDay), isAllDay);
        event_popup::openNewEventPopup(*c, eventPlaceOf(place), start, exclusiveEnd, isAllDay, tab, source,
                                       std::move(callbacks));
    };
    hooks.openEventEditor = [c](const QDateTime &start, const QDateTime &end, bool isAllDay, TabType tab,
                                CalendarTaskEditSourceType source) {
        if (!c->isDisposed())
            event_editor::openNewEventEditor(*c, start, end, isAllDay, tab, source);
    };
    hooks.openExistingEventEditor = [c](const EventEntity &event, const QDateTime &occurrenceStart, TabType tab) {
        if (!c->isDisposed())
            event_editor::openExistingEventEditor(*c, event, occurrenceStart, tab);
    };
    hooks.openTaskDetailPopup = [c](const PopupPlace &place, const QVariant &task, const QDateTime &occurrenceStart,
                                    TabType tab, CalendarTaskEditSourceType source) {
        // The task arrives as a QVariant. Without the exact type check, value<TaskEntity>() would
        // turn anything unsuitable into a default-made task and open a popup for it.
        if (c->isDisposed() || task.metaType() != QMetaType::fromType<TaskEntity>())
            return;
        task::showTaskDetailPopup(*c, taskPlaceOf(place), task.value<TaskEntity>(), occurrenceStart, tab, source);
    };
    hooks.openCreateEventOrTaskPopup = [c](const PopupPlace &place, const QDateTime &start, const QDateTime &end,
                                           bool isAllDay, bool isEvent, TabType tab,
                                           CalendarTaskEditSourceType source, NewItemPreviewCallbacks preview,
                                           const QVariant &inboxItem) {
        if (c->isDisposed())
            return;
        task::CreateEventOrTaskInputs inputs;
        // A dropped inbox row: the new item starts from its title, text and mail or message.
        const QVariantMap item = inboxItem.toMap();
        if (const QVariant title = item.value(QStringLiteral("title")); title.isValid())
            inputs.suggestedTitle = title.toString();
        if (const QVariant description = item.value(QStringLiteral("description")); description.isValid())
            inputs.suggestedDescription = description.toString();
        // Only a variant holding exactly this entity type is taken; an absent or differently typed
        // entry leaves the new item without a linked mail.
        if (const QVariant mail = item.value(QStringLiteral("linkedMail")); mail.metaType() == QMetaType::fromType<LinkedMailEntity>())
            inputs.linkedMail = mail.value<LinkedMailEntity>();
        if (const QVariant message = item.value(QStringLiteral("linkedMessage")); message.metaType() == QMetaType::fromType<LinkedMessageEntity>())
            inputs.linkedMessage = message.value<LinkedMessageEntity>();
        inputs.isEvent = isEvent;
        inputs.isAllDay = isAllDay;
        inputs.start = start;
        // The calendar hands an exclusive end for an all-day range, while this popup works with
        // the last day: 10 to 12 May goes in as 10 to 11 May.
        inputs.end = taskSideEndOfRange(start, end, isAllDay);
        inputs.tabType = tab;
        inputs.sourceType = source;
        inputs.onClosed = preview.onClosed;
        inputs.onSaved = preview.onSaved;
        // Wrapped only when there is a listener, so that an absent callback stays empty rather
        // than becoming a function that calls nothing. A title that is none reaches the preview as
        // an empty string.
        if (preview.onTitleChanged)
            inputs.onTitleChanged = [told = preview.onTitleChanged](const std::optional<QString> &title) {
                told(title.value_or(QString()));
            };
        inputs.onColorChanged = preview.onColorChanged;
        inputs.onDatesChanged = preview.onDatesChanged;
        inputs.onTypeChanged = preview.onTypeChanged;
        task::showCreateEventOrTaskPopup(*c, taskPlaceOf(place), std::move(inputs));
    };
}

// Lets the create popup host the event popup inside itself: canDraft tells whether that is
// possible, makePopup builds the widget, and storeOnClose later triggers the save that was kept
// beside it.
task::EventPopupSide eventPopupSide(state::ProviderContainer &container)
{
    state::ProviderContainer *c = &container;
    task::EventPopupSide side;
    side.canDraft = [c] { return canDraftEvent(*c); };
    side.makePopup = [c](const task::EventDraftFields &fields, const task::EventPopupSettings &settings) -> QWidget * {
        if (c->isDisposed())
            return nullptr;
        event_popup::EventPopupDraft draft;
        draft.title = fields.title;
        // What the user has already written wins; the suggested text fills in only when the
        // description is empty.
        draft.description = fields.description.isEmpty() ? settings.suggestedDescription : fields.description;
        draft.start = fields.start;
        // Back to the exclusive end: an all-day draft of 10 to 11 May becomes an event ending on
        // 12 May. Timed drafts pass unchanged.
        draft.end = eventSideEndOfDraft(fields.start, fields.end, fields.isAllDay);
        draft.isAllDay = fields.isAllDay;
        if (fields.rule)
            draft.recurrenceRule = fields.rule->toString();
        // An invalid time means none was given, so the draft's own default is kept.
        if (settings.timedStart.isValid())
            draft.timedStart = settings.timedStart;
        if (settings.timedEnd.isValid())
            draft.timedEnd = settings.timedEnd;
        draft.titleHint = settings.suggestedTitle;
        if (settings.linkedMail)
            draft.linkedMail = QVariant::fromValue(*settings.linkedMail);
        if (settings.linkedMessage) {
            draft.linkedMessage = QVariant::fromValue(*settings.linkedMessage);
            draft.linkedMessageIsChannel = postedInChannel(*settings.linkedMessage);
        }
        draft.isCreate = true;
        // Each change is converted once and told to both listeners, either of which may be absent.
        // The end therefore reaches the task side in its own convention, as the last day.
        auto onChanged = [told = settings.onDraftChanged, title = settings.onTitleChanged](const EventEntity &event) {
            const task::EventDraftFields changed = draftFieldsOf(event);
            if (told)
                told(changed);
            if (title)
                title(changed.title);
        };
        auto onTimes = settings.onDatesChanged;
        // After a save, the saved listener runs before the popup is closed. The close function
        // gets the opposite of wasSaved: false after a save, true otherwise.
        auto close = [close = settings.close, saved = settings.onSaved](bool wasSaved) {
            if (wasSaved && saved)
                saved();
            if (close)
                close(!wasSaved);
        };
        event_popup::EmbeddedEventPopup popup = event_popup::makeEmbeddedEventPopup(
            *c, draft, settings.tabType, settings.sourceType, std::move(onChanged), std::move(onTimes),
            std::move(close));
        if (!popup.widget)
            return nullptr;
        // Owned by the widget, not leaked: deleting the popup deletes this too. It must be a
        // direct child, because storeOnClose does not search deeper.
        new EmbeddedSave(std::move(popup.save), popup.widget);
        return popup.widget;
    };
    side.storeOnClose = [](QWidget *popup) {
        if (!popup)
            return;
        // A widget without the stored save is passed over, and a second close finds the save
        // already used.
        if (auto *save = popup->findChild<EmbeddedSave *>(QStringLiteral("embeddedEventSave"),
                                                          Qt::FindDirectChildrenOnly))
            save->run();
    };
    return side;
}

task::EventEditorSide eventEditorSide(state::ProviderContainer &container)
{
    state::ProviderContainer *c = &container;
    task::EventEditorSide side;
    side.hasCalendarAccount = [c] {
        if (c->isDisposed())
            return false;
        const std::shared_ptr<LocalPrefController> prefs = c->notifier(localPrefControllerProvider);
        // No controller, no loaded record, no account list and an empty list all count as having
        // no calendar account.
        const LocalPrefEntity *record = prefs ? prefs->state().valueOrNull() : nullptr;
        return record && record->calendarOAuths && !record->calendarOAuths->isEmpty();
    };
    side.makeEditor = [c](const task::EventEditorFields &fields, const task::EventEditorSettings &settings) -> QWidget * {
        if (c->isDisposed())
            return nullptr;
        event_editor::EventEditorInputs inputs;
        inputs.title = fields.title;
        inputs.description = fields.description;
        inputs.start = fields.start;
        // The editor takes the exclusive end as the popup does, so a one-day draft on 10 May ends
        // on 11 May.
        inputs.end = eventSideEndOfDraft(fields.start, fields.end, fields.isAllDay);
        inputs.isAllDay = fields.isAllDay;
        inputs.date = fields.start.date();
        // A key that no longer matches a calendar leaves the choice empty instead of failing.
        if (fields.calendarKey)
            inputs.calendar = calendarWithKey(*c, *fields.calendarKey);
        inputs.defaultTitle = settings.suggestedTitle;
        if (settings.linkedMail)
            inputs.linkedMail = QVariant::fromValue(*settings.linkedMail);
        if (settings.linkedMessage) {
            inputs.linkedMessage = QVariant::fromValue(*settings.linkedMessage);
            inputs.linkedMessageIsChannel = postedInChannel(*settings.linkedMessage);
        }
        inputs.sourceType = settings.sourceType;
        inputs.tab = settings.tabType;
        inputs.header = settings.header;
        inputs.onTitleChanged = settings.onTitleChanged;
        inputs.onDescriptionChanged = settings.onDescriptionChanged;
        inputs.onStartChanged = settings.onStartChanged;
        inputs.onEndChanged = settings.onEndChanged;
        inputs.onAllDayChanged = settings.onAllDayChanged;
        // The task side knows calendars by key, so the chosen entity is reduced to the key that
        // calendarWithKey() can look up again.
        if (settings.onCalendarChanged)
            inputs.onCalendarChanged = [told = settings.onCalendarChanged](const CalendarEntity &calendar) {
                told(calendarKey(calendar));
            };
        return event_editor::makeEmbeddedEventEditor(*c, std::move(inputs));
    };
    return side;
}

} // namespace

// A day's start is its first moment here: 01:00 on a day whose clock skips midnight, where
// a midnight value would be no time at all.
QDateTime taskSideEndOfRange(const QDateTime &start, const QDateTime &end, bool isAllDay)
{
    // Only an all-day end that falls on a later day's start is exclusive and steps back. From 10
    // May, an end at the start of 12 May gives 11 May; 12 May at 15:00 and 10 May itself come back
    // unchanged. Both midnight and the day's first moment are accepted as its start.
    if (!isAllDay || end.date() <= start.date() || (end.time() != QTime(0, 0) && end != end.date().startOfDay()))
        return end;
    return end.date().addDays(-1).startOfDay();
}

QDateTime eventSideEndOfDraft(const QDateTime &start, const QDateTime &end, bool isAllDay)
{
    if (!isAllDay)
        return end;
    // An invalid end, or one before the start, counts as a one-day range: start 10 May with end 9
    // May gives 11 May. The result is thus always after the start day when the start is valid.
    const QDate last = end.isValid() && end.date() >= start.date() ? end.date() : start.date();
    return last.addDays(1).startOfDay();
}

void handEditingToCalendarAndTasks(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    // The functions are written into the objects the container already holds, so whoever reads
    // those providers finds them there. A second call replaces them with equivalent ones.
    fillCalendarHooks(container, *container.read(calendar_view::calendarEditingHooksProvider));
    const std::shared_ptr<task::TaskPopupSides> sides = container.read(task::taskPopupSidesProvider);
    sides->eventPopup = eventPopupSide(container);
    sides->eventEditor = eventEditorSide(container);
    // A weak pointer keeps this callback from prolonging the controller's life; once the
    // controller has gone, the choice is simply not remembered.
    const std::weak_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    sides->rememberTaskCreated = [prefs] {
        // Started without waiting, so creating a task is not held up by the preference update.
        // Only the field named here is given a value in the update.
        if (const std::shared_ptr<LocalPrefController> controller = prefs.lock())
            startTask(controller->update({.inboxLastCreateEventType = InboxLastCreateEventType::task}),
                      "remembering the last created item type");
    };
}

} // namespace quorin::shell
