#include "app/features/preferences/ui/integration_settings_page.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/features/preferences/application/mail_connect_records.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/application/setting_captions.h"
#include "app/features/preferences/ui/inbox_filter_pages.h"
#include "app/features/preferences/ui/option_rows.h"
#include "app/ui/app_icons.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QVBoxLayout>

#include <tuple>

namespace quorin::preferences {

namespace {

constexpr char32_t kReconnectGlyph = 59613;
constexpr char32_t kDisconnectGlyph = 59594;
constexpr char32_t kInboxFilterGlyph = 59563;

// What the inbox takes from a mail account ("Inbox Filter: With labels [Work,Travel]") or a
// chat workspace ("Inbox Filter: Direct messages, Mentions from channels").
QString inboxFilterSummary(const PreferenceHooks &hooks, const QString &kind, const SettingsAccount &account)
{
    const QJsonObject user = hooks.user ? hooks.user() : QJsonObject();
    if (kind == u"chat") {
        const QString key = account.teamId + account.email;
        const QString summary = chatNotificationSummary(chatDmInboxFilterOf(user, key), chatChannelInboxFilterOf(user, key));
        return summary.isEmpty() ? QString() : QStringLiteral("Inbox Filter: ") + summary;
    }
    const QStringList chosen = mailInboxFilterLabelIdsOf(user, account.email);
    QStringList names;
    for (const SettingsLabel &label :
         offeredFilterLabels(hooks.mailLabels ? hooks.mailLabels(account.email) : QList<SettingsLabel>{})) {
        if (chosen.contains(label.id))
            names << label.name;
    }
    return QStringLiteral("Inbox Filter: ") + mailNotificationSummary(mailInboxFilterOf(user, account.email), names);
}

// The caption of an account row with the summary below it, each one line.
QWidget *accountCaption(const QString &title, const QString &summary)
{
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(texts, column, 2);
    auto *name = new ui::TextLabel(title, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
    name->setMaxLines(1);
    column->addWidget(name);
    if (!summary.isEmpty()) {
        auto *line = new ui::TextLabel(summary, [] { return ui::bodySmallTextStyle(); }, ui::ThemeColor(&ui::secondaryTextColor));
        line->setObjectName(QStringLiteral("inboxFilterSummary"));
        line->setMaxLines(1);
        column->addWidget(line);
    }
    return texts;
}

QWidget *accountLine(QWidget *caption, QWidget *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(caption, 1);
    line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    ui::onStyleChanged(row, [row] { row->setMinimumHeight(ui::ipx(44)); });
    return row;
}

QString providerName(const QString &kind, const QString &provider)
{
    if (provider == u"slack")
        return QStringLiteral("Slack");
    if (kind == u"calendar")
        return provider == u"google" ? QStringLiteral("Google Calendar") : QStringLiteral("Outlook Calendar");
    return provider == u"google" ? QStringLiteral("Gmail") : QStringLiteral("Outlook");
}

QString serviceName(const QString &kind, const QString &provider)
{
    if (provider == u"slack")
        return QStringLiteral("slack");
    if (kind == u"calendar")
        return provider == u"google" ? QStringLiteral("google_calendar") : QStringLiteral("outlook_calendar");
    return provider == u"google" ? QStringLiteral("gmail") : QStringLiteral("outlook_mail");
}

ui::QuorinButton *iconButton(char32_t glyph, const QString &name, std::optional<QString> tooltip, bool accent)
{
    ui::QuorinButtonStyle style;
    style.width = 28;
    style.height = 28;
    style.borderRadius = 6;
    style.cursor = Qt::PointingHandCursor;
    if (accent)
        style.backgroundColor = ui::ThemeColor(&ui::schemeAccentColor);
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    button->setObjectName(name);
    button->setChild(new ui::IconView(glyph, 16, accent ? ui::ThemeColor(&ui::onErrorColor) : ui::ThemeColor(&ui::themeOutlineColor)));
    if (tooltip) {
        ui::QuorinButtonTooltip tip;
        tip.items = {ui::QuorinButtonTooltipItem({}, *tooltip)};
        tip.location = ui::QuorinButtonTooltipLocation::top;
        button->setOptions(tip);
    }
    return button;
}

// A new mail account gets a colour of its own, and its provider's signatures join the
// user's; the record is written once with both.
QCoro::Task<> recordConnectedMailAccount(std::shared_ptr<PreferenceHooks> hooks)
{
    const std::optional<QJsonObject> prefs = hooks->localPrefs ? hooks->localPrefs() : std::nullopt;
    const QList<SettingsAccount> accounts = accountsIn(prefs.value_or(QJsonObject()), QStringLiteral("mail_o_auths"));
    if (accounts.isEmpty() || !hooks->isRealUser || !hooks->isRealUser() || !hooks->user || !hooks->updateUser)
        co_return;
    QStringList palette;
    for (const NamedColor &color : taskColorChoices())
        palette << color.text;
    QStringList fetched;
    if (hooks->fetchMailSignatures) {
        auto fetching = hooks->fetchMailSignatures();
        fetched = co_await fetching;
    }
    // Read after the fetch: the record may have changed meanwhile.
    const QJsonObject user = hooks->user();
    hooks->updateUser(QJsonObject{
        {QStringLiteral("mail_colors"),
         withAccountColor(user.value(QStringLiteral("mail_colors")).toObject(), accounts.last().email, palette)},
        {QStringLiteral("mail_signatures"),
         withImportedSignatures(user.value(QStringLiteral("mail_signatures")).toArray(), fetched)}});
}

QCoro::Task<bool> runConnect(std::shared_ptr<PreferenceHooks> hooks, QString kind, QString provider)
{
    const PreferenceHooks::AccountActions actions = hooks->accountActions.value(kind);
    if (!actions.connect)
        co_return false;
    auto connecting = actions.connect(provider);
    const bool connected = co_await connecting;
    if (connected && kind == u"mail") {
        auto recording = recordConnectedMailAccount(hooks);
        co_await recording;
    }
    if (connected && kind != u"calendar" && hooks->reloadInbox) {
        auto reloading = hooks->reloadInbox();
        co_await reloading;
    }
    if (connected)
        startTask(trackEvent(QStringLiteral("integrate_service"), {{QStringLiteral("service"), serviceName(kind, provider)}}),
                  "logging a connection");
    co_return connected;
}

QCoro::Task<> runDisconnect(std::shared_ptr<PreferenceHooks> hooks, QString kind, SettingsAccount account)
{
    const PreferenceHooks::AccountActions actions = hooks->accountActions.value(kind);
    if (!actions.disconnect)
        co_return;
    auto disconnecting = actions.disconnect(account);
    const std::optional<QString> failure = co_await disconnecting;
    if (failure) {
        showFailureSnack(*failure);
        co_return;
    }
    if (kind != u"calendar" && hooks->reloadInbox) {
        auto reloading = hooks->reloadInbox();
        co_await reloading;
    }
    startTask(trackEvent(QStringLiteral("disconnect_service"), {{QStringLiteral("service"), serviceName(kind, account.type)}}),
              "logging a disconnection");
}

} // namespace

IntegrationSettingsPage::IntegrationSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Integrations"), singlePane, parent)
{
    start(true);
}

void IntegrationSettingsPage::connectProvider(const QString &kind, const QString &provider)
{
    const QString flow = kind + u':' + provider;
    // A calendar flow runs once at a time; mail and chat taps each start one.
    if (kind == u"calendar" && m_connecting.contains(flow))
        return;
    m_connecting.insert(flow);
    scheduleRebuild();
    QPointer<IntegrationSettingsPage> self(this);
    startTask(this, runConnect(sharedHooks(), kind, provider), "connecting an account",
              std::function<void(bool)>([self, flow](bool) {
                  if (!self)
                      return;
                  self->m_connecting.remove(flow);
                  self->scheduleRebuild();
              }));
}

void IntegrationSettingsPage::build(QVBoxLayout *column)
{
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    QPointer<IntegrationSettingsPage> self(this);
    for (const auto &[kind, heading, list, providers] :
         {std::tuple{QStringLiteral("calendar"), QStringLiteral("Calendars"), QStringLiteral("calendar_o_auths"),
                     QStringList{QStringLiteral("google"), QStringLiteral("microsoft")}},
          std::tuple{QStringLiteral("mail"), QStringLiteral("Mails"), QStringLiteral("mail_o_auths"),
                     QStringList{QStringLiteral("google"), QStringLiteral("microsoft")}},
          std::tuple{QStringLiteral("chat"), QStringLiteral("Chats"), QStringLiteral("messenger_o_auths"),
                     QStringList{QStringLiteral("slack")}}}) {
        column->addWidget(settingsHeading(heading));
        const QList<SettingsAccount> accounts = accountsIn(prefs, list);
        for (const QString &provider : providers) {
            const QString name = providerName(kind, provider);
            QWidget *control = nullptr;
            if (m_connecting.contains(kind + u':' + provider)) {
                control = new ui::LoadingSpinner(16);
            } else {
                ui::QuorinButtonStyle style;
                style.width = 66;
                style.height = 28;
                style.borderRadius = 6;
                style.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
                style.cursor = Qt::PointingHandCursor;
                auto *connect = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
                connect->setObjectName(QStringLiteral("connect"));
                connect->setChild(new ui::TextLabel(QStringLiteral("Connect"), [] { return ui::labelLargeTextStyle(); },
                                                    ui::ThemeColor(&ui::themeOnPrimaryColor)));
                const QString kindName = kind;
                connect->onTap = [self, kindName, provider] {
                    if (self)
                        self->connectProvider(kindName, provider);
                };
                control = connect;
            }
            QWidget *row = settingsRow(name, control);
            row->setObjectName(kind + u':' + provider);
            column->addWidget(row);
            for (const SettingsAccount &account : accounts) {
                if (account.type != provider || (kind == u"chat" && account.teamName.isEmpty()))
                    continue;
                auto *buttons = new QWidget;
                auto *line = new QHBoxLayout(buttons);
                line->setContentsMargins(0, 0, 0, 0);
                ui::styleSpacing(buttons, line, 8);
                const QString kindName = kind;
                if (account.needReAuth) {
                    auto *reconnect = iconButton(kReconnectGlyph, QStringLiteral("reconnect"), std::nullopt, true);
                    reconnect->onTap = [self, kindName, provider] {
                        if (self)
                            self->connectProvider(kindName, provider);
                    };
                    line->addWidget(reconnect);
                } else if (kind != u"calendar") {
                    auto *filter = iconButton(kInboxFilterGlyph, QStringLiteral("inboxFilter"), QStringLiteral("Inbox filter"), false);
                    filter->onTap = [shared, kindName, account] { showInboxFilterDialog(shared, kindName, account); };
                    line->addWidget(filter);
                }
                auto *disconnect = iconButton(kDisconnectGlyph, QStringLiteral("disconnect"), QStringLiteral("Disconnect"), false);
                disconnect->onTap = [shared, kindName, account] {
                    startTask(runDisconnect(shared, kindName, account), "disconnecting an account");
                };
                line->addWidget(disconnect);
                const QString caption = kind == u"chat" ? account.teamName + QStringLiteral(" (") + account.email + u')' : account.email;
                QWidget *accountRow = kind == u"calendar" ? settingsRow(caption, buttons)
                                                          : accountLine(accountCaption(caption, inboxFilterSummary(hooks(), kind, account)), buttons);
                accountRow->setObjectName(QStringLiteral("account:") + (kind == u"chat" ? account.teamId + account.email : account.email));
                column->addWidget(accountRow);
            }
        }
    }
}

} // namespace quorin::preferences
