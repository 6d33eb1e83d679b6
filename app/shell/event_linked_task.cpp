/*
 * Turns the values of an event dialog into a task linked to that event and saves it through the
 * task actions. It runs in one pass: the owner comes from the auth state, the dialog's values are
 * copied or wrapped into the shared lists a task holds, and the options then tell createTask how
 * the task came about. The coroutine takes its values and the event by value, so the caller need
 * not keep them, but the container must stay alive.
 */
#include "app/shell/event_linked_task.h"

#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/data/task_entity.h"

#include <QColor>
#include <QUuid>

namespace quorin {

namespace {

const QColor kDefaultTaskColor(QStringLiteral("#F44336"));

// "#4285F4" is kept as it is; no colour, or a text QColor cannot read, gives the default.
QColor taskColorOf(const std::optional<QString> &hex)
{
    const QColor color = hex ? QColor(*hex) : QColor();
    return color.isValid() ? color : kDefaultTaskColor;
}

} // namespace

QCoro::Task<> createEventLinkedTask(state::ProviderContainer *container, EventLinkedTask values, EventEntity event)
{
    if (container->isDisposed())
        co_return;
    // A QVariant holding nothing does not convert, so an unlinked task has both flags false and
    // gets empty lists below, not null ones.
    const bool fromMail = values.linkedMail.canConvert<LinkedMailEntity>();
    const bool fromMessage = values.linkedMessage.canConvert<LinkedMessageEntity>();
    TaskEntity task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (const std::shared_ptr<AuthController> auth = container->notifier(authControllerProvider); auth && auth->mounted())
        task.ownerId = auth->state().id;
    task.title = values.title;
    task.description = values.description;
    task.startAt = values.start;
    task.endAt = values.end;
    task.isAllDay = values.isAllDay;
    task.rrule = values.rule;
    // The two fields go together: with an end the excluded dates become an empty list, without one
    // they are left unset.
    if (values.recurrenceEnd) {
        task.recurrenceEndAt = *values.recurrenceEnd;
        task.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    }
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(
        fromMail ? QList<LinkedMailEntity>{values.linkedMail.value<LinkedMailEntity>()} : QList<LinkedMailEntity>());
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(
        fromMessage ? QList<LinkedMessageEntity>{values.linkedMessage.value<LinkedMessageEntity>()}
                    : QList<LinkedMessageEntity>());
    QList<TaskReminder> reminders;
    for (const auto &[method, minutes] : values.reminders)
        reminders << TaskReminder{method, minutes};
    task.reminders = std::make_shared<const QList<TaskReminder>>(std::move(reminders));
    task.backgroundColor = taskColorOf(values.colorHex);
    task.createdAt = QDateTime::currentDateTime();
    task.status = TaskStatus::none;
    task.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{eventToJson(event)});
    task.locallyChanged = true;

    CreateTaskOptions options;
    // A full copy of the finished task, so it must be taken after the last field is set and before
    // `task` is moved into createTask.
    options.previousTask = task;
    options.slotStart = values.slotStart;
    options.slotEnd = values.slotEnd;
    options.fromGmail = fromMail;
    options.fromSlack = fromMessage;
    options.isRepeat = bool(values.rule);
    options.showSnack = true;
    // A source given by the dialog wins. Otherwise a linked mail gives mail, even with a message
    // beside it, and everything else gives message.
    const CalendarTaskEditSourceType source = values.source.value_or(
        fromMail ? CalendarTaskEditSourceType::mail : CalendarTaskEditSourceType::message);
    auto creating = TaskActions(*container).createTask(source, values.tab, std::move(task), std::move(options));
    co_await creating;
}

} // namespace quorin
