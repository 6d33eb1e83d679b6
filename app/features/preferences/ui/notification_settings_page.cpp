#include "app/features/preferences/ui/notification_settings_page.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/features/preferences/application/setting_captions.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <tuple>

namespace quorin::preferences {

namespace {

constexpr char32_t kPreferencesGlyph = 59563;
constexpr char32_t kDialogCloseGlyph = 59416;

QString mapValue(const QJsonObject &prefs, const QString &field, const QString &key, const QString &fallback)
{
    const QJsonValue value = prefs.value(field).toObject().value(key);
    return value.isString() ? value.toString() : fallback;
}

QCoro::Task<> storeThenSync(std::shared_ptr<PreferenceHooks> hooks, QJsonObject fields)
{
    if (hooks->updateLocalPrefs) {
        auto storing = hooks->updateLocalPrefs(fields, {});
        co_await storing;
    }
    // The device row follows every change at once, not only at the next registration.
    if (hooks->registerDevice)
        hooks->registerDevice();
}

QCoro::Task<> storeTaskSwitch(std::shared_ptr<PreferenceHooks> hooks, bool on)
{
    if (hooks->updateLocalPrefs) {
        auto storing = hooks->updateLocalPrefs(QJsonObject{{QStringLiteral("show_task_notification"), on}}, {});
        co_await storing;
    }
    if (hooks->syncTaskNotification) {
        auto syncing = hooks->syncTaskNotification(on);
        co_await syncing;
    }
}

QWidget *accountLine(const QString &title, const QString &summary, std::function<void()> openDetails)
{
    auto *row = new QWidget;
    row->setObjectName(title);
    auto *line = new QHBoxLayout(row);
    ui::styleMargins(row, line, QMarginsF(12, 4, 8, 4));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::ipx(4));
    texts->addWidget(new ui::TextLabel(title, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)));
    auto *summaryLabel = new ui::TextLabel(QStringLiteral("Notifications: ") + summary, [] { return ui::bodySmallTextStyle(); },
                                           ui::ThemeColor(&ui::secondaryTextColor));
    summaryLabel->setObjectName(QStringLiteral("summary"));
    texts->addWidget(summaryLabel);
    line->addLayout(texts, 1);
    ui::QuorinButtonStyle style;
    style.width = 28;
    style.height = 28;
    style.borderRadius = 6;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    button->setObjectName(QStringLiteral("notificationPreferences"));
    button->setChild(new ui::IconView(kPreferencesGlyph, 16, ui::ThemeColor(&ui::themeOutlineColor)));
    ui::QuorinButtonTooltip tip;
    tip.items = {ui::QuorinButtonTooltipItem({}, QStringLiteral("Notification perferences"))};
    tip.location = ui::QuorinButtonTooltipLocation::left;
    button->setOptions(tip);
    button->onTap = std::move(openDetails);
    line->addWidget(button);
    return row;
}

void showDetailsDialog(std::function<QWidget *()> builder)
{
    ui::AppDialogOptions options;
    options.size = QSizeF(460, 420);
    ui::showAppDialog(builder, options);
}

} // namespace

NotificationSettingsPage::NotificationSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Notifications"), singlePane, parent)
{
    start();
}

void NotificationSettingsPage::build(QVBoxLayout *column)
{
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    column->addWidget(settingsInfoBox(QStringLiteral("Notification preferences are applied separately for each device.")));

    column->addWidget(settingsHeading(QStringLiteral("Tasks")));
    const bool tasksOn = prefs.value(QStringLiteral("show_task_notification")).toBool(true);
    column->addWidget(settingsRow(QStringLiteral("Task reminders"), new ToggleSwitch(tasksOn, [shared](bool on) {
                                      startTask(trackEvent(on ? QStringLiteral("notification_task_on") : QStringLiteral("notification_task_off")),
                                                "logging the task notification switch");
                                      startTask(storeTaskSwitch(shared, on), "storing the task notification switch");
                                  })));

    const QList<SettingsAccount> calendars = accountsIn(prefs, QStringLiteral("calendar_o_auths"));
    if (!calendars.isEmpty()) {
        column->addWidget(settingsHeading(QStringLiteral("Calendars")));
        const QJsonObject shown = prefs.value(QStringLiteral("show_calendar_notifications")).toObject();
        for (const auto &[type, mark, name] : {std::tuple{QStringLiteral("google"), ui::BrandMark::googleCalendar, QStringLiteral("Google Calendar")},
                                               std::tuple{QStringLiteral("microsoft"), ui::BrandMark::outlook, QStringLiteral("Outlook Calendar")}}) {
            column->addWidget(providerBox(mark, name));
            for (const SettingsAccount &account : calendars) {
                if (account.type != type)
                    continue;
                const QString email = account.email;
                column->addWidget(settingsRow(email, new ToggleSwitch(shown.value(email).toBool(true), [shared, shown, email](bool on) {
                                                  startTask(trackEvent(on ? QStringLiteral("notification_calendar_on")
                                                                          : QStringLiteral("notification_calendar_off")),
                                                            "logging a calendar notification switch");
                                                  // Only this account's entry changes; absent ones stay absent.
                                                  QJsonObject next = shown;
                                                  next.insert(email, on);
                                                  startTask(storeThenSync(shared, QJsonObject{{QStringLiteral("show_calendar_notifications"), next}}),
                                                            "storing a calendar notification switch");
                                              })));
            }
        }
    }

    const QList<SettingsAccount> mails = accountsIn(prefs, QStringLiteral("mail_o_auths"));
    if (!mails.isEmpty()) {
        column->addWidget(settingsHeading(QStringLiteral("Mails")));
        for (const auto &[type, mark, name] : {std::tuple{QStringLiteral("google"), ui::BrandMark::gmail, QStringLiteral("Gmail")},
                                               std::tuple{QStringLiteral("microsoft"), ui::BrandMark::outlook, QStringLiteral("Outlook")}}) {
            column->addWidget(providerBox(mark, name));
            for (const SettingsAccount &account : mails) {
                if (account.type != type)
                    continue;
                const QString filter = mapValue(prefs, QStringLiteral("mail_notification_filter_types"), account.email, QStringLiteral("all"));
                column->addWidget(accountLine(account.email, mailNotificationSummary(filter, {}), [shared, account] {
                    showDetailsDialog([shared, account] { return new MailNotificationAccountPage(shared, account); });
                }));
            }
        }
    }

    QList<SettingsAccount> chats;
    for (const SettingsAccount &account : accountsIn(prefs, QStringLiteral("messenger_o_auths"))) {
        if (account.type == u"slack")
            chats.append(account);
    }
    if (!accountsIn(prefs, QStringLiteral("messenger_o_auths")).isEmpty()) {
        column->addWidget(settingsHeading(QStringLiteral("Chats")));
        column->addWidget(providerBox(ui::BrandMark::slack, QStringLiteral("Slack")));
        for (const SettingsAccount &account : chats) {
            if (account.teamName.isEmpty())
                continue;
            const QString key = account.teamId + account.email;
            const QString dm = mapValue(prefs, QStringLiteral("message_dm_notification_filter_types"), key, QStringLiteral("all"));
            const QString channel = mapValue(prefs, QStringLiteral("message_channel_notification_filter_types"), key, QStringLiteral("mentions"));
            column->addWidget(accountLine(account.teamName, chatNotificationSummary(dm, channel), [shared, account] {
                showDetailsDialog([shared, account] { return new ChatNotificationTeamPage(shared, account); });
            }));
        }
    }
}

ChatNotificationTeamPage::ChatNotificationTeamPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent)
    : SettingsPage(std::move(hooks), account.teamName, InDialog{kDialogCloseGlyph}, parent), m_account(std::move(account))
{
    start();
}

void ChatNotificationTeamPage::build(QVBoxLayout *column)
{
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    const QString key = m_account.teamId + m_account.email;
    column->addWidget(settingsHeading(QStringLiteral("Notifications")));
    column->addWidget(settingsNote(QStringLiteral("Only receive notifications based on your preferences.")));
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    const SettingsAccount account = m_account;
    for (const auto &[caption, field, event, fallback] :
         {std::tuple{QStringLiteral("Direct messages"), QStringLiteral("message_dm_notification_filter_types"),
                     QStringLiteral("notification_slack_dm"), QStringLiteral("all")},
          std::tuple{QStringLiteral("Channels"), QStringLiteral("message_channel_notification_filter_types"),
                     QStringLiteral("notification_slack_channel"), QStringLiteral("mentions")}}) {
        const QString current = mapValue(prefs, field, key, fallback);
        DropdownSettings dropdown;
        dropdown.caption = levelFilterCaption(current);
        dropdown.values = {QStringLiteral("none"), QStringLiteral("mentions"), QStringLiteral("all")};
        dropdown.current = current;
        dropdown.captionOf = [](const QVariant &value) { return levelFilterCaption(value.toString()); };
        const QString fieldKey = field;
        const QString eventName = event;
        dropdown.onChosen = [shared, account, key, fieldKey, eventName](const QVariant &value) {
            const std::optional<QJsonObject> now = shared->localPrefs ? shared->localPrefs() : std::nullopt;
            if (!now)
                return;
            const int number = accountPosition(accountsIn(*now, QStringLiteral("messenger_o_auths")),
                                             [&](const SettingsAccount &other) { return other.teamId == account.teamId; });
            startTask(trackEvent(eventName, {{QStringLiteral("account"), QString::number(number)},
                                             {QStringLiteral("option"), levelFilterCaption(value.toString())}}),
                      "logging a chat notification level");
            startTask(storeThenSync(shared, withMapEntry(*now, fieldKey, key, value.toString())), "storing a chat notification level");
        };
        column->addWidget(settingsRow(caption, settingsDropdown(dropdown)));
    }
}

MailNotificationAccountPage::MailNotificationAccountPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent)
    : SettingsPage(std::move(hooks), account.email, InDialog{kDialogCloseGlyph}, parent), m_account(std::move(account))
{
    start();
}

void MailNotificationAccountPage::build(QVBoxLayout *column)
{
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    column->addWidget(settingsHeading(QStringLiteral("Notifications")));
    column->addWidget(settingsNote(QStringLiteral("Only receive notifications based on your preferences.")));
    const QString current = mapValue(prefs, QStringLiteral("mail_notification_filter_types"), m_account.email, QStringLiteral("all"));
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    const SettingsAccount account = m_account;
    DropdownSettings dropdown;
    dropdown.caption = mailFilterCaption(current);
    // Without labels to choose from, "With specific labels" is not offered.
    dropdown.values = {QStringLiteral("none"), QStringLiteral("all")};
    dropdown.current = current;
    dropdown.captionOf = [](const QVariant &value) { return mailFilterCaption(value.toString()); };
    dropdown.onChosen = [shared, account](const QVariant &value) {
        const std::optional<QJsonObject> now = shared->localPrefs ? shared->localPrefs() : std::nullopt;
        if (!now)
            return;
        const int number = accountPosition(accountsIn(*now, QStringLiteral("mail_o_auths")),
                                         [&](const SettingsAccount &other) { return other.email == account.email; });
        startTask(trackEvent(QStringLiteral("notification_gmail"), {{QStringLiteral("account"), QString::number(number)},
                                                                     {QStringLiteral("option"), mailFilterCaption(value.toString())}}),
                  "logging a mail notification filter");
        startTask(storeThenSync(shared, withMapEntry(*now, QStringLiteral("mail_notification_filter_types"), account.email, value.toString())),
                  "storing a mail notification filter");
    };
    column->addWidget(settingsRow(QStringLiteral("Mails"), settingsDropdown(dropdown)));
}

} // namespace quorin::preferences
