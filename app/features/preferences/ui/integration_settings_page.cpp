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
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tutorial_tip.h"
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

ui::QuorinButtonStyle iconButtonStyle(bool accent)
{
    ui::QuorinButtonStyle style;
    style.width = 28;
    style.height = 28;
    style.borderRadius = 6;
    style.cursor = Qt::PointingHandCursor;
    if (accent)
        style.backgroundColor = ui::ThemeColor(&ui::schemeAccentColor);
    return style;
}

ui::QuorinButton *iconButton(char32_t glyph, const QString &name, std::optional<QString> tooltip, bool accent)
{
    auto *button = new ui::QuorinButton(iconButtonStyle(accent), ui::QuorinButtonAnimationType::scaleAndOpacity);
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
    for (const NamedColor &color : mailAccountColorChoices())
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

// The first-use tips of the page read and record what was seen in the user's done list.
class SettingsTipHost final : public ui::TutorialTipHost {
public:
    explicit SettingsTipHost(std::shared_ptr<PreferenceHooks> hooks) : m_hooks(std::move(hooks)) {}
    bool isRealUser() const override { return m_hooks->isRealUser && m_hooks->isRealUser(); }
    QStringList tutorialDoneList() const override
    {
        QStringList done;
        const QJsonObject user = m_hooks->user ? m_hooks->user() : QJsonObject();
        for (const QJsonValue &value : user.value(QStringLiteral("user_tutorial_done_list")).toArray())
            done << value.toString();
        return done;
    }
    void saveTutorialDoneList(const QStringList &doneList) override
    {
        if (m_hooks->updateUser)
            m_hooks->updateUser(QJsonObject{{QStringLiteral("user_tutorial_done_list"), QJsonArray::fromStringList(doneList)}});
    }
    void markCreateTaskFromMailDone() override {}
    void openIntegrationSettings() override {}

private:
    std::shared_ptr<PreferenceHooks> m_hooks;
};

// Whether a tip of `kind` is still to be seen: never for the signed-out placeholder, which
// has no done list to record it in.
bool tipPending(const SettingsTipHost &host, ui::FeatureTutorialType kind)
{
    const std::optional<QString> marker = ui::tutorialTipMarker(kind);
    return host.isRealUser() && marker && !host.tutorialDoneList().contains(*marker);
}

// `button`'s look and child on an anchor whose tap opens the tip of `kind` below it.
ui::PopupAnchor *tipAnchor(QWidget *child, ui::QuorinButtonStyle style, const QString &name, ui::FeatureTutorialType kind,
                           std::shared_ptr<SettingsTipHost> host, std::function<void()> onContinue)
{
    auto *anchor = new ui::PopupAnchor(child, ui::PopupMenuLocation::bottom, style, ui::ContextMenuActionType::tap);
    anchor->setObjectName(name + QStringLiteral("Tip"));
    anchor->width = 232;
    anchor->color = ui::ThemeColor(&ui::popupFillColor);
    anchor->content = [kind, host, onContinue]() -> QWidget * { return new ui::TutorialTip(kind, host, onContinue); };
    anchor->build();
    anchor->button()->setObjectName(name);
    return anchor;
}

// The addresses of the accounts of one kind ("calendar", "mail", "chat").
QStringList accountAddresses(const PreferenceHooks &hooks, const QString &kind)
{
    const std::optional<QJsonObject> prefs = hooks.localPrefs ? hooks.localPrefs() : std::nullopt;
    const QString list = kind == u"calendar" ? QStringLiteral("calendar_o_auths")
                         : kind == u"mail"   ? QStringLiteral("mail_o_auths")
                                             : QStringLiteral("messenger_o_auths");
    QStringList addresses;
    for (const SettingsAccount &account : accountsIn(prefs.value_or(QJsonObject()), list))
        addresses << account.email;
    return addresses;
}

// The address of the account a connection added (the last of its list when it connected
// one already there), none when nothing was connected.
QCoro::Task<std::optional<QString>> runConnect(std::shared_ptr<PreferenceHooks> hooks, QString kind, QString provider)
{
    const PreferenceHooks::AccountActions actions = hooks->accountActions.value(kind);
    if (!actions.connect)
        co_return std::nullopt;
    const QStringList before = accountAddresses(*hooks, kind);
    auto connecting = actions.connect(provider);
    const bool connected = co_await connecting;
    if (!connected)
        co_return std::nullopt;
    // Read before the steps below change the records (the local one loads again then).
    const QStringList after = accountAddresses(*hooks, kind);
    QString added = after.isEmpty() ? QString() : after.last();
    for (const QString &address : after) {
        if (!before.contains(address)) {
            added = address;
            break;
        }
    }
    if (kind == u"mail") {
        auto recording = recordConnectedMailAccount(hooks);
        co_await recording;
    }
    if (kind != u"calendar" && hooks->reloadInbox) {
        auto reloading = hooks->reloadInbox();
        co_await reloading;
    }
    startTask(trackEvent(QStringLiteral("integrate_service"), {{QStringLiteral("service"), serviceName(kind, provider)}}),
              "logging a connection");
    co_return added;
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
              std::function<void(std::optional<QString>)>([self, flow, kind](std::optional<QString> added) {
                  if (!self)
                      return;
                  self->m_connecting.remove(flow);
                  if (added && !added->isEmpty() && kind != u"calendar")
                      self->m_tipAccount.insert(kind, *added);
                  self->scheduleRebuild();
              }));
}

void IntegrationSettingsPage::build(QVBoxLayout *column)
{
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    const auto tips = std::make_shared<SettingsTipHost>(shared);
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
        const std::optional<ui::FeatureTutorialType> permissionTip =
            kind == u"calendar" ? std::optional(ui::FeatureTutorialType::gcalPermission)
            : kind == u"mail"   ? std::optional(ui::FeatureTutorialType::gmailPermission)
                                : std::nullopt;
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
                // A label that leaves room on both sides of the 66-pixel button at every
                // text size.
                auto *label = new ui::TextLabel(QStringLiteral("Connect"), [] { return ui::labelMediumTextStyle(); },
                                                ui::ThemeColor(&ui::themeOnPrimaryColor));
                const QString kindName = kind;
                const auto start = [self, kindName, provider] {
                    if (self)
                        self->connectProvider(kindName, provider);
                };
                if (permissionTip && tipPending(*tips, *permissionTip)) {
                    // Until it was seen once, Connect first says what the service will be asked.
                    control = tipAnchor(label, style, QStringLiteral("connect"), *permissionTip, tips, start);
                } else {
                    auto *connect = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
                    connect->setObjectName(QStringLiteral("connect"));
                    connect->setChild(label);
                    connect->onTap = start;
                    control = connect;
                }
            }
            const ui::BrandMark mark = provider == u"slack"       ? ui::BrandMark::slack
                                       : provider == u"microsoft" ? ui::BrandMark::outlook
                                       : kind == u"calendar"      ? ui::BrandMark::googleCalendar
                                                                  : ui::BrandMark::gmail;
            QWidget *row = providerBox(mark, name, control);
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
                } else if (kind != u"calendar" && account.email == m_tipAccount.value(kind) &&
                           tipPending(*tips, ui::FeatureTutorialType::inboxFilter)) {
                    // The account just connected: its filter button first shows what filters do.
                    auto *glyph = new ui::IconView(kInboxFilterGlyph, 16, ui::ThemeColor(&ui::themeOutlineColor));
                    line->addWidget(tipAnchor(glyph, iconButtonStyle(false), QStringLiteral("inboxFilter"),
                                              ui::FeatureTutorialType::inboxFilter, tips, {}));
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
