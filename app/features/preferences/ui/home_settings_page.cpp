#include "app/features/preferences/ui/home_settings_page.h"

#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/application/setting_captions.h"
#include "app/features/preferences/ui/option_rows.h"

#include <QVBoxLayout>

namespace quorin::preferences {

namespace {

QList<QVariant> numbers(const QList<qint64> &values)
{
    QList<QVariant> list;
    for (qint64 value : values)
        list.append(QVariant(value));
    return list;
}

QList<QVariant> texts(const QStringList &values)
{
    QList<QVariant> list;
    for (const QString &value : values)
        list.append(value);
    return list;
}

QString actionCaption(const QVariant &value)
{
    const QString name = value.toString();
    if (name == u"task")
        return QStringLiteral("Task");
    if (name == u"lastCreated")
        return QStringLiteral("Last Created");
    return QStringLiteral("Calendar Event");
}

QString completedCaption(const QVariant &value)
{
    const QString name = value.toString();
    if (name == u"hide")
        return QStringLiteral("Hide");
    if (name == u"delete")
        return QStringLiteral("Delete");
    return QStringLiteral("Show");
}

UserChoiceRow durationRow(const QString &caption, const QString &key, const QString &event)
{
    return {caption, key, numbers(kDurationChoices), QVariant(qint64(60)),
            [](const QVariant &value) { return durationCaption(value.toLongLong()); }, event, QStringLiteral("duration")};
}

UserChoiceRow weekdayRow(const QString &caption, const QString &key, const QList<qint64> &values, qint64 fallback,
                         const QString &event)
{
    return {caption, key, numbers(values), QVariant(fallback), [](const QVariant &value) { return weekdayCaption(value.toLongLong()); },
            event};
}

bool hasCalendarAccount(const PreferenceHooks &hooks)
{
    const std::optional<QJsonObject> prefs = hooks.localPrefs ? hooks.localPrefs() : std::nullopt;
    return prefs && !accountsIn(*prefs, QStringLiteral("calendar_o_auths")).isEmpty();
}

} // namespace

HomeSettingsPage::HomeSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Home"), singlePane, parent)
{
    start();
}

void HomeSettingsPage::build(QVBoxLayout *column)
{
    column->addWidget(settingsHeading(QStringLiteral("Task Preference")));
    column->addWidget(taskColorRow(*this, QStringLiteral("task_color_hex")));
    column->addWidget(userChoiceRow(*this, durationRow(QStringLiteral("Default task duration"),
                                                      QStringLiteral("task_default_duration_in_minutes"),
                                                      QStringLiteral("default_task_duration"))));
    const QList<QVariant> actions = texts({QStringLiteral("calendar"), QStringLiteral("task"), QStringLiteral("lastCreated")});
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Double click action"), QStringLiteral("inbox_calendar_double_click_action_type"),
                                            actions, QStringLiteral("calendar"), actionCaption, QStringLiteral("double_click_action")}));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Drag action"), QStringLiteral("inbox_calendar_drag_action_type"), actions,
                                            QStringLiteral("calendar"), actionCaption, QStringLiteral("drag_action")}));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Default task reminder"), QStringLiteral("default_task_reminder_type"),
                                            texts(kTimedReminderChoices), QStringLiteral("none"),
                                            [](const QVariant &value) { return reminderCaption(value.toString(), false); },
                                            QStringLiteral("default_task_reminder")}));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Default all-day task reminder"),
                                            QStringLiteral("default_all_day_task_reminder_type"), texts(kAllDayReminderChoices),
                                            QStringLiteral("none"),
                                            [](const QVariant &value) { return reminderCaption(value.toString(), true); },
                                            QStringLiteral("default_all_day_task_reminder")}));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Completed tasks"), QStringLiteral("completed_task_option_type"),
                                            texts({QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("delete")}),
                                            QStringLiteral("show"), completedCaption, QStringLiteral("completed_tasks")}));
    column->addWidget(userSwitchRow(*this, QStringLiteral("Task completion sound"), QStringLiteral("task_completion_sound"), true,
                                    QStringLiteral("task_completion_sound")));
    column->addWidget(settingsHeading(QStringLiteral("Home Calendar")));
    column->addWidget(userChoiceRow(*this, weekdayRow(QStringLiteral("Week view start day"),
                                                     QStringLiteral("home_calendar_week_view_start_weekday"), {0, 7, 1}, 0,
                                                     QStringLiteral("home_week_view_start_day"))));
    if (hasCalendarAccount(hooks())) {
        column->addWidget(defaultCalendarRow(*this, QStringLiteral("home_calendar_default_calendar_id")));
        column->addWidget(userChoiceRow(*this, durationRow(QStringLiteral("Default event duration"),
                                                          QStringLiteral("home_calendar_default_duration_in_minutes"),
                                                          QStringLiteral("home_default_task_duration"))));
        column->addWidget(userSwitchRow(*this, QStringLiteral("Include Conference link by default"),
                                        QStringLiteral("include_conference_link_on_home_tab"), false));
        column->addWidget(settingsHeading(QStringLiteral("Timezone")));
        column->addWidget(secondaryTimeZoneRow(*this, QStringLiteral("home_secondary_timezone")));
    }
    column->addWidget(defaultEventRemindersSection(NoteWithLink::Underline::always));
}

CalendarSettingsPage::CalendarSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Calendar"), singlePane, parent)
{
    start();
}

void CalendarSettingsPage::build(QVBoxLayout *column)
{
    column->addWidget(settingsHeading(QStringLiteral("Calendar")));
    column->addWidget(userChoiceRow(*this, weekdayRow(QStringLiteral("Start week on"), QStringLiteral("first_day_of_week"), {7, 1}, 7,
                                                     QStringLiteral("start_week_on"))));
    column->addWidget(userChoiceRow(*this, weekdayRow(QStringLiteral("Week view start day"), QStringLiteral("week_view_start_weekday"),
                                                     {0, 7, 1}, 0, QStringLiteral("week_view_start_day"))));
    column->addWidget(defaultCalendarRow(*this, QStringLiteral("default_calendar_id")));
    column->addWidget(userChoiceRow(*this, durationRow(QStringLiteral("Default event duration"),
                                                      QStringLiteral("default_duration_in_minutes"), QString())));
    column->addWidget(userSwitchRow(*this, QStringLiteral("Include Conference link by default"),
                                    QStringLiteral("include_conference_link_on_calendar_tab"), false));
    column->addWidget(settingsHeading(QStringLiteral("Timezone")));
    column->addWidget(secondaryTimeZoneRow(*this, QStringLiteral("secondary_timezone")));
    column->addWidget(defaultEventRemindersSection(NoteWithLink::Underline::whileHovered));
}

} // namespace quorin::preferences
