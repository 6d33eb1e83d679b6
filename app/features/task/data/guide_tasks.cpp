/*
 * Builds the fixed onboarding tasks from small text tables. One builder turns each title and
 * description into an all-day task on the local day of a given moment, and the public lists differ
 * in moment, owner and texts. The row form joins the first week's list with the second's and
 * encodes both for the backend. Nothing is stored here, and each call creates new ids, so two
 * calls never describe the same tasks.
 */
#include "app/features/task/data/guide_tasks.h"

#include <QJsonArray>
#include <QUuid>

namespace quorin {

namespace {

struct GuideText {
    // Both members point at UTF-8 string literals, which live as long as the program.
    const char *title;
    const char *description;
};

QList<TaskEntity> guideTasks(const QDateTime &moment, const QString &userId, std::initializer_list<GuideText> texts)
{
    // Converted before the date is taken: 23:30 UTC in a zone two hours ahead belongs to the next
    // day.
    const QDateTime local = moment.toLocalTime();
    const QDateTime dayStart = local.date().startOfDay(Qt::LocalTime);
    // Taken from the calendar date instead of adding 24 hours, since a local day can last 23 or 25
    // hours.
    const QDateTime nextDay = local.date().addDays(1).startOfDay(Qt::LocalTime);
    QList<TaskEntity> tasks;
    // Each task is dated a minute before the previous one, so creation times are distinct and the
    // first is the newest: five tasks go back 2, 3, 4, 5 and 6 minutes.
    int minutesBack = 2;
    for (const GuideText &text : texts) {
        TaskEntity task;
        task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Without a user the owner stays unset, which differs from an empty owner id.
        if (!userId.isEmpty())
            task.ownerId = userId;
        task.title = QString::fromUtf8(text.title);
        task.description = QString::fromUtf8(text.description);
        task.createdAt = local.addSecs(-60 * minutesBack);
        task.updatedAt = task.createdAt;
        task.startAt = dayStart;
        task.endAt = nextDay;
        // Needed even though the task does not repeat: the backend's date queries filter on
        // recurrence_end_at and pass over rows where it is null.
        task.recurrenceEndAt = nextDay;
        task.isAllDay = true;
        task.backgroundColor = QColor(0xF4, 0x43, 0x36);
        task.status = TaskStatus::none;
        // Empty lists, not null pointers.
        task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
        task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
        task.locallyChanged = true;
        tasks.append(task);
        ++minutesBack;
    }
    return tasks;
}

} // namespace

QList<TaskEntity> firstWeekGuideTasks(const QDateTime &now, const QString &userId)
{
    return guideTasks(now, userId,
                      {
                          {"1. Connect Services 🔗", "Link email, Slack, and more to bring everything into Inbox."},
                          {"2. Revisit Tabs 🗂️", "If you skipped earlier, check each tab now."},
                          {"3. Schedule AI 🤖", "Drag an AI suggestion onto your calendar."},
                          {"4. Reply in Quick View 👁️", "Reply and manage checklists right inside Quick View."},
                          {"5. Create from Message ✉️➡️✅", "Use Create Task in email/chat to make a task instantly."},
                      });
}

QList<TaskEntity> secondWeekGuideTasks(const QDateTime &later, const QString &userId)
{
    return guideTasks(later, userId,
                      {
                          {"1. Check Time Saved ⏳", "Open Time Saved to see how much time you saved."},
                          {"2. Share Image 🖼️", "Generate and share the image on social."},
                      });
}

QList<TaskEntity> sampleGuideTasks(const QDateTime &now)
{
    return guideTasks(
        now, QString(),
        {
            {"1. Start the Tour 🚀", "Click the \"See how it works\" button to take a quick tour of Quorin."},
            {"2. Explore the Tabs 🗂️",
             "Check out the Home, Calendar, Inbox, and Settings tabs to get familiar with the layout."},
            {"3. Create a Task from the Inbox ✉️➡️✅", "Easily create a task by dragging and dropping directly from the Inbox."},
            {"4. Open Quick View 👁️", "Open your new task in Quick View to review details and reply."},
            {"5. Sign In 🔑", "Sign in to start using Quorin and unlock all features."},
        });
}

QJsonArray guideTaskRows(const QDateTime &now, const QString &userId)
{
    QJsonArray rows;
    for (const TaskEntity &task : firstWeekGuideTasks(now, userId))
        rows.append(taskToJson(task, false));
    // The shifted moment moves the day too: for `now` on the 3rd these tasks lie on the 10th.
    for (const TaskEntity &task : secondWeekGuideTasks(now.addDays(7), userId))
        rows.append(taskToJson(task, false));
    return rows;
}

} // namespace quorin
