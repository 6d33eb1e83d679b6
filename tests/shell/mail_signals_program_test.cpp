// The mail tab's signals in the started program, as a person meets them: the tab entry's
// unread dot from the inbox labels' counts, and the title bar's refresh button that spins
// while the labels load, reloads them on Ctrl+R and flashes when their load failed.
#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/google/batch_requests.h"
#include "app/db/app_database.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/oauth_entity.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/root/app_root.h"
#include "app/root/app_router.h"
#include "app/root/splash_gate.h"
#include "app/shell/main_shell.h"
#include "app/shell/refresh_button.h"
#include "app/shell/shell_body.h"
#include "app/shell/tab_bar.h"
#include "app/ui/design_system.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kGmail = QStringLiteral("noor.lindqvist@gmail.example");

QJsonObject gmailLabel(const char *id, const char *type, int unread, int total)
{
    return {{"id", id}, {"name", id}, {"type", type}, {"messagesUnread", unread}, {"messagesTotal", total},
            {"threadsUnread", unread}, {"threadsTotal", total}};
}

// A person's key press with Ctrl, delivered to the focused widget of the window.
void pressCtrl(QWidget *window, Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
}

shell::TabButton *tabEntry(QWidget &window, TabType tab)
{
    for (shell::TabButton *entry : window.findChildren<shell::TabButton *>()) {
        if (entry->tab() == tab && entry->isVisible())
            return entry;
    }
    return nullptr;
}

bool spinnerShows(shell::RefreshButton *button)
{
    const auto spinners = button->findChildren<ui::LoadingSpinner *>();
    return std::any_of(spinners.cbegin(), spinners.cend(), [](const ui::LoadingSpinner *s) { return s->isVisible(); });
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// The button at rest and staying so for a quarter second: a load queued behind another
// starts right after the first one ends.
bool comesToRest(shell::RefreshButton *button, std::chrono::milliseconds timeout)
{
    const auto idle = [button] { return !spinnerShows(button) && button->look() == shell::RefreshLook::idle; };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout.count()) {
        if (quorin::test::spinUntil(idle, 100ms)) {
            quorin::test::spin(250ms);
            if (idle())
                return true;
        }
    }
    return false;
}

// How many pixels of the entry's top right corner, where the dot stands, are in the
// dot's colour.
int dotPixels(shell::TabButton *entry)
{
    const QImage image = entry->grab().toImage();
    int pixels = 0;
    for (int y = 0; y < image.height() / 2; ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x)
            pixels += near(image.pixelColor(x, y), ui::schemeAccentColor());
    }
    return pixels;
}

} // namespace

TEST(MailSignalsProgram, TheMailEntrysDotAndTheRefreshButtonFollowTheLabelLoads)
{
    quorin::test::TempHome home;
    quorin::test::SourceTreeProgram tree;
    quorin::test::storeSignedInSession(QStringLiteral("noor.lindqvist@example.com"));

    quorin::test::GmailPeer gmail;
    // The stored account's access token, good for another hour.
    gmail.setAccessToken(QStringLiteral("ya29.first"));
    gmail.addLabel(gmailLabel("INBOX", "system", 2, 9));
    gmail.addLabel(gmailLabel("SENT", "system", 0, 4));
    setGmailApiRoot(gmail.baseUrl());
    setGoogleBatchBaseUrl(gmail.batch().baseUrl());
    integrations::resetCredentialsCache();
    LocalPrefEntity stored;
    stored.mailOAuths = QList<OAuthEntity>{quorin::test::storedGoogleCalendarAccount(kGmail)};
    stored.desktopTabValuesV2 = QList<TabType>{TabType::home, TabType::task, TabType::mail, TabType::messages,
                                               TabType::calendar};
    quorin::test::storePrefRecord(stored);
    // The start's own label load waits at the peer until the test lets it answer.
    gmail.holdLabelListings(true);

    signedInNotifier().setValue(false);
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = quorin::test::startProgram(window, plugins, owner, modules);
    const auto cleanUp = qScopeGuard([&] {
        gmail.holdLabelListings(false);
        quorin::test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        setGmailApiRoot(QUrl(QStringLiteral("https://gmail.googleapis.com")));
        setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
        integrations::setIntegrationPrefs(nullptr);
        integrations::resetCredentialsCache();
        signedInNotifier().setValue(false);
        QCoro::waitFor(db::appDatabase().clearAllTables());
    });

    shell::MainShell *shell = nullptr;
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        auto *app = gate->phase() == root::SplashGate::Phase::running ? qobject_cast<root::App *>(gate->currentApp()) : nullptr;
        if (!app || !app->router() || app->router()->location() != QLatin1String("/"))
            return false;
        shell = qobject_cast<shell::MainShell *>(app->router()->page());
        return shell && shell->body() && tabEntry(window, TabType::mail);
    }, 20s)) << qPrintable(gate->splash()->failureText());
    // The welcome card a first desktop start shows goes first.
    quorin::test::spin(300ms);
    while (window.routes().size() > 1)
        window.pop();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return gmail.heldRequests() >= 1; }, 10s)) << "the start loads the labels";

    auto *refresh = shell->findChild<shell::RefreshButton *>();
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return refresh->isVisible(); }, 5s));
    shell::TabButton *mailEntry = tabEntry(window, TabType::mail);
    EXPECT_FALSE(mailEntry->showsUnreadDot()) << "no label has come yet";
    EXPECT_EQ(dotPixels(mailEntry), 0);

    // Ctrl+3 opens the mail tab while its labels still load: the button spins.
    pressCtrl(&window, Qt::Key_3);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::mail);
    EXPECT_TRUE(quorin::test::spinUntil([&] { return spinnerShows(refresh); }, 2s));
    EXPECT_EQ(refresh->look(), shell::RefreshLook::busy);

    // The labels come: the spinner stops and the entry shows its dot for the two unread
    // inbox mails.
    gmail.holdLabelListings(false);
    EXPECT_TRUE(comesToRest(refresh, 30s));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return dotPixels(mailEntry) > 4; }, 5s)) << "the mail entry shows its dot";
    EXPECT_TRUE(mailEntry->showsUnreadDot());

    // Ctrl+R asks for the labels again and spins until they come; the inbox has been read
    // meanwhile, so the dot goes.
    const qsizetype listingsBefore = gmail.requestsTo(quorin::test::gmailPeerPath({"labels"})).size();
    gmail.addLabel(gmailLabel("INBOX", "system", 0, 9));
    gmail.holdLabelListings(true);
    pressCtrl(&window, Qt::Key_R);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return gmail.heldRequests() >= 1; }, 10s)) << "Ctrl+R reloads the labels";
    EXPECT_GT(gmail.requestsTo(quorin::test::gmailPeerPath({"labels"})).size(), listingsBefore);
    EXPECT_TRUE(quorin::test::spinUntil([&] { return spinnerShows(refresh); }, 2s));
    gmail.holdLabelListings(false);
    EXPECT_TRUE(comesToRest(refresh, 30s));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return dotPixels(mailEntry) == 0; }, 5s)) << "the read inbox leaves no dot";
    EXPECT_FALSE(mailEntry->showsUnreadDot());

    // A reload whose label listing fails flashes the icon in the error colour and then
    // turns it back.
    gmail.failListing(QStringLiteral("labels"), 500, QStringLiteral("Backend Error"));
    const QColor resting = refresh->iconColor();
    pressCtrl(&window, Qt::Key_R);
    EXPECT_TRUE(quorin::test::spinUntil([&] { return near(refresh->iconColor(), ui::schemeAccentColor()); }, 5s))
        << qPrintable(refresh->iconColor().name());
    EXPECT_TRUE(quorin::test::spinUntil([&] { return refresh->look() == shell::RefreshLook::idle; }, 6s));
    EXPECT_TRUE(near(refresh->iconColor(), resting)) << qPrintable(refresh->iconColor().name());
    EXPECT_FALSE(mailEntry->showsUnreadDot());
}
