#include "app/features/preferences/ui/general_settings_page.h"

#include "app/core/analytics/analytics.h"
#include "app/core/desktop/launch_at_login.h"
#include "app/core/desktop_paths.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/start_task.h"
#include "app/core/update/update_checker.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <cmath>

namespace quorin::preferences {

namespace {

constexpr char32_t kCheckGlyph = 0xE816;

const QStringList kThemeModes{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
const QStringList kTabBarTypes{QStringLiteral("standard"), QStringLiteral("alwaysCollapsed")};
const QStringList kDefaultTabs{QStringLiteral("home"), QStringLiteral("task"), QStringLiteral("mail"),
                               QStringLiteral("messages"), QStringLiteral("calendar")};
const QStringList kTabOrder{QStringLiteral("home"), QStringLiteral("inbox"), QStringLiteral("task"),
                            QStringLiteral("mail"), QStringLiteral("messages"), QStringLiteral("calendar")};

QString themeCaption(const QString &mode)
{
    if (mode == u"light")
        return QStringLiteral("Light");
    if (mode == u"dark")
        return QStringLiteral("Dark");
    return QStringLiteral("System");
}

QString tabBarCaption(const QString &type)
{
    return type == u"alwaysCollapsed" ? QStringLiteral("Always collapsed") : QStringLiteral("Standard");
}

QString tabCaption(const QString &tab)
{
    if (tab == u"task")
        return QStringLiteral("Task");
    if (tab == u"mail")
        return QStringLiteral("Mail");
    if (tab == u"messages")
        return QStringLiteral("Chat");
    if (tab == u"calendar")
        return QStringLiteral("Calendar");
    return QStringLiteral("Home");
}

QString tabEventName(const QString &tab, bool on)
{
    const QString name = tab == u"messages" ? QStringLiteral("chat") : tab;
    return QStringLiteral("tab_") + name + (on ? QStringLiteral("_on") : QStringLiteral("_off"));
}

int tabRank(const QString &tab)
{
    const qsizetype at = kTabOrder.indexOf(tab == u"global" ? QStringLiteral("home") : tab);
    return at < 0 ? int(kTabOrder.size()) : int(at);
}

QStringList textsOf(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts.append(item.toString());
    return texts;
}

// One "Aa" drawn at its own scale in a 26-pixel circle.
class TextScaleFace : public QWidget {
public:
    TextScaleFace(double scale, bool selected) : m_scale(scale), m_selected(selected)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // It fills the round button.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? ui::currentPrimaryColor() : ui::surfaceVariantColor());
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        ui::TextStyle style = ui::labelSmallTextStyle();
        style.size = 11 * m_scale;
        painter.setFont(style.font());
        painter.setPen(m_selected ? ui::themeOnPrimaryColor() : ui::themeOnSurfaceColor());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Aa"));
    }

private:
    double m_scale;
    bool m_selected;
};

// A check box of the "Customize Tabs" rows.
class CheckFace : public QWidget {
public:
    explicit CheckFace(bool checked) : m_checked(checked)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ui::onStyleChanged(this, [this] { setFixedSize(ui::ipx(16), ui::ipx(16)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_checked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::currentPrimaryColor());
            painter.drawRoundedRect(box, ui::px(4), ui::px(4));
            ui::paintIcon(painter, box, kCheckGlyph, 12, ui::themeOnPrimaryColor());
        } else {
            painter.setPen(QPen(ui::themeOutlineColor(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, ui::px(4), ui::px(4));
        }
    }

private:
    bool m_checked;
};

ui::QuorinButton *textButton(const QString &label, std::optional<ui::ThemeColor> fill, ui::ThemeColor textColor)
{
    ui::QuorinButtonStyle style;
    style.height = 30;
    style.padding = QMarginsF(12, 0, 12, 0);
    style.borderRadius = 6;
    style.backgroundColor = fill;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    button->setObjectName(label);
    button->setChild(new ui::TextLabel(label, [] { return ui::labelLargeTextStyle(); }, textColor));
    return button;
}

QCoro::Task<> afterWindowCloses(std::shared_ptr<PreferenceHooks> hooks, bool deleting)
{
    // The window goes first, then the session: the sign-out replaces the container.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(200);
    co_await wait;
    if (deleting) {
        if (!hooks->deleteAccount)
            co_return;
        auto deletingAccount = hooks->deleteAccount();
        const std::optional<QString> failure = co_await deletingAccount;
        if (failure) {
            showFailureSnack(*failure);
        }
        co_return;
    }
    if (hooks->signOut) {
        auto signingOut = hooks->signOut();
        const std::optional<QString> failure = co_await signingOut;
        if (failure) {
            showFailureSnack(*failure);
        }
    }
}

QCoro::Task<> switchDatabase(std::shared_ptr<PreferenceHooks> hooks)
{
    // What waits in the save throttles goes out first: ending the process drops it.
    if (hooks->settlePendingSaves) {
        auto settling = hooks->settlePendingSaves();
        co_await settling;
    }
    SharedPreferences &store = SharedPreferences::instance();
    store.setBool(QStringLiteral("useDebugDb"), !useDebugDbNotifier().value());
    store.sync();
    QCoreApplication::exit(0);
}

QCoro::Task<std::optional<bool>> toggleLaunchAtLogin(bool enabled)
{
    try {
        auto setting = desktop::setLaunchAtLogin(enabled);
        co_await setting;
    } catch (...) {
        // The answer below tells what took effect.
    }
    auto asking = desktop::isLaunchAtLoginEnabled();
    co_return std::optional<bool>(co_await asking);
}

QCoro::Task<std::optional<bool>> askLaunchAtLogin()
{
    auto asking = desktop::isLaunchAtLoginEnabled();
    co_return std::optional<bool>(co_await asking);
}

QCoro::Task<QString> checkForUpdatesNow()
{
    auto checking = update::appUpdateChecker().checkNow();
    const update::UpdateChecker::CheckResult result = co_await checking;
    co_return result.message;
}

} // namespace

QStringList tabsToggled(QStringList tabs, const QString &tab)
{
    if (tabs.contains(tab)) {
        tabs.removeAll(tab);
        return tabs;
    }
    tabs.append(tab);
    std::stable_sort(tabs.begin(), tabs.end(), [](const QString &a, const QString &b) { return tabRank(a) < tabRank(b); });
    return tabs;
}

GeneralSettingsPage::GeneralSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("General"), singlePane, parent)
{
    const PackageInfo package = packageInfo();
    m_version = QStringLiteral("v") + package.version + u'+' + package.buildNumber;
    start();
    startTask(this, askLaunchAtLogin(), "reading launch at login", std::function<void(std::optional<bool>)>([this](std::optional<bool> on) {
                  m_launchAtStartup = on;
                  scheduleRebuild();
              }));
}

void GeneralSettingsPage::setLocal(const QString &key, const QJsonValue &value)
{
    if (hooks().updateLocalPrefs)
        startTask(hooks().updateLocalPrefs(QJsonObject{{key, value}}, {}), "storing a general setting");
}

void GeneralSettingsPage::build(QVBoxLayout *column)
{
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    m_textSizes.clear();

    if (feedOlderThanBuildNotifier().value()) {
        auto *developer = textButton(useDebugDbNotifier().value() ? QStringLiteral("Use Production DB") : QStringLiteral("Use Beta DB"),
                                     ui::ThemeColor(&ui::surfaceVariantColor), ui::ThemeColor(&ui::themeOnSurfaceColor));
        std::shared_ptr<PreferenceHooks> shared = sharedHooks();
        developer->onTap = [shared] { startTask(switchDatabase(shared), "switching the database"); };
        column->addWidget(developer);
    }

    column->addWidget(settingsHeading(QStringLiteral("Appearance")));
    const QString theme = prefs.value(QStringLiteral("theme_mode")).toString(QStringLiteral("system"));
    DropdownSettings themeField;
    themeField.caption = themeCaption(theme);
    for (const QString &mode : kThemeModes)
        themeField.values.append(mode);
    themeField.current = theme;
    themeField.captionOf = [](const QVariant &value) { return themeCaption(value.toString()); };
    QPointer<GeneralSettingsPage> self(this);
    themeField.onChosen = [self](const QVariant &value) {
        if (!self)
            return;
        self->setLocal(QStringLiteral("theme_mode"), value.toString());
        startTask(trackEvent(QStringLiteral("theme_change"), {{QStringLiteral("option"), themeCaption(value.toString())}}),
                  "logging the theme");
    };
    column->addWidget(settingsRow(QStringLiteral("Theme"), settingsDropdown(themeField)));

    const QString tabBar = prefs.value(QStringLiteral("tab_bar_display_type")).toString(QStringLiteral("standard"));
    DropdownSettings tabBarField;
    tabBarField.caption = tabBarCaption(tabBar);
    for (const QString &type : kTabBarTypes)
        tabBarField.values.append(type);
    tabBarField.current = tabBar;
    tabBarField.captionOf = [](const QVariant &value) { return tabBarCaption(value.toString()); };
    tabBarField.onChosen = [self](const QVariant &value) {
        if (!self)
            return;
        self->setLocal(QStringLiteral("tab_bar_display_type"), value.toString());
        startTask(trackEvent(QStringLiteral("tab_bar_display"), {{QStringLiteral("option"), tabBarCaption(value.toString())}}),
                  "logging the tab bar display");
    };
    column->addWidget(settingsRow(QStringLiteral("Tab bar display"), settingsDropdown(tabBarField)));

    const double scale = prefs.value(QStringLiteral("text_scaler")).toDouble(1.0);
    auto *sizes = new QWidget;
    auto *sizeLine = new QHBoxLayout(sizes);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(sizes, sizeLine, 6);
    for (double option : kTextScales) {
        const bool selected = std::abs(option - scale) < 1e-9;
        ui::QuorinButtonStyle style;
        style.width = 26;
        style.height = 26;
        style.borderRadius = 13;
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
        button->setObjectName(QStringLiteral("textScale:") + QString::number(option));
        button->setChild(new TextScaleFace(option, selected));
        button->setSelected(selected);
        button->onTap = [self, option] {
            if (self)
                self->setLocal(QStringLiteral("text_scaler"), option);
        };
        sizeLine->addWidget(button);
        m_textSizes.append(button);
    }
    column->addWidget(settingsRow(QStringLiteral("Text size"), sizes));

    const bool hideUnread = prefs.value(QStringLiteral("hide_unread_indicator")).toBool(false);
    column->addWidget(settingsRow(QStringLiteral("Hide unread indicator"), new ToggleSwitch(hideUnread, [self](bool on) {
                                      if (self)
                                          self->setLocal(QStringLiteral("hide_unread_indicator"), on);
                                  })));

    column->addWidget(settingsHeading(QStringLiteral("System")));
    column->addWidget(settingsRow(QStringLiteral("Launch at startup"), new ToggleSwitch(m_launchAtStartup.value_or(false), [self](bool on) {
                                      if (!self)
                                          return;
                                      self->m_launchAtStartup = on;
                                      startTask(self, toggleLaunchAtLogin(on), "switching launch at login",
                                                std::function<void(std::optional<bool>)>([self](std::optional<bool> now) {
                                                    if (!self)
                                                        return;
                                                    self->m_launchAtStartup = now;
                                                    self->scheduleRebuild();
                                                }));
                                  })));

    column->addWidget(settingsHeading(QStringLiteral("Customize Tabs")));
    const QStringList tabs = prefs.contains(QStringLiteral("desktop_tab_values_v2"))
                                 ? textsOf(prefs.value(QStringLiteral("desktop_tab_values_v2")))
                                 : kDefaultTabs;
    for (const QString &tab : {QStringLiteral("task"), QStringLiteral("mail"), QStringLiteral("messages"), QStringLiteral("calendar")}) {
        ui::QuorinButtonStyle style;
        style.height = 32;
        style.borderRadius = 6;
        style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        style.cursor = Qt::PointingHandCursor;
        auto *row = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::opacity);
        row->setObjectName(QStringLiteral("tab:") + tab);
        auto *face = new QWidget;
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *line = new QHBoxLayout(face);
        ui::styleMargins(face, line, QMarginsF(4, 0, 4, 0));
        ui::styleSpacing(face, line, 10);
        line->addWidget(new CheckFace(tabs.contains(tab)));
        line->addWidget(new ui::TextLabel(tabCaption(tab), [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)), 1);
        row->setChild(face);
        row->onTap = [self, tabs, tab] {
            if (!self)
                return;
            const bool adding = !tabs.contains(tab);
            const QStringList next = tabsToggled(tabs, tab);
            if (!adding && toString(shellNotifiers().currentTab.value()) == tab)
                shellNotifiers().currentTab.setValue(TabType::home);
            self->setLocal(QStringLiteral("desktop_tab_values_v2"), QJsonArray::fromStringList(next));
            startTask(trackEvent(tabEventName(tab, adding)), "logging a tab choice");
        };
        column->addWidget(row);
    }

    column->addWidget(settingsHeading(QStringLiteral("Account")));
    const auto account = hooks().signedInAccount ? hooks().signedInAccount() : std::nullopt;
    QString accountLine;
    if (account) {
        const QString provider = account->second.isEmpty() ? QString()
                                                           : account->second.left(1).toUpper() + account->second.mid(1).toLower();
        accountLine = account->first + QStringLiteral(" (") + provider + u')';
    }
    auto *accountText = new ui::TextLabel(accountLine, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
    accountText->setObjectName(QStringLiteral("accountLine"));
    column->addWidget(accountText);
    auto *accountButtons = new QWidget;
    auto *accountLineBox = new QHBoxLayout(accountButtons);
    accountLineBox->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(accountButtons, accountLineBox, 8);
    accountLineBox->addStretch(1);
    auto *signOutButton = textButton(QStringLiteral("Sign Out"), ui::ThemeColor(&ui::surfaceVariantColor), ui::ThemeColor(&ui::themeOnSurfaceColor));
    signOutButton->onTap = [self] {
        if (self)
            self->signOut();
    };
    auto *deleteButton = textButton(QStringLiteral("Delete Account"), ui::ThemeColor(&ui::schemeAccentColor), ui::ThemeColor(&ui::onErrorColor));
    deleteButton->onTap = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] { if (self) self->confirmDeletion(); });
    };
    accountLineBox->addWidget(signOutButton);
    accountLineBox->addWidget(deleteButton);
    column->addWidget(accountButtons);

    column->addWidget(settingsHeading(QStringLiteral("Version")));
    auto *versionLine = new QWidget;
    auto *versionBox = new QHBoxLayout(versionLine);
    versionBox->setContentsMargins(0, 0, 0, 0);
    versionBox->addWidget(new ui::TextLabel(m_version, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)), 1);
    auto *check = textButton(QStringLiteral("Check for Updates"), ui::ThemeColor(&ui::surfaceVariantColor), ui::ThemeColor(&ui::themeOnSurfaceColor));
    check->onTap = [self] {
        if (!self)
            return;
        startTask(self, checkForUpdatesNow(), "checking for updates", std::function<void(QString)>([](QString message) {
                      if (message.isEmpty())
                          return;
                      showFailureSnack(message);
                  }));
    };
    versionBox->addWidget(check);
    column->addWidget(versionLine);
}

void GeneralSettingsPage::signOut()
{
    // The settings window (the top route) closes before the session ends.
    closePreferenceWindow();
    startTask(afterWindowCloses(sharedHooks(), false), "signing out");
}

void GeneralSettingsPage::confirmDeletion()
{
    ui::AppDialog dialog = ui::initDialogDefaults();
    dialog.width = 280;
    ui::AppDialog::TextOptions text;
    text.text = QStringLiteral("Are you sure you want to proceed? Deleting your account will permanently remove all your task "
                               "data and account information from our system. This action is irreversible.");
    text.padding = QMarginsF(16, 16, 16, 8);
    dialog.addDialogText(text);
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();
    dialog.addDialogActions(QColor(Qt::black), 14, 14, [] {}, [shared] {
        // Every route above the main screen closes, the settings window with them.
        if (ui::RootHost *root = ui::UiGlobals::rootHost())
            root->popUntil([](ui::Route *route) { return ui::isFirstRoute(route); });
        closePreferenceWindow();
        startTask(afterWindowCloses(shared, true), "deleting the account");
    });
    ui::showDialogFromBuilder(dialog);
}

} // namespace quorin::preferences
