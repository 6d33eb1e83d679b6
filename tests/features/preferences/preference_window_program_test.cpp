// The settings window in the started program, signed in against the local
// backend with one Google calendar account, as a person uses it: opened from
// the profile menu and with Ctrl+, , walked with the keyboard, then the theme,
// the text size, a secondary time zone, two notification switches and a task
// default changed, each checked where it acts.

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/preference_window_flag.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/google/batch_requests.h"
#include "app/core/named_timers.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/user_repository.h"
#include "app/features/auth/notifications/notification_entity.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/engine/views/time_ruler_column.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/general_settings_page.h"
#include "app/features/preferences/ui/inbox_filter_pages.h"
#include "app/features/preferences/ui/notification_settings_page.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/features/preferences/ui/settings_widgets.h"
#include "app/features/preferences/ui/time_zone_picker.h"
#include "app/root/splash_gate.h"
#include "app/shell/profile_menu.h"
#include "app/shell/update_gate.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/search_field.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/url_launcher.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/backend_tables.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/demo_clock.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>
#include <QScopeGuard>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::preferences;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

constexpr char kPassword[] = "plum-orchard-17";

QStringList notificationColumns()
{
    return {text("id"),
            text("device_id"),
            text("user_id"),
            text("platform"),
            text("fcm_token"),
            text("show_task_notification"),
            text("show_gmail_notification"),
            text("linked_gmails"),
            text("gmail_server_code"),
            text("gmail_notification_image"),
            text("show_outlook_mail_notification"),
            text("linked_outlook_mails"),
            text("outlook_mail_server_code"),
            text("outlook_mail_notification_image"),
            text("show_calendar_notification"),
            text("linked_google_calendars"),
            text("gcal_server_code"),
            text("gcal_notification_image"),
            text("linked_slack_teams"),
            text("token_slack_teams"),
            text("slack_notification_image"),
            text("show_slack_notification"),
            text("apns_token"),
            text("slack_server_code")};
}

// Every column of the user record the program writes.
QStringList userColumns()
{
    QStringList columns;
    for (const char *name : {"id",
                             "name",
                             "email",
                             "avatar_url",
                             "created_at",
                             "updated_at",
                             "badge",
                             "mail_colors",
                             "mail_signatures",
                             "default_signatures",
                             "mail_inbox_filter_types",
                             "mail_inbox_filter_label_ids",
                             "message_dm_inbox_filter_types",
                             "message_channel_inbox_filter_types",
                             "task_color_hex",
                             "task_default_duration_in_minutes",
                             "inbox_calendar_double_click_action_type",
                             "inbox_calendar_drag_action_type",
                             "inbox_floating_button_action_type",
                             "default_task_reminder_type",
                             "default_all_day_task_reminder_type",
                             "completed_task_option_type",
                             "home_calendar_week_view_start_weekday",
                             "home_calendar_default_calendar_id",
                             "home_calendar_default_duration_in_minutes",
                             "show_unread_channels_only",
                             "show_unread_dms_only",
                             "sort_channel_type",
                             "excluded_channel_ids",
                             "mail_swipe_right_action_type",
                             "mail_swipe_left_action_type",
                             "mail_content_theme_type",
                             "first_day_of_week",
                             "week_view_start_weekday",
                             "default_duration_in_minutes",
                             "default_calendar_id",
                             "last_gmail_history_ids",
                             "update_channel",
                             "task_completion_sound",
                             "mobile_app_opened",
                             "desktop_app_opened",
                             "quick_links",
                             "is_admin",
                             "include_conference_link_on_home_tab",
                             "include_conference_link_on_calendar_tab",
                             "user_tutorial_done_list"})
        columns << text(name);
    return columns;
}

class RecordingLauncher final : public engine::UrlLauncher {
public:
    bool launch(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A key with Control held, as the keyboard sends it.
void controlKey(QWidget *target, Qt::Key key)
{
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control, Qt::ControlModifier);
}

// Pictures of each step go to QUORIN_WALKTHROUGH_DIR when it is set.
void grabStep(QWidget *window, const QString &name)
{
    test::spin(150ms);
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty() || !window)
        return;
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/settings-") + name + QStringLiteral(".png"));
}

std::shared_ptr<PreferenceHooks> hooksOf(state::ProviderContainer *providers)
{
    return providers->read(preferenceHooksProvider);
}

double lightness(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at).lightnessF(); }

// The items the Home tab's inbox shows now.
QList<inbox::InboxEntity> homeInboxItems(const QWidget &window)
{
    QList<inbox::InboxEntity> items;
    for (inbox_ui::InboxPanel *panel : window.findChildren<inbox_ui::InboxPanel *>()) {
        if (panel->tab() != TabType::home || !panel->isVisible())
            continue;
        for (const inbox_ui::InboxPanel::Row &row : panel->rows()) {
            if (row.kind == inbox_ui::InboxPanel::Row::Kind::item)
                items.append(panel->navigationList()[row.navigationIndex]);
        }
    }
    return items;
}

} // namespace

class SettingsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        peer.addTable({text("users"), userColumns(), text("id"), text("id")});
        peer.addTable({text("notifications"), notificationColumns(), text("id"), text("user_id")});
        addTables();
        userId = peer.createUser(email, text(kPassword));
        ASSERT_TRUE(test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(),
                                        peer.url(), peer.anonKey()));
        AssetBundle::instance().setRoot(assetRoot.path());
        AssetBundle::instance().clearCache();
        // The logos and marks the program's start finds beside its fonts.
        ui::setAssetsDir(assetRoot.path() + QStringLiteral("/assets"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));

        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 3'000;
        here = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(here->auth().signInWithPassword(email, text(kPassword)));
        ASSERT_TRUE(here->auth().currentSession());
        test::runAsync(
            here->from(text("users")).upsert(QJsonArray{QJsonObject{{text("id"), userId}, {text("email"), email}}}));
        backend::FileSessionStore().save(backend::defaultStorageKey(peer.url()),
                                         backend::sessionToJson(*here->auth().currentSession()));

        google.setAccessToken(text("ya29.first"));
        google.setCalendarList(QJsonArray{QJsonObject{{"id", email},
                                                      {"summary", "Nora"},
                                                      {"backgroundColor", "#4285f4"},
                                                      {"foregroundColor", "#ffffff"},
                                                      {"accessRole", "owner"}}});
        CalendarEndpoints roots;
        roots.googleApi = google.baseUrl();
        setCalendarEndpoints(roots);
        setGoogleBatchBaseUrl(batchRoot.isEmpty() ? google.baseUrl() : batchRoot);
        LocalPrefEntity record;
        record.calendarOAuths = QList<OAuthEntity>{test::storedGoogleCalendarAccount(email)};
        if (!mailAccount.isEmpty()) {
            OAuthEntity mail = test::storedGoogleCalendarAccount(mailAccount);
            mail.type = mailType;
            record.mailOAuths = QList<OAuthEntity>{mail};
        }
        if (!chatAccounts.isEmpty())
            record.messengerOAuths = chatAccounts;
        test::storePrefRecord(record);

        auto launcher = std::make_unique<RecordingLauncher>();
        opened = launcher.get();
        plugins.registerPlugin(QString::fromLatin1(engine::kUrlLauncherPluginName), std::move(launcher));
        signedInNotifier().setValue(false);
        // This machine may lack the web engine the mail screens need; its gate is not the
        // subject here.
        shell::UpdateGate::setRuntimeProbe([] { return true; });
        std::vector<startup::AppModule> modules;
        gate = test::startProgram(window, plugins, owner, modules);
        ASSERT_TRUE(test::spinUntil(
            [&] {
                startup::AppContainer *container = test::signedInContainer(gate);
                if (!container || !isRealUser(container->providers().read(authControllerProvider)))
                    return false;
                const state::AsyncValue<LocalPrefEntity> loaded =
                    container->providers().read(localPrefControllerProvider);
                const LocalPrefEntity *record = loaded.valueOrNull();
                if (!record || !record->calendarOAuths || record->calendarOAuths->isEmpty())
                    return false;
                providers = &container->providers();
                return true;
            },
            20s))
            << qPrintable(gate->splash()->failureText());
        const auto deviceId = providers->read(backend::deviceIdProvider);
        ASSERT_TRUE(deviceId.valueOrNull());
        rowId = notificationRowId(userId, *deviceId.valueOrNull());
        ASSERT_TRUE(test::spinUntil([this] { return deviceRow().has_value(); }, 10s));
        // The welcome card of a first sign-in is closed with its "Get started".
        ui::FirstRunPrompt *welcome = nullptr;
        ASSERT_TRUE(test::spinUntil(
            [&] {
                welcome = window.topRoute() ? window.topRoute()->findChild<ui::FirstRunPrompt *>() : nullptr;
                return welcome && welcome->isVisible();
            },
            10s));
        click(welcome->button());
        ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == 1; }, 5s));
    }

    // Tables beyond the user's and the devices' that a test's program reads.
    virtual void addTables() {}

    void TearDown() override
    {
        if (PreferenceWindow *open = openedPreferenceWindow())
            open->close();
        test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        test::spin(50ms);
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
        shell::UpdateGate::setRuntimeProbe({});
        signedInNotifier().setValue(false);
        named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
        here->dispose();
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
        ui::setAssetsDir(previousAssetsDir);
        setCalendarEndpoints({});
        setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
        ui::UiMetrics::instance().setTextScale(1.0);
    }

    std::optional<QJsonObject> deviceRow() const
    {
        for (const QJsonValue &row : peer.tableRows(text("notifications"))) {
            if (row.toObject().value(text("id")).toString() == rowId)
                return row.toObject();
        }
        return std::nullopt;
    }

    LocalPrefEntity prefs() const
    {
        const state::AsyncValue<LocalPrefEntity> loaded = providers->read(localPrefControllerProvider);
        const LocalPrefEntity *record = loaded.valueOrNull();
        return record ? *record : LocalPrefEntity{};
    }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        int count = 0;
        for (const testpeer::PeerRequest &request : peer.requests()) {
            if (request.method == method && request.path.startsWith(path))
                ++count;
        }
        return count;
    }
    int userUpserts() const { return requestsTo("POST", text("/rest/v1/users")); }
    int authUserUpdates() const { return requestsTo("PUT", text("/auth/v1/user")); }

    PreferenceWindow *settingsWindow() const { return openedPreferenceWindow(); }

    // A column of the signed-in user's row as the users table holds it now.
    QJsonValue storedUserColumn(const QString &column) const
    {
        for (const QJsonValue &row : peer.tableRows(text("users"))) {
            if (row.toObject().value(text("id")).toString() == userId)
                return row.toObject().value(column);
        }
        return {};
    }

    // A map of the user record as the program holds it now.
    QJsonObject userMap(const QString &field) const
    {
        return userEntityToJson(providers->read(authControllerProvider)).value(field).toObject();
    }

    // The popup of type T the window shows on top now, once it is visible.
    template <typename T> T *popupOnTop() const
    {
        ui::Route *top = settingsWindow() ? settingsWindow()->root()->topRoute() : nullptr;
        T *found = top ? top->findChild<T *>() : nullptr;
        return found && found->isVisible() ? found : nullptr;
    }

    // The popup list the window shows now.
    ui::OptionList *openList() const
    {
        ui::Route *top = settingsWindow() ? settingsWindow()->root()->topRoute() : nullptr;
        return top ? top->findChild<ui::OptionList *>() : nullptr;
    }

    // The drop-down of a row on the page shown now, found by the row's caption.
    ui::PopupAnchor *dropdownOf(const QString &caption) const
    {
        QWidget *row = settingsWindow()->currentPage()->findChild<QWidget *>(caption);
        return row ? row->findChild<ui::PopupAnchor *>() : nullptr;
    }

    QString captionOf(const QString &caption) const
    {
        ui::PopupAnchor *anchor = dropdownOf(caption);
        auto *label = anchor ? anchor->findChild<ui::TextLabel *>(QStringLiteral("dropdownCaption")) : nullptr;
        return label ? label->text() : QString();
    }

    // The note of default reminders on the page shown now ends in its link, in the same
    // line as the words before it, and the link opens the provider's settings page.
    void checkRemindersLink()
    {
        // The page is rebuilt as the records change: the note shown now.
        const auto note = [&]() -> NoteWithLink * {
            for (QWidget *found : settingsWindow()->currentPage()->findChildren<QWidget *>(text("Google Calendar"))) {
                if (found->isVisible())
                    return qobject_cast<NoteWithLink *>(found);
            }
            return nullptr;
        };
        ASSERT_TRUE(test::spinUntil([&] { return note() != nullptr; }, 5s)) << "the link is part of the note";
        // Scrolled into sight, as a person sees it before clicking.
        for (QWidget *up = note()->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(note());
                break;
            }
        }
        test::spin(50ms);
        ASSERT_TRUE(test::spinUntil([&] { return note() != nullptr; }, 5s));
        EXPECT_TRUE(note()->text().endsWith(text("as you would in Google Calendar")));
        const QRectF link = note()->linkRect();
        ASSERT_FALSE(link.isEmpty());
        EXPECT_GT(link.left(), ui::px(40)) << "after words of its line";
        EXPECT_NEAR(link.bottom(), note()->height(), 2) << "on the note's last line";
        const qsizetype before = opened->opened.size();
        QTest::mouseClick(note(), Qt::LeftButton, {}, QPoint(4, 4));
        test::spin(50ms);
        EXPECT_EQ(opened->opened.size(), before) << "the words before the link open nothing";
        ASSERT_TRUE(test::spinUntil([&] { return note() != nullptr; }, 5s));
        QTest::mouseClick(note(), Qt::LeftButton, {}, note()->linkRect().center().toPoint());
        ASSERT_TRUE(test::spinUntil([&] { return opened->opened.size() == before + 1; }, 5s));
        EXPECT_EQ(opened->opened.last().path(), text("/calendar/r/settings"));
    }

    bool showsPage(PreferenceScreenType type) const
    {
        PreferenceWindow *open = settingsWindow();
        return open && open->selected() == type && open->currentPage() &&
               open->currentPage()->objectName() == QStringLiteral("page:") + preferenceScreenName(type);
    }

    test::TempHome home;
    testpeer::BackendPeer peer;
    test::GoogleCalendarPeer google;
    const QString email = text("nora.lindqvist@example.com");
    // A mail account stored beside the calendar one, for the tests that set it.
    QString mailAccount;
    OAuthType mailType = OAuthType::google;
    // Slack workspaces stored beside them, and the batch host in place of the calendar's.
    QList<OAuthEntity> chatAccounts;
    QUrl batchRoot;
    QString userId;
    QString rowId;
    QTemporaryDir assetRoot;
    QString previousRoot = AssetBundle::instance().root();
    QString previousAssetsDir = ui::assetsDir();
    std::unique_ptr<backend::BackendClient> here;
    ui::RootHost window;
    root::SplashGate *gate = nullptr;
    engine::PluginRegistrar plugins;
    RecordingLauncher *opened = nullptr;
    QObject owner;
    state::ProviderContainer *providers = nullptr;
};

TEST_F(SettingsProgram, APersonOpensTheSettingsWalksThePagesAndEachChangeActsWhereItShould)
{
    // 1. The profile menu's "Preference" opens the window on Home (the home tab
    // is shown), listing Calendar for the connected calendar account.
    shell::ProfileMenu *menu = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QList<shell::ProfileMenu *> menus = window.findChildren<shell::ProfileMenu *>();
            menu = menus.isEmpty() ? nullptr : menus.first();
            return menu && menu->anchor() && menu->anchor()->isVisible();
        },
        10s));
    click(menu->anchor()->button());
    ui::OptionList *entries = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            entries = window.topRoute() ? window.topRoute()->findChild<ui::OptionList *>() : nullptr;
            return entries && entries->rows().size() == 3;
        },
        5s));
    click(entries->rows().first());
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    using T = PreferenceScreenType;
    EXPECT_EQ(settingsWindow()->entries(),
              (QList<T>{T::general, T::integration, T::notification, T::home, T::calendar}));
    EXPECT_TRUE(showsPage(T::home));
    EXPECT_TRUE(preferenceWindowOpen().value());
    EXPECT_EQ(settingsWindow()->size(), QSize(ui::ipx(640), ui::ipx(560)));
    grabStep(settingsWindow(), QStringLiteral("01-home"));

    // 2. Escape closes it.
    QTest::keyClick(settingsWindow()->currentPage(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !settingsWindow(); }, 5s));
    EXPECT_FALSE(preferenceWindowOpen().value());

    // 3. Ctrl+, opens it again.
    QWidget *mainTarget = QApplication::focusWidget() && QApplication::focusWidget()->window() == &window
                              ? QApplication::focusWidget()
                              : static_cast<QWidget *>(&window);
    controlKey(mainTarget, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();

    // 4. Ctrl+1 General, arrow down Integrations, arrow up General again, Ctrl+5
    // Calendar.
    controlKey(open->currentPage(), Qt::Key_1);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::general); }, 5s));
    QTest::keyClick(open->currentPage(), Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::integration); }, 5s));
    grabStep(open, QStringLiteral("02-integrations"));
    QTest::keyClick(open->currentPage(), Qt::Key_Up);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::general); }, 5s));
    grabStep(open, QStringLiteral("03-general"));

    // 5. Theme "Dark": the main window and this one are drawn dark at once.
    const QPoint corner(4, 4);
    const double mainBefore = lightness(&window, corner);
    click(dropdownOf(QStringLiteral("Theme"))->button());
    ASSERT_TRUE(test::spinUntil([&] { return openList() && openList()->rows().size() == 3; }, 5s));
    click(openList()->rows().at(2));
    ASSERT_TRUE(test::spinUntil([&] { return ui::isDarkMode(); }, 5s));
    EXPECT_EQ(prefs().themeMode, ThemeMode::dark);
    ASSERT_TRUE(test::spinUntil([&] { return lightness(&window, corner) < 0.3; }, 5s))
        << "the main window was " << mainBefore << " light";
    EXPECT_TRUE(test::spinUntil([&] { return lightness(open, QPoint(open->width() - 4, open->height() - 4)) < 0.3; }, 5s))
        << "the settings window follows the theme too";
    ASSERT_TRUE(test::spinUntil([&] { return captionOf(QStringLiteral("Theme")) == u"Dark"; }, 5s));
    grabStep(open, QStringLiteral("04-general-dark"));

    // 6. Text size 1.2: the whole program scales its text, this window too.
    auto *page = qobject_cast<GeneralSettingsPage *>(open->currentPage());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->textSizeButtons().size(), 5);
    EXPECT_TRUE(page->textSizeButtons().at(2)->isSelected()) << "1.0 while unset";
    auto *heading = open->currentPage()->findChild<ui::TextLabel *>(QStringLiteral("heading:Appearance"));
    ASSERT_TRUE(heading);
    const int headingBefore = heading->sizeHint().height();
    click(page->textSizeButtons().at(4));
    ASSERT_TRUE(test::spinUntil([&] { return std::abs(ui::UiMetrics::instance().textScale() - 1.2) < 1e-9; }, 5s));
    EXPECT_EQ(prefs().textScaler, 1.2);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            auto *shown = qobject_cast<GeneralSettingsPage *>(open->currentPage());
            auto *label = open->currentPage()->findChild<ui::TextLabel *>(QStringLiteral("heading:Appearance"));
            return shown && shown->textSizeButtons().size() == 5 && shown->textSizeButtons().at(4)->isSelected() &&
                   label && label->sizeHint().height() > headingBefore;
        },
        5s));

    // 7. Calendar: typing filters the time-zone picker; the choice is stored and
    // shown.
    controlKey(open->currentPage(), Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::calendar); }, 5s));
    EXPECT_EQ(captionOf(QStringLiteral("Secondary Timezone")), QStringLiteral("None"));
    click(dropdownOf(QStringLiteral("Secondary Timezone"))->button());
    TimeZonePicker *picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (picker = popupOnTop<TimeZonePicker>()); }, 5s));
    const int everyZone = picker->model()->rowCount();
    EXPECT_GT(everyZone, 300);
    // The search's clear button empties it and lists every zone again.
    QTest::keyClicks(picker->searchField()->input(), QStringLiteral("kolk"));
    ASSERT_TRUE(test::spinUntil([&] { return picker->model()->rowCount() < 5; }, 5s));
    ASSERT_TRUE(picker->searchField()->clearButton());
    ASSERT_TRUE(test::spinUntil([&] { return picker->searchField()->clearButton()->isVisible(); }, 5s));
    click(picker->searchField()->clearButton());
    ASSERT_TRUE(test::spinUntil([&] { return picker->model()->rowCount() == everyZone; }, 5s)) << picker->model()->rowCount();
    EXPECT_TRUE(picker->searchField()->input()->text().isEmpty());
    QTest::keyClicks(picker->searchField()->input(), QStringLiteral("york"));
    ASSERT_TRUE(test::spinUntil([&] { return picker->model()->rowCount() < 5; }, 5s));
    int newYork = -1;
    for (int row = 0; row < picker->model()->rowCount(); ++row) {
        if (picker->model()->zoneAt(row) == QStringLiteral("America/New_York"))
            newYork = row;
    }
    ASSERT_GT(newYork, 0);
    EXPECT_EQ(picker->model()->zoneAt(0), std::nullopt) << "\"None\" stays first";
    grabStep(open, QStringLiteral("05-time-zone-picker"));
    const QRect rowBox = picker->list()->visualRect(picker->model()->index(newYork));
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, rowBox.center());
    ASSERT_TRUE(test::spinUntil([&] { return prefs().secondaryTimezone == QStringLiteral("America/New_York"); }, 5s));
    ASSERT_TRUE(
        test::spinUntil([&] { return captionOf(QStringLiteral("Secondary Timezone")) == u"America/New_York"; }, 5s));
    grabStep(open, QStringLiteral("06-calendar"));
    checkRemindersLink();

    // 8. Notifications: the line about devices stands in its box; the task switch reaches
    // the device row at once, the calendar account's switch too (the row is rebuilt after
    // each change).
    controlKey(open->currentPage(), Qt::Key_3);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::notification); }, 5s));
    ui::TextLabel *info = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (info = open->currentPage()->findChild<ui::TextLabel *>(text("infoText"))); }, 5s));
    EXPECT_EQ(info->text(), text("Notification preferences are applied separately for each device."));
    EXPECT_EQ(info->geometry().topLeft(), QPoint(ui::ipx(12), ui::ipx(12))) << "padded inside its box";
    {
        QWidget *box = info->parentWidget();
        const QImage shot = open->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QPoint inside = box->mapTo(open, QPoint(4, box->height() / 2)) * ratio;
        const QPoint beside = box->mapTo(open, QPoint(-4, box->height() / 2)) * ratio;
        EXPECT_GT(std::abs(shot.pixelColor(inside).lightnessF() - shot.pixelColor(beside).lightnessF()), 0.03)
            << "the box is filled apart from the page";
    }
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto calendars = providers->read(calendarListControllerProvider);
            return calendars.valueOrNull() && !calendars.valueOrNull()->value(email).isEmpty();
        },
        10s));
    auto switchOf = [&](const QString &caption) {
        QWidget *row = open->currentPage()->findChild<QWidget *>(caption);
        return row ? row->findChild<ToggleSwitch *>() : nullptr;
    };
    ASSERT_TRUE(switchOf(QStringLiteral("Task reminders")));
    EXPECT_TRUE(switchOf(QStringLiteral("Task reminders"))->isChecked());
    click(switchOf(QStringLiteral("Task reminders")));
    ASSERT_TRUE(test::spinUntil([&] { return prefs().showTaskNotification == false; }, 5s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const std::optional<QJsonObject> row = deviceRow();
            return row && row->value(text("show_task_notification")) == QJsonValue(false);
        },
        10s));
    ASSERT_TRUE(switchOf(email));
    EXPECT_TRUE(switchOf(email)->isChecked()) << "a calendar account notifies until switched off";
    click(switchOf(email));
    ASSERT_TRUE(test::spinUntil(
        [&] { return prefs().showCalendarNotifications.value_or(QMap<QString, bool>{}).value(email, true) == false; },
        5s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const std::optional<QJsonObject> row = deviceRow();
            return row && row->value(text("show_calendar_notification")).toObject().value(email) == QJsonValue(false);
        },
        10s))
        << "the device row follows the switch without a new registration";
    grabStep(open, QStringLiteral("07-notifications"));

    // 9. Home: two quick choices of the task duration reach the users table as
    // one write of the latest, a second after the last.
    controlKey(open->currentPage(), Qt::Key_4);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::home); }, 5s));
    EXPECT_EQ(captionOf(QStringLiteral("Default task duration")), QStringLiteral("1 hour"));
    const int upsertsBefore = userUpserts();
    const int authUpdatesBefore = authUserUpdates();
    for (int choice : {1, 2}) { // "30 minutes", then "45 minutes"
        click(dropdownOf(QStringLiteral("Default task duration"))->button());
        ASSERT_TRUE(test::spinUntil([&] { return openList() && openList()->rows().size() == 6; }, 5s));
        click(openList()->rows().at(choice));
        ASSERT_TRUE(test::spinUntil([&] { return !openList(); }, 5s));
    }
    EXPECT_EQ(providers->read(authControllerProvider).taskDefaultDurationInMinutes, 45) << "published at once";
    ASSERT_TRUE(
        test::spinUntil([&] { return captionOf(QStringLiteral("Default task duration")) == u"45 minutes"; }, 5s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const QJsonValue &row : peer.tableRows(text("users"))) {
                if (row.toObject().value(text("id")).toString() == userId)
                    return row.toObject().value(text("task_default_duration_in_minutes")).toInt() == 45;
            }
            return false;
        },
        10s));
    test::spin(1500ms);
    EXPECT_EQ(userUpserts() - upsertsBefore, 1) << "one write for the burst";
    EXPECT_EQ(authUserUpdates() - authUpdatesBefore, 1) << "and one change of the sign-in's metadata";
    grabStep(open, QStringLiteral("08-home"));
    checkRemindersLink();

    // Integrations at this text size: each Connect keeps room on both sides of its label.
    controlKey(open->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::integration); }, 5s));
    QList<QWidget *> connects;
    ASSERT_TRUE(test::spinUntil([&] { return (connects = open->currentPage()->findChildren<QWidget *>(text("connect"))).size() == 5; }, 5s))
        << connects.size();
    for (QWidget *connect : connects) {
        auto *label = connect->findChild<ui::TextLabel *>();
        ASSERT_TRUE(label);
        EXPECT_EQ(connect->size(), QSize(ui::ipx(66), ui::ipx(28)));
        EXPECT_LE(label->sizeHint().width() + 2 * ui::ipx(6), connect->width()) << "the label fills its button";
    }
    grabStep(open, QStringLiteral("09-integrations-larger-text"));

    // 10. The footer's "Terms" opens the configured site's page in the browser.
    click(open->termsButton());
    ASSERT_TRUE(test::spinUntil([&] { return !opened->opened.isEmpty(); }, 5s));
    EXPECT_EQ(opened->opened.last(), QUrl(QStringLiteral("https://quorin.app/terms")));

    // 11. The close button ends it; the main window has its root back.
    click(open->closeButton());
    ASSERT_TRUE(test::spinUntil([&] { return !settingsWindow(); }, 5s));
    EXPECT_EQ(ui::UiGlobals::rootHost(), &window);
}

// The window opens in the main window as its dialog of 640 by 560, centred, behind a
// barrier that dims the main window; a tap on the barrier closes it.
TEST_F(SettingsProgram, TheWindowStandsOverTheMainWindowBehindABarrierThatATapOutsideCloses)
{
    const QPoint corner(window.width() - 6, window.height() - 6);
    const double before = lightness(&window, corner);
    const int routesBefore = int(window.routes().size());
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    EXPECT_EQ(open->window(), &window) << "inside the main window, no window of its own";
    ASSERT_EQ(int(window.routes().size()), routesBefore + 1);
    ui::Route *dialog = window.topRoute();
    EXPECT_TRUE(dialog->isAncestorOf(open));
    EXPECT_EQ(open->size(), QSize(ui::ipx(640), ui::ipx(560)));
    const QRect box(open->mapTo(&window, QPoint(0, 0)), open->size());
    EXPECT_LE(std::abs(box.center().x() - window.rect().center().x()), 1);
    EXPECT_LE(std::abs(box.center().y() - window.rect().center().y()), 1);
    ASSERT_TRUE(test::spinUntil([&] { return lightness(&window, corner) < before - 0.15; }, 5s))
        << "the barrier dims the main window: " << before << " then " << lightness(&window, corner);
    grabStep(&window, QStringLiteral("40-over-the-main-window"));

    // A tap inside the window leaves it open; one on the barrier closes it.
    QTest::mouseClick(open->currentPage(), Qt::LeftButton, {}, QPoint(8, 8));
    test::spin(200ms);
    ASSERT_TRUE(settingsWindow());
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(test::spinUntil([&] { return !settingsWindow(); }, 5s));
    EXPECT_FALSE(preferenceWindowOpen().value());
    ASSERT_TRUE(test::spinUntil([&] { return int(window.routes().size()) == routesBefore; }, 5s));
}

// The first day of the week view and the secondary zone chosen in the settings show at
// once where they act, the settings window still open over them: the Home tab's calendar
// pane for the Home page's choices, the calendar tab for the Calendar page's.
TEST_F(SettingsProgram, TheWeekStartAndTheSecondaryZoneShowAtOnceInTheHomePaneAndTheCalendarTab)
{
    using calendar_view::CalendarPane;
    using calendar_view::CalendarScreen;
    // Sunday, or Monday when today is a Sunday: a first day that is not today's ("Today",
    // the first day until one is chosen, starts the week on today).
    const bool sunday = QDate::currentDate().dayOfWeek() != Qt::Sunday;
    const int choice = sunday ? 1 : 2; // in the list "Today", "Sunday", "Monday"
    const int firstDay = sunday ? Qt::Sunday : Qt::Monday;
    const auto shown = [](calendar_engine::CalendarViewController &controller) {
        return controller.getVisibleDates ? controller.getVisibleDates() : QList<QDateTime>();
    };
    const auto rulerOf = [](calendar_engine::CalendarViewWidget *view) -> calendar_engine::TimeRulerColumn * {
        return view && view->pager() ? view->pager()->rulerColumn() : nullptr;
    };
    const auto chooseWeekStart = [&] {
        click(dropdownOf(text("Week view start day"))->button());
        ASSERT_TRUE(test::spinUntil([&] { return openList() && openList()->rows().size() == 3; }, 5s));
        click(openList()->rows().at(choice));
        ASSERT_TRUE(test::spinUntil([&] { return !openList(); }, 5s));
    };
    const auto chooseNewYork = [&] {
        click(dropdownOf(text("Secondary Timezone"))->button());
        TimeZonePicker *picker = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (picker = popupOnTop<TimeZonePicker>()); }, 5s));
        QTest::keyClicks(picker->searchField()->input(), text("new_york"));
        ASSERT_TRUE(test::spinUntil([&] { return picker->model()->rowCount() == 2; }, 5s)) << "None and New York";
        const QRect row = picker->list()->visualRect(picker->model()->index(1));
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(test::spinUntil([&] { return !popupOnTop<TimeZonePicker>(); }, 5s));
    };
    const auto zoneLabelsOf = [&](calendar_engine::CalendarViewWidget *view) {
        calendar_engine::TimeRulerColumn *ruler = rulerOf(view);
        return ruler ? ruler->zoneLabels() : QStringList();
    };

    // 1. Home: the pane shows a week from today until its first day is chosen.
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (CalendarPane *found : window.findChildren<CalendarPane *>()) {
                if (found->isVisible() && found->view() && !shown(found->controller()).isEmpty())
                    pane = found;
            }
            return pane != nullptr;
        },
        10s));
    ASSERT_EQ(shown(pane->controller()).size(), 7);
    EXPECT_EQ(shown(pane->controller()).first().date(), QDate::currentDate());
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && showsPage(PreferenceScreenType::home); }, 5s));
    chooseWeekStart();
    ASSERT_TRUE(test::spinUntil([&] { return !shown(pane->controller()).isEmpty() && shown(pane->controller()).first().date().dayOfWeek() == firstDay; }, 5s))
        << "the pane starts its week on the day chosen, at once";
    EXPECT_TRUE(settingsWindow());
    chooseNewYork();
    ASSERT_TRUE(test::spinUntil([&] { return zoneLabelsOf(pane->view()).size() == 2; }, 5s)) << "a second column of times in the pane";
    EXPECT_EQ(zoneLabelsOf(pane->view()).last(), text("New York"));
    grabStep(&window, QStringLiteral("42-home-pane-week-and-zone"));
    click(settingsWindow()->closeButton());
    ASSERT_TRUE(test::spinUntil([&] { return !settingsWindow(); }, 5s));

    // 2. The Calendar page's choices, made from the Home tab: the calendar tab (built once
    // before) shows them as soon as it is shown.
    controlKey(&window, Qt::Key_5);
    CalendarScreen *screen = nullptr;
    const auto shownScreen = [&] {
        for (CalendarScreen *found : window.findChildren<CalendarScreen *>()) {
            if (found->isVisible() && found->mainView() && !shown(found->mainController()).isEmpty())
                return found;
        }
        return static_cast<CalendarScreen *>(nullptr);
    };
    ASSERT_TRUE(test::spinUntil([&] { return (screen = shownScreen()); }, 10s));
    EXPECT_TRUE(zoneLabelsOf(screen->mainView()).isEmpty()) << "the Home page's zone is the pane's only";
    EXPECT_EQ(shown(screen->mainController()).first().date(), QDate::currentDate());
    controlKey(&window, Qt::Key_1);
    ASSERT_TRUE(test::spinUntil([&] { return !screen->isVisible(); }, 5s));
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && showsPage(PreferenceScreenType::home); }, 5s));
    click(settingsWindow()->entryButtons().at(settingsWindow()->entries().indexOf(PreferenceScreenType::calendar)));
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::calendar); }, 5s));
    chooseWeekStart();
    chooseNewYork();
    click(settingsWindow()->closeButton());
    ASSERT_TRUE(test::spinUntil([&] { return !settingsWindow(); }, 5s));
    controlKey(&window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return (screen = shownScreen()); }, 10s));
    EXPECT_TRUE(test::spinUntil([&] { return zoneLabelsOf(screen->mainView()).size() == 2; }, 5s)) << "a second column of times in the tab";
    EXPECT_TRUE(test::spinUntil(
        [&] { return !shown(screen->mainController()).isEmpty() && shown(screen->mainController()).first().date().dayOfWeek() == firstDay; }, 5s))
        << "the tab starts its week on the day chosen";
    grabStep(&window, QStringLiteral("43-calendar-tab-week-and-zone"));
}

// One switch of the user record, as a person flips it: one write of the users row and one
// of the sign-in's metadata, a second after the flip, and none after them.
TEST_F(SettingsProgram, OneSwitchOfTheUserRecordReachesTheBackendOnce)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    controlKey(settingsWindow()->currentPage(), Qt::Key_4);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::home); }, 5s));
    // The page is rebuilt as the record changes: the switch shown now.
    const auto soundSwitch = [&]() -> ToggleSwitch * {
        for (QWidget *row : settingsWindow()->currentPage()->findChildren<QWidget *>(text("Task completion sound"))) {
            if (auto *shown = row->findChild<ToggleSwitch *>(); shown && shown->isVisible())
                return shown;
        }
        return nullptr;
    };
    ASSERT_TRUE(test::spinUntil([] { return !named::isActive(QString::fromLatin1(UserRepository::kSaveDebounceTag)); }, 5s));
    test::spin(300ms);
    ASSERT_TRUE(test::spinUntil([&] { return soundSwitch() != nullptr; }, 5s));
    const int upsertsBefore = userUpserts();
    const int authUpdatesBefore = authUserUpdates();
    ASSERT_TRUE(soundSwitch()->isChecked());
    click(soundSwitch());
    EXPECT_EQ(providers->read(authControllerProvider).taskCompletionSound, false) << "published at once";
    ASSERT_TRUE(test::spinUntil([&] { return storedUserColumn(text("task_completion_sound")) == QJsonValue(false); }, 10s));
    test::spin(2500ms);
    EXPECT_EQ(userUpserts() - upsertsBefore, 1);
    EXPECT_EQ(authUserUpdates() - authUpdatesBefore, 1);
}

// The developer switch between the databases ends the program; a change of the user
// record still waiting out its one-second quiet reaches the users table first.
TEST_F(SettingsProgram, TheDatabaseSwitchWritesTheWaitingUserChangeBeforeItEnds)
{
    feedOlderThanBuildNotifier().setValue(true);
    const bool wasBeta = SharedPreferences::instance().getBool(text("useDebugDb")).value_or(false);
    const auto restore = qScopeGuard([wasBeta] {
        feedOlderThanBuildNotifier().setValue(false);
        SharedPreferences::instance().setBool(text("useDebugDb"), wasBeta);
    });
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    const auto developerButton = [&] {
        auto *found = settingsWindow()->currentPage()->findChild<ui::QuorinButton *>(text("Use Beta DB"));
        return found && found->isVisible() && !found->rect().isEmpty() ? found : nullptr;
    };
    controlKey(settingsWindow()->currentPage(), Qt::Key_1);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::general) && developerButton(); }, 5s));
    controlKey(settingsWindow()->currentPage(), Qt::Key_4);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::home); }, 5s));

    // 1. "30 minutes" is stored a second after it is chosen.
    const auto chooseDuration = [&](int choice) {
        click(dropdownOf(QStringLiteral("Default task duration"))->button());
        ASSERT_TRUE(test::spinUntil([&] { return openList() && openList()->rows().size() == 6; }, 5s));
        click(openList()->rows().at(choice));
        ASSERT_TRUE(test::spinUntil([&] { return !openList(); }, 5s));
    };
    chooseDuration(1);
    ASSERT_TRUE(test::spinUntil([&] { return storedUserColumn(text("task_default_duration_in_minutes")).toInt() == 30; }, 10s));
    ASSERT_TRUE(test::spinUntil([] { return !named::isActive(QString::fromLatin1(UserRepository::kSaveDebounceTag)); }, 5s));

    // 2. "45 minutes", then at once General's "Use Beta DB": the program ends only once
    // the 45 is stored.
    chooseDuration(2);
    controlKey(settingsWindow()->currentPage(), Qt::Key_1);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::general) && developerButton(); }, 5s));
    ui::QuorinButton *developer = developerButton();
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    safety.start(20s);
    std::optional<int> storedAtClick;
    QTimer::singleShot(0, developer, [&, developer] {
        storedAtClick = storedUserColumn(text("task_default_duration_in_minutes")).toInt();
        click(developer);
    });
    // The switch ends the application's loop, so it runs inside one.
    EXPECT_EQ(QCoreApplication::exec(), 0) << "ended by the switch, not by the safety timer";
    EXPECT_EQ(storedAtClick, std::optional<int>(30)) << "the 45 was still waiting when the switch was pressed";
    EXPECT_EQ(storedUserColumn(text("task_default_duration_in_minutes")).toInt(), 45);
    EXPECT_EQ(SharedPreferences::instance().getBool(text("useDebugDb")), std::optional<bool>(!wasBeta));
}

class SettingsProgramWithMail : public SettingsProgram {
protected:
    void SetUp() override
    {
        mailAccount = text("nora.work@example.com");
        SettingsProgram::SetUp();
    }
};

TEST_F(SettingsProgramWithMail, RemovingTheMailAccountOnIntegrationsTakesItOutOfTheRecordAndThePage)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    controlKey(open->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));
    auto accountRow = [&](const QString &address) {
        return open->currentPage()->findChild<QWidget *>(QStringLiteral("account:") + address);
    };
    ASSERT_TRUE(test::spinUntil([&] { return accountRow(mailAccount) && accountRow(email); }, 5s));
    grabStep(open, QStringLiteral("09-integrations-with-mail"));

    // The mail account brings the Mail entry; a click on each entry shows its page.
    using T = PreferenceScreenType;
    ASSERT_EQ(open->entries(), (QList<T>{T::general, T::integration, T::notification, T::home, T::mail, T::calendar}));
    for (const T type : open->entries()) {
        const QString name = preferenceScreenName(type);
        click(open->findChild<ui::QuorinButton *>(name));
        ASSERT_TRUE(test::spinUntil([&] { return showsPage(type); }, 5s)) << qPrintable(name);
        grabStep(open, QStringLiteral("10-") + name);
    }
    click(open->findChild<ui::QuorinButton *>(preferenceScreenName(T::integration)));
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(T::integration) && accountRow(mailAccount); }, 5s));

    click(accountRow(mailAccount)->findChild<ui::QuorinButton *>(QStringLiteral("disconnect")));
    ASSERT_TRUE(test::spinUntil([&] { return prefs().mailOAuths.value_or(QList<OAuthEntity>{}).isEmpty(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return !accountRow(mailAccount); }, 5s));
    EXPECT_TRUE(accountRow(email)) << "the calendar account stays";
    EXPECT_EQ(prefs().calendarOAuths.value_or(QList<OAuthEntity>{}).size(), 1);
}

// The Mail page's signatures: made, chosen as an account's default and deleted, each
// step seen on the page and in the user record, and the users table at the end.
// The Mail page's account colour: the account's swatch and colour name, and the palette
// of twelve in its box of 180 by 140; a tap on a colour closes it and writes the colour.
TEST_F(SettingsProgramWithMail, APersonGivesTheMailAccountAColourFromThePalette)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    ASSERT_TRUE(open->entries().contains(PreferenceScreenType::mail));
    click(open->entryButtons().at(open->entries().indexOf(PreferenceScreenType::mail)));
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::mail); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return dropdownOf(mailAccount); }, 5s));
    EXPECT_EQ(captionOf(mailAccount), QString()) << "no colour yet: no name";

    click(dropdownOf(mailAccount)->button());
    QWidget *picker = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            ui::Route *top = open->root()->topRoute();
            picker = top ? top->findChild<QWidget *>(text("accountColorPicker")) : nullptr;
            return picker && picker->isVisible();
        },
        5s));
    QStringList names;
    QList<QPoint> places;
    for (ui::QuorinButton *colour : picker->findChildren<ui::QuorinButton *>()) {
        names << colour->objectName();
        places << colour->geometry().topLeft();
        EXPECT_EQ(colour->size(), QSize(ui::ipx(32), ui::ipx(32)));
    }
    EXPECT_EQ(names, (QStringList{text("Red"), text("Orange"), text("Light Green"), text("Teal"), text("Indigo"), text("Purple"),
                                  text("Deep Orange"), text("Yellow"), text("Green"), text("Light Blue"), text("Deep Purple"),
                                  text("Brown")}));
    ASSERT_EQ(places.size(), 12);
    EXPECT_EQ(places.at(1).x() - places.at(0).x(), ui::ipx(40)) << "8 apart";
    EXPECT_EQ(places.at(4).x(), places.at(0).x()) << "four to a row";
    EXPECT_EQ(places.at(4).y() - places.at(0).y(), ui::ipx(40));
    QWidget *box = picker;
    while (box->parentWidget() && box->parentWidget() != open->root()->topRoute() && box->width() < ui::ipx(180))
        box = box->parentWidget();
    EXPECT_EQ(box->size(), QSize(ui::ipx(180), ui::ipx(140)));
    grabStep(open, QStringLiteral("31-account-colour-picker"));

    click(picker->findChild<ui::QuorinButton *>(text("Teal")));
    ASSERT_TRUE(test::spinUntil([&] { return !open->root()->topRoute()->findChild<QWidget *>(text("accountColorPicker")); }, 5s));
    EXPECT_EQ(userMap(text("mail_colors")), (QJsonObject{{mailAccount, "#009688"}}));
    ASSERT_TRUE(test::spinUntil([&] { return captionOf(mailAccount) == u"Teal"; }, 5s)) << qPrintable(captionOf(mailAccount));
    ASSERT_TRUE(test::spinUntil(
        [&] { return storedUserColumn(text("mail_colors")).toObject() == QJsonObject{{mailAccount, "#009688"}}; }, 10s));
}

TEST_F(SettingsProgramWithMail, APersonMakesSignaturesPicksADefaultAndDeletesIt)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    ui::QuorinButton *entry = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            entry = open->findChild<ui::QuorinButton *>(preferenceScreenName(PreferenceScreenType::mail));
            return entry && entry->isVisible() && !entry->rect().isEmpty();
        },
        5s));
    click(entry);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::mail); }, 5s));

    const auto page = [&] { return settingsWindow()->currentPage(); };
    // What the page shows now: a rebuild leaves the former rows hidden until they go.
    const auto shown = [&]<typename T>(T *, const QString &name) -> T * {
        for (T *child : page()->findChildren<T *>(name)) {
            if (child->isVisible())
                return child;
        }
        return nullptr;
    };
    const auto selector = [&] { return shown((ui::PopupAnchor *)nullptr, QStringLiteral("signatureSelector")); };
    const auto faceOf = [](ui::PopupAnchor *anchor) {
        auto *label = anchor ? anchor->findChild<ui::TextLabel *>(QStringLiteral("dropdownCaption")) : nullptr;
        return label ? label->text() : QString();
    };
    const auto defaultAnchor = [&] {
        QWidget *row = shown((QWidget *)nullptr, QStringLiteral("defaultSignature:") + mailAccount);
        return row ? row->findChild<ui::PopupAnchor *>() : nullptr;
    };
    // Opens a drop-down, reads what it offers and, given an entry, taps it.
    const auto offered = [&](ui::PopupAnchor *anchor, const QString &tap) {
        QStringList texts;
        [&] {
            ASSERT_TRUE(anchor);
            ASSERT_TRUE(test::spinUntil([&] { return !anchor->button()->rect().isEmpty(); }, 5s));
            click(anchor->button());
            ASSERT_TRUE(test::spinUntil([&] { return openList() && !openList()->rows().isEmpty(); }, 5s));
            ui::QuorinButton *chosen = nullptr;
            for (ui::QuorinButton *row : openList()->rows()) {
                auto *label = row->findChild<ui::TextLabel *>();
                texts << (label ? label->text() : QString());
                if (texts.last() == tap)
                    chosen = row;
            }
            if (chosen)
                click(chosen);
            else
                QTest::mouseClick(open->root()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
            ASSERT_TRUE(test::spinUntil([&] { return !openList(); }, 5s));
        }();
        return texts;
    };
    const auto numbers = [&] {
        QList<qint64> stored;
        for (const QJsonValue &entry : userEntityToJson(providers->read(authControllerProvider)).value(text("mail_signatures")).toArray())
            stored << qint64(entry.toObject().value(text("number")).toDouble());
        return stored;
    };

    // 1. No signatures yet: the list offers only "+ Create new", the default only "None".
    ASSERT_TRUE(test::spinUntil([&] { return selector() && defaultAnchor(); }, 5s));
    EXPECT_EQ(faceOf(selector()), text("Select signature"));
    EXPECT_EQ(offered(defaultAnchor(), QString()), QStringList{text("None")});
    EXPECT_EQ(offered(selector(), QString()), QStringList{text("+ Create new")});
    EXPECT_FALSE(shown((QWidget *)nullptr, QStringLiteral("deleteSignature")));

    // 2. Two made in a row: numbers 0 and 1, the newest shown with its editor.
    offered(selector(), text("+ Create new"));
    ASSERT_TRUE(test::spinUntil([&] { return faceOf(selector()) == u"Signature 1"; }, 5s)) << qPrintable(faceOf(selector()));
    EXPECT_EQ(numbers(), (QList<qint64>{0}));
    EXPECT_TRUE(shown((QWidget *)nullptr, QStringLiteral("signatureEditor")));
    EXPECT_EQ(offered(selector(), text("+ Create new")), (QStringList{text("Signature 1"), text("+ Create new")}));
    ASSERT_TRUE(test::spinUntil([&] { return faceOf(selector()) == u"Signature 2"; }, 5s)) << qPrintable(faceOf(selector()));
    EXPECT_EQ(numbers(), (QList<qint64>{0, 1}));
    grabStep(open, QStringLiteral("30-mail-signature-editor"));

    // 3. Signature 2 becomes the account's default.
    EXPECT_EQ(offered(defaultAnchor(), text("Signature 2")), (QStringList{text("None"), text("Signature 1"), text("Signature 2")}));
    ASSERT_TRUE(test::spinUntil([&] { return faceOf(defaultAnchor()) == u"Signature 2"; }, 5s));
    EXPECT_EQ(userMap(text("default_signatures")), (QJsonObject{{mailAccount, 1}}));

    // 4. Deleting it leaves Signature 1, no selection, and the account without a default.
    click(shown((ui::QuorinButton *)nullptr, QStringLiteral("deleteSignature")));
    ASSERT_TRUE(test::spinUntil([&] { return faceOf(selector()) == u"Select signature"; }, 5s));
    EXPECT_EQ(numbers(), (QList<qint64>{0}));
    EXPECT_FALSE(shown((QWidget *)nullptr, QStringLiteral("signatureEditor")));
    EXPECT_EQ(faceOf(defaultAnchor()), text("None"));
    EXPECT_EQ(userMap(text("default_signatures")), QJsonObject());

    // 5. The next one takes the freed number but not the account's default.
    offered(selector(), text("+ Create new"));
    ASSERT_TRUE(test::spinUntil([&] { return faceOf(selector()) == u"Signature 2"; }, 5s)) << qPrintable(faceOf(selector()));
    EXPECT_EQ(numbers(), (QList<qint64>{0, 1}));
    EXPECT_EQ(faceOf(defaultAnchor()), text("None"));

    // 6. Choosing Signature 1 shows it; the users table ends with what the page shows.
    offered(selector(), text("Signature 1"));
    ASSERT_TRUE(test::spinUntil([&] { return faceOf(selector()) == u"Signature 1"; }, 5s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const QJsonValue &row : peer.tableRows(text("users"))) {
                if (row.toObject().value(text("id")).toString() == userId)
                    return row.toObject().value(text("mail_signatures")).toArray().size() == 2 &&
                           row.toObject().value(text("default_signatures")).toObject().isEmpty();
            }
            return false;
        },
        10s));
}

// The first-use tips of the Integrations page: each Connect of calendars and mails shows
// what the service will be asked once, however the tip is closed, and then connects at once.
TEST_F(SettingsProgram, ConnectShowsThePermissionTipOnceAndItsContinueStartsTheConnection)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    controlKey(open->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));
    const auto row = [&](const char *name) { return settingsWindow()->currentPage()->findChild<QWidget *>(text(name)); };
    const auto tipAnchorOf = [&](const char *name) {
        QWidget *line = row(name);
        return line ? line->findChild<ui::PopupAnchor *>(QStringLiteral("connectTip")) : nullptr;
    };
    const auto shownTip = [&]() -> ui::TutorialTip * {
        ui::Route *top = settingsWindow()->root()->topRoute();
        ui::TutorialTip *tip = top ? top->findChild<ui::TutorialTip *>() : nullptr;
        return tip && tip->isVisible() ? tip : nullptr;
    };
    const auto doneList = [&] {
        return userEntityToJson(providers->read(authControllerProvider)).value(text("user_tutorial_done_list")).toArray();
    };

    // What each section's Connect started, seen on its way to the sign-in.
    const std::shared_ptr<PreferenceHooks> hooks = hooksOf(providers);
    QStringList started;
    const QHash<QString, PreferenceHooks::AccountActions> actions = hooks->accountActions;
    for (const QString &kind : {text("calendar"), text("mail")}) {
        hooks->accountActions[kind].connect = [&started, kind, through = actions.value(kind).connect](QString provider) {
            started << kind + u':' + provider;
            return through(provider);
        };
    }
    const auto restore = qScopeGuard([&] { hooks->accountActions = actions; });

    // 1. Every calendar and mail Connect carries the tip; Slack's does not.
    for (const char *name : {"calendar:google", "calendar:microsoft", "mail:google", "mail:microsoft"})
        EXPECT_TRUE(tipAnchorOf(name)) << name;
    ASSERT_TRUE(row("chat:slack"));
    EXPECT_FALSE(row("chat:slack")->findChild<ui::PopupAnchor *>(QStringLiteral("connectTip")));

    // 2. Gmail's Connect opens the mail tip instead of connecting.
    click(tipAnchorOf("mail:google")->button());
    ASSERT_TRUE(test::spinUntil([&] { return shownTip(); }, 5s));
    EXPECT_EQ(shownTip()->kind(), ui::FeatureTutorialType::gmailPermission);
    EXPECT_TRUE(started.isEmpty()) << "no sign-in before the tip is read";
    grabStep(open, QStringLiteral("40-integrations-permission-tip"));

    // 3. Its Continue closes it, records it as seen and starts the Gmail sign-in.
    click(shownTip()->button());
    ASSERT_TRUE(test::spinUntil([&] { return !shownTip(); }, 5s));
    EXPECT_EQ(started, QStringList{text("mail:google")});
    ASSERT_TRUE(test::spinUntil([&] { return doneList().contains(text("desktopGmailPermission")); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return row("mail:microsoft") && !tipAnchorOf("mail:microsoft"); }, 5s))
        << "seen once, the mail section connects at once";
    EXPECT_TRUE(row("mail:microsoft")->findChild<ui::QuorinButton *>(QStringLiteral("connect")));

    // 4. The calendar tip is its own: closed by a tap beside it, it is seen too, and
    // nothing connects.
    ASSERT_TRUE(tipAnchorOf("calendar:google"));
    click(tipAnchorOf("calendar:google")->button());
    ASSERT_TRUE(test::spinUntil([&] { return shownTip(); }, 5s));
    EXPECT_EQ(shownTip()->kind(), ui::FeatureTutorialType::gcalPermission);
    QTest::mouseClick(settingsWindow()->root()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(test::spinUntil([&] { return !shownTip(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return doneList().contains(text("desktopGcalPermission")); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return row("calendar:google") && !tipAnchorOf("calendar:google"); }, 5s));
    EXPECT_EQ(started, QStringList{text("mail:google")}) << "closing the tip connects nothing";
    EXPECT_TRUE(doneList().contains(text("desktopGmailPermission"))) << "the first one stays recorded";
}

// A Gmail account whose labels the local Gmail host serves and a Slack workspace beside
// the calendar account; Slack itself is unreachable, which the inbox filters do not need.
class SettingsProgramWithInboxFilters : public SettingsProgram {
protected:
    void SetUp() override
    {
        mailAccount = text("nora.work@example.com");
        gmail.setAccessToken(text("ya29.first"));
        gmail.batch().setAccessToken(text("ya29.first"));
        gmail.addLabel(QJsonObject{{"id", "INBOX"}, {"name", "INBOX"}, {"type", "system"}});
        gmail.addLabel(QJsonObject{{"id", "Label_7"}, {"name", "Work"}, {"type", "user"}});
        gmail.addLabel(QJsonObject{{"id", "CATEGORY_SOCIAL"}, {"name", "CATEGORY_SOCIAL"}, {"type", "system"}});
        gmail.addLabel(QJsonObject{{"id", "Label_9"}, {"name", "Travel"}, {"type", "user"}});
        setGmailApiRoot(gmail.baseUrl());
        batchRoot = gmail.batch().baseUrl();
        SlackApiSettings slack;
        slack.apiBase = QUrl(text("http://127.0.0.1:9/api/"));
        slack.maxRetries = 0;
        setSlackApiSettings(slack);
        OAuthEntity workspace;
        workspace.email = email;
        workspace.type = OAuthType::slack;
        workspace.accessToken = QJsonObject{{"access_token", "xoxp-1"}};
        MessageTeamEntity team;
        team.slackTeam.id = text("T0FJORD");
        team.slackTeam.name = text("Fjord Works");
        workspace.team = team;
        chatAccounts = {workspace};
        SettingsProgram::SetUp();
    }

    void TearDown() override
    {
        SettingsProgram::TearDown();
        setGmailApiRoot(QUrl(text("https://gmail.googleapis.com")));
        setSlackApiSettings(SlackApiSettings{});
    }

    // The user record's map `field` as it stands in the users table now.
    QJsonObject storedMap(const QString &field) const
    {
        for (const QJsonValue &row : peer.tableRows(text("users"))) {
            if (row.toObject().value(text("id")).toString() == userId)
                return row.toObject().value(field).toObject();
        }
        return {};
    }

    // The inbox filter page shown in the dialog over the settings window.
    template <typename Page> Page *filterPage() const
    {
        const QList<ui::Route *> routes = settingsWindow() ? settingsWindow()->root()->routes() : QList<ui::Route *>{};
        for (auto route = routes.rbegin(); route != routes.rend(); ++route) {
            if (auto *page = (*route)->findChild<Page *>(); page && page->isVisible())
                return page;
        }
        return nullptr;
    }

    // The shown row of `caption` (a rebuilt page keeps its old rows hidden until they go).
    QWidget *rowOn(QWidget *page, const QString &caption) const
    {
        for (QWidget *row : page ? page->findChildren<QWidget *>(caption) : QList<QWidget *>{}) {
            if (row->isVisible())
                return row;
        }
        return nullptr;
    }

    QString fieldOn(QWidget *page, const QString &caption) const
    {
        QWidget *row = rowOn(page, caption);
        auto *label = row ? row->findChild<ui::TextLabel *>(QStringLiteral("dropdownCaption")) : nullptr;
        return label ? label->text() : QString();
    }

    // The inbox filter button of the account row shown now on Integrations.
    ui::QuorinButton *filterButtonOf(const QString &rowName) const
    {
        QWidget *row = rowOn(settingsWindow()->currentPage(), QStringLiteral("account:") + rowName);
        return row ? row->findChild<ui::QuorinButton *>(QStringLiteral("inboxFilter")) : nullptr;
    }

    QString summaryOf(const QString &rowName) const
    {
        QWidget *row = rowOn(settingsWindow()->currentPage(), QStringLiteral("account:") + rowName);
        auto *label = row ? row->findChild<ui::TextLabel *>(QStringLiteral("inboxFilterSummary")) : nullptr;
        return label ? label->text() : QString();
    }

    // Opens the drop-down of `caption` on `page` and taps the choice `index`.
    template <typename Page> void choose(const QString &caption, int index, int choices)
    {
        QWidget *row = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (row = rowOn(filterPage<Page>(), caption)); }, 5s)) << qPrintable(caption);
        click(row->findChild<ui::PopupAnchor *>()->button());
        ASSERT_TRUE(test::spinUntil([&] { return openList() && openList()->rows().size() == choices; }, 5s))
            << qPrintable(caption) << " offers " << (openList() ? openList()->rows().size() : -1);
        click(openList()->rows().at(index));
        ASSERT_TRUE(test::spinUntil([&] { return !openList(); }, 5s));
    }

    test::GmailPeer gmail;
};

// An Outlook account beside the calendar one: its folders carry ids of their own, and
// the well-known ones the common ids of the labels (inbox, sent, archive).
class SettingsProgramWithOutlookFilters : public SettingsProgramWithInboxFilters {
protected:
    void SetUp() override
    {
        mailType = OAuthType::microsoft;
        graph.setAccessToken(text("ya29.first"));
        graph.setFolders(QJsonArray{
            QJsonObject{{"id", "AAMkAGI2-inbox"}, {"displayName", "Inbox"}, {"wellKnownName", "inbox"}},
            QJsonObject{{"id", "AAMkAGI2-sent"}, {"displayName", "Sent Items"}, {"wellKnownName", "sentitems"}},
            QJsonObject{{"id", "AAMkAGI2-archive"}, {"displayName", "Archive"}, {"wellKnownName", "archive"}},
            QJsonObject{{"id", "AAMkAGI2-clients"}, {"displayName", "Clients"}}});
        setGraphMailApiRoot(graph.graphRoot());
        SettingsProgramWithInboxFilters::SetUp();
    }

    void TearDown() override
    {
        SettingsProgramWithInboxFilters::TearDown();
        setGraphMailApiRoot(previousGraphRoot);
    }

    test::GraphMailPeer graph;
    QUrl previousGraphRoot = graphMailApiRoot();
};

TEST_F(SettingsProgramWithInboxFilters, APersonSetsTheInboxFilterOfAMailAccountAndOfAWorkspaceFromIntegrations)
{
    const QString slackKey = text("T0FJORD") + email;
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    controlKey(open->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));

    // 1. Without stored filters the rows read the defaults.
    ASSERT_TRUE(test::spinUntil([&] { return summaryOf(mailAccount) == u"Inbox Filter: All mails"; }, 5s))
        << qPrintable(summaryOf(mailAccount));
    EXPECT_EQ(summaryOf(slackKey), text("Inbox Filter: Direct messages, Mentions from channels"));
    grabStep(open, QStringLiteral("20-integrations-inbox-filters"));

    // 2. The mail row's filter button opens the account's page: "All", no "Labels".
    // The page rebuilds its rows as the accounts' details arrive: take the row shown now.
    ui::QuorinButton *filterButton = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (filterButton = filterButtonOf(mailAccount)); }, 5s));
    click(filterButton);
    MailInboxFilterAccountPage *mailPage = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (mailPage = filterPage<MailInboxFilterAccountPage>()) && mailPage->isVisible(); }, 5s));
    EXPECT_EQ(fieldOn(mailPage, text("Mails")), text("All"));
    EXPECT_FALSE(rowOn(mailPage, text("Labels")));
    ASSERT_TRUE(test::spinUntil([&] { return hooksOf(providers)->mailLabels(mailAccount).size() == 4; }, 10s))
        << "the account's labels arrive from the Gmail host";

    // 3. "With specific labels" (offered now that the account has labels of its own)
    // brings the "Labels" row, with nothing chosen yet.
    choose<MailInboxFilterAccountPage>(text("Mails"), 1, 3);
    ASSERT_TRUE(test::spinUntil([&] { return rowOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")); }, 5s));
    mailPage = filterPage<MailInboxFilterAccountPage>();
    EXPECT_EQ(fieldOn(mailPage, text("Mails")), text("With specific labels"));
    EXPECT_EQ(fieldOn(mailPage, text("Labels")), text("None"));
    EXPECT_EQ(userMap(text("mail_inbox_filter_types")), (QJsonObject{{mailAccount, "withSpecificLables"}}));

    // 4. The selector offers the account's own labels only; two taps in a row choose
    // both while it stays open.
    click(rowOn(mailPage, text("Labels"))->findChild<ui::PopupAnchor *>()->button());
    MailLabelSelector *selector = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (selector = popupOnTop<MailLabelSelector>()); }, 5s));
    QList<ui::QuorinButton *> labelRows = selector->findChildren<ui::QuorinButton *>();
    QStringList offered;
    for (ui::QuorinButton *row : labelRows)
        offered << row->objectName();
    EXPECT_EQ(offered, (QStringList{text("label:Label_7"), text("label:Label_9")}));
    click(selector->findChild<ui::QuorinButton *>(text("label:Label_9")));
    ASSERT_TRUE(test::spinUntil([&] { return selector->isChosen(text("Label_9")); }, 5s));
    click(selector->findChild<ui::QuorinButton *>(text("label:Label_7")));
    ASSERT_TRUE(test::spinUntil([&] { return selector->isChosen(text("Label_7")); }, 5s));
    EXPECT_EQ(userMap(text("mail_inbox_filter_label_ids")),
              (QJsonObject{{mailAccount, QJsonArray{"Label_9", "Label_7"}}}));
    grabStep(open, QStringLiteral("21-mail-inbox-filter-labels"));
    // A click beside the list closes it.
    QTest::mouseClick(open->root()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(test::spinUntil([&] { return !open->root()->topRoute()->findChild<MailLabelSelector *>(); }, 5s));
    mailPage = filterPage<MailInboxFilterAccountPage>();
    ASSERT_TRUE(mailPage);
    EXPECT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")) == u"Work,Travel"; }, 5s))
        << "in the labels' order: " << qPrintable(fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")));

    // 5. "None" hides the labels; choosing the labels again brings back those chosen.
    choose<MailInboxFilterAccountPage>(text("Mails"), 0, 3);
    ASSERT_TRUE(test::spinUntil([&] { return !rowOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")); }, 5s));
    EXPECT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Mails")) == u"None"; }, 5s));
    choose<MailInboxFilterAccountPage>(text("Mails"), 1, 3);
    ASSERT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")) == u"Work,Travel"; }, 5s));

    // 6. The users table receives the latest filter through the record's throttle.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return storedMap(text("mail_inbox_filter_types")) == QJsonObject{{mailAccount, "withSpecificLables"}} &&
                   storedMap(text("mail_inbox_filter_label_ids")) ==
                       QJsonObject{{mailAccount, QJsonArray{"Label_9", "Label_7"}}};
        },
        10s));

    // 7. The close button ends the dialog; the row's summary names the labels.
    click(filterPage<MailInboxFilterAccountPage>()->findChild<QWidget *>(QStringLiteral("close")));
    ASSERT_TRUE(test::spinUntil([&] { return !filterPage<MailInboxFilterAccountPage>(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return summaryOf(mailAccount) == u"Inbox Filter: With labels [Work,Travel]"; }, 5s))
        << qPrintable(summaryOf(mailAccount));

    // 8. The workspace's page: "All" and "Mentions"; channels never offer "All".
    QWidget *chatRow = rowOn(open->currentPage(), QStringLiteral("account:") + slackKey);
    click(chatRow->findChild<ui::QuorinButton *>(QStringLiteral("inboxFilter")));
    ChatInboxFilterTeamPage *chatPage = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (chatPage = filterPage<ChatInboxFilterTeamPage>()) && chatPage->isVisible(); }, 5s));
    EXPECT_EQ(fieldOn(chatPage, text("Direct messages")), text("All"));
    EXPECT_EQ(fieldOn(chatPage, text("Channels")), text("Mentions"));
    grabStep(open, QStringLiteral("22-chat-inbox-filter"));
    choose<ChatInboxFilterTeamPage>(text("Direct messages"), 0, 3);
    ASSERT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<ChatInboxFilterTeamPage>(), text("Direct messages")) == u"None"; }, 5s));
    choose<ChatInboxFilterTeamPage>(text("Channels"), 0, 2);
    ASSERT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<ChatInboxFilterTeamPage>(), text("Channels")) == u"None"; }, 5s));
    EXPECT_EQ(userMap(text("message_dm_inbox_filter_types")), (QJsonObject{{slackKey, "none"}}));
    EXPECT_EQ(userMap(text("message_channel_inbox_filter_types")), (QJsonObject{{slackKey, "none"}}));
    click(filterPage<ChatInboxFilterTeamPage>()->findChild<QWidget *>(QStringLiteral("close")));
    ASSERT_TRUE(test::spinUntil([&] { return !filterPage<ChatInboxFilterTeamPage>(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return summaryOf(slackKey) == u"Inbox Filter: None"; }, 5s)) << qPrintable(summaryOf(slackKey));
    EXPECT_EQ(summaryOf(mailAccount), text("Inbox Filter: With labels [Work,Travel]")) << "each account keeps its own";
}

// Each dialog of the Notifications page closes by its header's glyph and by Escape, the
// settings window staying open; the other dialogs and popups opened in the window close
// by Escape as well, and the Escape after them closes the window.
TEST_F(SettingsProgramWithInboxFilters, EveryDialogInTheSettingsWindowClosesByItsGlyphAndByEscape)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    controlKey(settingsWindow()->currentPage(), Qt::Key_3);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::notification); }, 5s));

    struct Dialog {
        QString row;
        std::function<QWidget *()> shown;
    };
    const QList<Dialog> dialogs{
        {mailAccount, [this]() -> QWidget * { return filterPage<MailNotificationAccountPage>(); }},
        {text("Fjord Works"), [this]() -> QWidget * { return filterPage<ChatNotificationTeamPage>(); }}};
    for (const Dialog &dialog : dialogs) {
        for (const bool byEscape : {false, true}) {
            SCOPED_TRACE(qPrintable(dialog.row + (byEscape ? u" by Escape" : u" by its glyph")));
            // The page is rebuilt as the accounts' details arrive: the button that stays.
            QPointer<ui::QuorinButton> opener;
            QElapsedTimer steady;
            ASSERT_TRUE(test::spinUntil(
                [&] {
                    QWidget *row = rowOn(settingsWindow()->currentPage(), dialog.row);
                    auto *found = row ? row->findChild<ui::QuorinButton *>(text("notificationPreferences")) : nullptr;
                    if (!found || found != opener || !found->isVisible())
                        steady.start();
                    opener = found;
                    return found && steady.elapsed() >= 300;
                },
                5s));
            click(opener);
            QWidget *shown = nullptr;
            ASSERT_TRUE(test::spinUntil([&] { return (shown = dialog.shown()); }, 5s));
            if (!byEscape)
                grabStep(&window, QStringLiteral("41-notification-dialog"));
            if (byEscape) {
                QTest::keyClick(shown, Qt::Key_Escape);
            } else {
                QWidget *close = shown->findChild<QWidget *>(text("close"));
                ASSERT_TRUE(close) << "a close glyph in the header";
                click(close);
            }
            ASSERT_TRUE(test::spinUntil([&] { return !dialog.shown(); }, 5s));
            EXPECT_TRUE(settingsWindow() && settingsWindow()->isVisible()) << "the settings window stays";
        }
    }

    // Integrations: the mail account's inbox filter dialog, and a drop-down list in it.
    controlKey(settingsWindow()->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));
    ui::QuorinButton *filterButton = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (filterButton = filterButtonOf(mailAccount)); }, 5s));
    click(filterButton);
    ASSERT_TRUE(test::spinUntil([&] { return filterPage<MailInboxFilterAccountPage>(); }, 5s));
    QWidget *mails = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (mails = rowOn(filterPage<MailInboxFilterAccountPage>(), text("Mails"))); }, 5s));
    click(mails->findChild<ui::PopupAnchor *>()->button());
    ASSERT_TRUE(test::spinUntil([&] { return openList(); }, 5s));
    QTest::keyClick(openList(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !openList(); }, 5s));
    EXPECT_TRUE(filterPage<MailInboxFilterAccountPage>()) << "the list's Escape leaves the dialog under it";
    QTest::keyClick(filterPage<MailInboxFilterAccountPage>(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !filterPage<MailInboxFilterAccountPage>(); }, 5s));
    ASSERT_TRUE(settingsWindow());

    // Calendar: the time-zone picker. As in any text field, the first Escape in its search
    // leaves the field, the next closes the picker.
    controlKey(settingsWindow()->currentPage(), Qt::Key_7);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::calendar); }, 5s));
    click(dropdownOf(text("Secondary Timezone"))->button());
    TimeZonePicker *picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (picker = popupOnTop<TimeZonePicker>()); }, 5s));
    // The keyboard goes to the active window (a display without a window manager
    // activates none by itself).
    window.activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window.isActiveWindow(); }, 5s));
    picker->searchField()->input()->setFocus();
    ASSERT_TRUE(test::spinUntil([&] { return picker->searchField()->input()->hasFocus(); }, 5s));
    QTest::keyClick(picker->searchField()->input(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !picker->searchField()->input()->hasFocus(); }, 5s));
    EXPECT_TRUE(popupOnTop<TimeZonePicker>());
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !popupOnTop<TimeZonePicker>(); }, 5s));
    ASSERT_TRUE(settingsWindow());

    // Nothing is left over the window: Escape closes it.
    QTest::keyClick(settingsWindow()->currentPage(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !settingsWindow(); }, 5s));
}

// The inbox filter tip: a mail account connected from the page shows, on its filter
// button, what the filters do once; after that the button opens the filter page. The
// provider's sign-in (a browser round trip) is stood in for by storing the account as the
// sign-in does; everything after it is the page's own.
TEST_F(SettingsProgramWithInboxFilters, AMailAccountConnectedHereShowsTheInboxFilterTipOnceOnItsFilterButton)
{
    const QString added = text("nora.trips@example.com");
    const std::shared_ptr<PreferenceHooks> hooks = hooksOf(providers);
    const QHash<QString, PreferenceHooks::AccountActions> actions = hooks->accountActions;
    state::ProviderContainer *container = providers;
    hooks->accountActions[text("mail")].connect = [container, added](QString provider) -> QCoro::Task<bool> {
        if (provider != u"google" || container->isDisposed())
            co_return false;
        // The sign-in takes a browser round trip; the local record meanwhile reads itself
        // again after the tip's write to the user record.
        for (int wait = 0; wait < 4 || !container->read(localPrefControllerProvider).valueOrNull(); ++wait) {
            auto pause = QCoro::sleepFor(100ms);
            co_await pause;
            if (container->isDisposed() || wait > 50)
                co_return false;
        }
        const std::shared_ptr<LocalPrefController> local = container->notifier(localPrefControllerProvider);
        const LocalPrefEntity *record = local->state().valueOrNull();
        QList<OAuthEntity> list = record ? record->mailOAuths.value_or(QList<OAuthEntity>{}) : QList<OAuthEntity>{};
        list << test::storedGoogleCalendarAccount(added);
        LocalPrefUpdate change;
        change.mailOAuths = list;
        auto storing = local->update(change);
        co_await storing;
        co_return true;
    };
    const auto restore = qScopeGuard([&] { hooks->accountActions = actions; });

    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    controlKey(open->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));
    const auto accountRow = [&](const QString &address) { return rowOn(settingsWindow()->currentPage(), QStringLiteral("account:") + address); };
    const auto filterTip = [&](const QString &address) {
        QWidget *line = accountRow(address);
        return line ? line->findChild<ui::PopupAnchor *>(QStringLiteral("inboxFilterTip")) : nullptr;
    };
    const auto shownTip = [&]() -> ui::TutorialTip * {
        ui::Route *top = settingsWindow()->root()->topRoute();
        ui::TutorialTip *tip = top ? top->findChild<ui::TutorialTip *>() : nullptr;
        return tip && tip->isVisible() ? tip : nullptr;
    };
    ASSERT_TRUE(test::spinUntil([&] { return accountRow(mailAccount); }, 5s));
    EXPECT_FALSE(filterTip(mailAccount)) << "an account stored before the page opened shows no tip";

    // 1. Gmail's Connect: the permission tip, then its Continue connects the account.
    QWidget *gmail = rowOn(settingsWindow()->currentPage(), text("mail:google"));
    ASSERT_TRUE(gmail);
    click(gmail->findChild<ui::QuorinButton *>(QStringLiteral("connect")));
    ASSERT_TRUE(test::spinUntil([&] { return shownTip(); }, 5s));
    click(shownTip()->button());
    ASSERT_TRUE(test::spinUntil([&] { return filterTip(added); }, 10s)) << "the new account's filter button carries the tip";
    EXPECT_FALSE(filterTip(mailAccount));

    // 2. Its tap shows the tip, not the filter page; "Got it" closes it for good.
    click(filterTip(added)->button());
    ASSERT_TRUE(test::spinUntil([&] { return shownTip(); }, 5s));
    EXPECT_EQ(shownTip()->kind(), ui::FeatureTutorialType::inboxFilter);
    EXPECT_FALSE(filterPage<MailInboxFilterAccountPage>());
    grabStep(open, QStringLiteral("41-integrations-inbox-filter-tip"));
    click(shownTip()->button());
    ASSERT_TRUE(test::spinUntil([&] { return !shownTip(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] {
        return userEntityToJson(providers->read(authControllerProvider)).value(text("user_tutorial_done_list")).toArray().contains(text("desktopInboxFilter"));
    }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return accountRow(added) && !filterTip(added); }, 5s));

    // 3. The next tap opens the account's filter page.
    click(accountRow(added)->findChild<ui::QuorinButton *>(QStringLiteral("inboxFilter")));
    ASSERT_TRUE(test::spinUntil([&] { return filterPage<MailInboxFilterAccountPage>() && filterPage<MailInboxFilterAccountPage>()->isVisible(); }, 5s));
}

// The label selector of an Outlook account keys its folders as the inbox filters them:
// the well-known folders by their common ids, which are never offered, the others by
// their own ids.
TEST_F(SettingsProgramWithOutlookFilters, TheOutlookLabelSelectorOffersTheAccountsOwnFoldersByTheIdsTheFilterUses)
{
    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    PreferenceWindow *open = settingsWindow();
    controlKey(open->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return !hooksOf(providers)->mailLabels(mailAccount).isEmpty(); }, 10s))
        << "the account's folders arrive from the Graph host";
    ui::QuorinButton *filterButton = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (filterButton = filterButtonOf(mailAccount)); }, 5s));
    click(filterButton);
    ASSERT_TRUE(test::spinUntil([&] { return filterPage<MailInboxFilterAccountPage>(); }, 5s));

    // 1. "With specific labels" brings the "Labels" row.
    choose<MailInboxFilterAccountPage>(text("Mails"), 1, 3);
    ASSERT_TRUE(test::spinUntil([&] { return rowOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")); }, 5s));

    // 2. Only the folder of the account's own is offered, under its own id.
    click(rowOn(filterPage<MailInboxFilterAccountPage>(), text("Labels"))->findChild<ui::PopupAnchor *>()->button());
    MailLabelSelector *selector = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (selector = popupOnTop<MailLabelSelector>()); }, 5s));
    QStringList offered;
    for (ui::QuorinButton *row : selector->findChildren<ui::QuorinButton *>())
        offered << row->objectName();
    EXPECT_EQ(offered, QStringList{text("label:AAMkAGI2-clients")});

    // 3. Tapped, it is chosen and stored for the account by that id.
    ASSERT_TRUE(selector->findChild<ui::QuorinButton *>(text("label:AAMkAGI2-clients")));
    click(selector->findChild<ui::QuorinButton *>(text("label:AAMkAGI2-clients")));
    ASSERT_TRUE(test::spinUntil([&] { return selector->isChosen(text("AAMkAGI2-clients")); }, 5s));
    EXPECT_EQ(userMap(text("mail_inbox_filter_label_ids")), (QJsonObject{{mailAccount, QJsonArray{"AAMkAGI2-clients"}}}));

    // 4. The row names it, and so does the account's summary once the dialog is closed;
    // the users table holds it.
    QTest::mouseClick(open->root()->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(test::spinUntil([&] { return !open->root()->topRoute()->findChild<MailLabelSelector *>(); }, 5s));
    EXPECT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")) == u"Clients"; }, 5s))
        << qPrintable(fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Labels")));
    click(filterPage<MailInboxFilterAccountPage>()->findChild<QWidget *>(QStringLiteral("close")));
    ASSERT_TRUE(test::spinUntil([&] { return !filterPage<MailInboxFilterAccountPage>(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return summaryOf(mailAccount) == u"Inbox Filter: With labels [Clients]"; }, 5s))
        << qPrintable(summaryOf(mailAccount));
    ASSERT_TRUE(test::spinUntil(
        [&] { return storedMap(text("mail_inbox_filter_label_ids")).value(mailAccount) == QJsonArray{"AAMkAGI2-clients"}; }, 10s));
}

// The mail account holds a mail of today in its inbox.
class SettingsProgramWithTodaysMail : public SettingsProgramWithInboxFilters {
protected:
    void SetUp() override
    {
        const QString sent = QLocale::c().toString(QDateTime::currentDateTime(), text("ddd, d MMM yyyy HH:mm:ss t"));
        QJsonObject message = mail_test::gmailMessageJson(messageId, text("t-agenda"), {text("INBOX")}, text("Agenda"), sent);
        message.insert(text("internalDate"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        gmail.addThread(mail_test::gmailThreadJson(text("t-agenda"), {message}));
        SettingsProgramWithInboxFilters::SetUp();
    }

    // The inbox reads the tasks made from its items and the user's marks on them.
    void addTables() override
    {
        tasks = std::make_unique<testpeer::TaskBackend>(peer);
        peer.addTable(testpeer::inboxConfigTable());
    }

    // Whether the Home tab's inbox shows the mail now.
    bool homeListsTheMail() const
    {
        const QString itemId = text("mail_google_") + mailAccount + u'_' + messageId;
        const QList<inbox::InboxEntity> items = homeInboxItems(window);
        return std::any_of(items.cbegin(), items.cend(), [&](const inbox::InboxEntity &item) { return item.id == itemId; });
    }

    const QString messageId = text("m-agenda");
    std::unique_ptr<testpeer::TaskBackend> tasks;
};

// "None" as the mail account's inbox filter takes its mails out of the Home tab's inbox
// while the settings window is still open, and "All" brings them back.
TEST_F(SettingsProgramWithTodaysMail, TheMailFilterNoneTakesTheAccountsMailsOutOfTheHomeInboxAtOnce)
{
    window.resize(1400, 900);
    ASSERT_TRUE(test::spinUntil([&] { return homeListsTheMail(); }, 20s)) << "the mail of today is listed";

    controlKey(&window, Qt::Key_Comma);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow() && settingsWindow()->isVisible(); }, 5s));
    controlKey(settingsWindow()->currentPage(), Qt::Key_2);
    ASSERT_TRUE(test::spinUntil([&] { return showsPage(PreferenceScreenType::integration); }, 5s));
    ui::QuorinButton *filterButton = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (filterButton = filterButtonOf(mailAccount)); }, 5s));
    click(filterButton);
    ASSERT_TRUE(test::spinUntil([&] { return filterPage<MailInboxFilterAccountPage>(); }, 5s));

    // Each choice loads the day again: what the list shows once that load has ended.
    int loadsEnded = 0;
    const state::ProviderSubscription loads = providers->listen(
        inbox::inboxFetchingNotifier, [&](const std::optional<bool> *, const std::optional<bool> &fetching) {
            if (fetching == false)
                ++loadsEnded;
        });
    const auto listedAfterReload = [&](int endedBefore) -> std::optional<bool> {
        if (!test::spinUntil(
                [&] { return loadsEnded > endedBefore && providers->read(inbox::inboxFetchResultNotifier) == true; }, 10s))
            return std::nullopt;
        return homeListsTheMail();
    };

    int ended = loadsEnded;
    choose<MailInboxFilterAccountPage>(text("Mails"), 0, 3);
    ASSERT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Mails")) == u"None"; }, 5s));
    EXPECT_EQ(listedAfterReload(ended), std::optional<bool>(false)) << "the account's mail leaves the Home inbox";
    EXPECT_TRUE(settingsWindow() && filterPage<MailInboxFilterAccountPage>()) << "while the settings stay open";

    ended = loadsEnded;
    choose<MailInboxFilterAccountPage>(text("Mails"), 2, 3);
    ASSERT_TRUE(test::spinUntil([&] { return fieldOn(filterPage<MailInboxFilterAccountPage>(), text("Mails")) == u"All"; }, 5s));
    EXPECT_EQ(listedAfterReload(ended), std::optional<bool>(true)) << "and comes back with \"All\"";
}

// The program as a person starts it signed out: the demonstration workspace.
class SignedOutSettingsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
        ASSERT_TRUE(test::spinUntil([&] { return test::runningContainer(gate) != nullptr; }, 20s))
            << qPrintable(gate->splash()->failureText());
        providers = &test::runningContainer(gate)->providers();
    }

    void TearDown() override
    {
        if (PreferenceWindow *open = openedPreferenceWindow())
            open->close();
        test::spin(50ms);
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
    }

    test::PinnedDemoDay demoDay;
    test::TempHome home;
    test::SourceTreeProgram surroundings;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    state::ProviderContainer *providers = nullptr;
};

// The demonstration inbox follows each mail account's inbox filter as the filter page
// stores it in the user record: "None" takes the account's mails out of the Home inbox
// at once and leaves the other account's, specific labels keep the mails under them, and
// "All" brings the inbox back.
TEST_F(SignedOutSettingsProgram, TheDemoInboxFollowsEachMailAccountsInboxFilterAtOnce)
{
    const QString gmail = QString::fromLatin1(kDemoGmailAccount);
    const QString outlook = QString::fromLatin1(kDemoOutlookAccount);
    window.resize(1400, 900);
    // The mails the Home tab's inbox lists now, each with its labels.
    const auto listed = [&] {
        QList<LinkedMailEntity> mails;
        for (const inbox::InboxEntity &item : homeInboxItems(window)) {
            if (item.linkedMail)
                mails.append(*item.linkedMail);
        }
        return mails;
    };
    const auto countOf = [&](const QString &account) {
        const QList<LinkedMailEntity> mails = listed();
        return std::count_if(mails.cbegin(), mails.cend(), [&](const LinkedMailEntity &mail) { return mail.hostMail == account; });
    };
    const auto setFilter = [&](MailInboxFilterType type, const QStringList &labels) {
        UserEntity user = providers->read(authControllerProvider);
        user.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{{gmail, type}};
        user.mailInboxFilterLabelIds = QMap<QString, QStringList>{{gmail, labels}};
        providers->notifier(authControllerProvider)->updateUser(user);
    };
    ASSERT_TRUE(test::spinUntil([&] { return countOf(gmail) > 0 && countOf(outlook) > 0; }, 20s))
        << "the demonstration day lists mails of both accounts";
    const qsizetype gmailMails = countOf(gmail);
    const qsizetype outlookMails = countOf(outlook);

    setFilter(MailInboxFilterType::none, {});
    EXPECT_TRUE(test::spinUntil([&] { return countOf(gmail) == 0; }, 5s)) << countOf(gmail) << " mails of the account stay";
    EXPECT_EQ(countOf(outlook), outlookMails) << "the other account's mails stay";

    const QStringList labels{QStringLiteral("UNREAD"), QStringLiteral("STARRED")};
    setFilter(MailInboxFilterType::withSpecificLables, labels);
    ASSERT_TRUE(test::spinUntil([&] { return countOf(gmail) > 0; }, 5s)) << "the day has unread or starred mails";
    for (const LinkedMailEntity &mail : listed()) {
        if (mail.hostMail == gmail) {
            const QStringList carried = mail.labelIds.value_or(QStringList());
            EXPECT_TRUE(carried.contains(labels.at(0)) || carried.contains(labels.at(1))) << qPrintable(mail.messageId);
        }
    }

    setFilter(MailInboxFilterType::all, {});
    EXPECT_TRUE(test::spinUntil([&] { return countOf(gmail) == gmailMails; }, 5s)) << countOf(gmail) << " of " << gmailMails;
    EXPECT_EQ(countOf(outlook), outlookMails);
}
