// The compose window of a signed-in user, in the started program: the sending account's
// signature as the user record keeps it, the signature menu, and contact suggestions from
// the contacts the connected accounts brought in.

#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/features/mail/ui/compose/html_editor_toolbar.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/root/splash_gate.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kSignedInPassword = QStringLiteral("fjord-lantern-17");
const QString kSignedInUser = QStringLiteral("maya.lindqvist@example.com");
// Differs from the sign-in address on purpose of the lookup: the default signature is keyed by the
// mail account's address, not by the user's.
const QString kSignedInGmail = QStringLiteral("maya.lindqvist@gmail.example");

void pressOn(QWidget *widget)
{
    // ASSERT_TRUE returns from this helper only. A null widget is recorded as a failure and gets
    // no click, but the calling test runs on.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

TEST(ComposeSignedIn, TheAccountsSignatureTheSignatureMenuAndTheConnectedAccountsContacts)
{
    // Declared first and so destroyed last, after the peers, the window and everything else that
    // is local to the test.
    test::TempHome home;
    testpeer::BackendPeer backendPeer;
    ASSERT_TRUE(backendPeer.start());
    QFile columns(test::buildPath("QUORIN_SOURCE_DIR", "/tests/features/auth/data/fixtures/user_full.json"));
    ASSERT_TRUE(columns.open(QIODevice::ReadOnly));
    // Only the fixture's key names are used, as the table's column list; its values play no part.
    // The table has to be known before the row is upserted below.
    backendPeer.addTable({QStringLiteral("users"), QJsonDocument::fromJson(columns.readAll()).object().keys(), QStringLiteral("id"),
                          QStringLiteral("id")});
    const QString userId = backendPeer.createUser(kSignedInUser, kSignedInPassword);
    QTemporaryDir assetRoot;
    // The asset bundle is one shared instance, so its old root is kept here and put back at the
    // end.
    const QString previousRoot = AssetBundle::instance().root();
    // The assets are made with the peer's own address and key, which is why the peer is started
    // before this point.
    ASSERT_TRUE(test::makeAssetsFor(test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(), backendPeer.url(),
                                    backendPeer.anonKey()));
    AssetBundle::instance().setRoot(assetRoot.path());
    AssetBundle::instance().clearCache();
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    // The user's row, with two signatures and the Gmail account's default, and the session
    // an earlier run left.
    backend::BackendClientOptions options;
    // This client keeps its session in memory, so the session file comes only from the explicit
    // save further down.
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    options.requestTimeoutMs = 3'000;
    backend::BackendClient earlier(backendPeer.url(), backendPeer.anonKey(), options);
    test::runAsync(earlier.auth().signInWithPassword(kSignedInUser, kSignedInPassword));
    ASSERT_TRUE(earlier.auth().currentSession());
    // The default for the Gmail account is number 1, the second signature. Taking the first one in
    // the list instead would put "Maya, Fjordlight" into the new mail and fail the check on its
    // HTML.
    const QJsonObject row{
        {"id", userId},
        {"email", kSignedInUser},
        {"name", "Maya Lindqvist"},
        {"mail_signatures", QJsonArray{QJsonObject{{"number", 0}, {"signature", "<p>Maya, Fjordlight</p>"}},
                                       QJsonObject{{"number", 1}, {"signature", "<p>Best,<br>Maya <b>Lindqvist</b></p>"}}}},
        {"default_signatures", QJsonObject{{kSignedInGmail, 1}}},
    };
    test::runAsync(earlier.from(QStringLiteral("users")).upsert(QJsonArray{row}));
    // The storage key is derived from the backend's address, so it has to be the same address that
    // was written into the assets above.
    backend::FileSessionStore().save(backend::defaultStorageKey(backendPeer.url()),
                                     backend::sessionToJson(*earlier.auth().currentSession()));

    test::GmailPeer gmail;
    // The same token stands in the account's record below; the two must be changed together.
    gmail.setAccessToken(QStringLiteral("ya29.maya"));
    setGmailApiRoot(gmail.baseUrl());
    integrations::resetCredentialsCache();
    OAuthEntity account;
    account.email = kSignedInGmail;
    account.type = OAuthType::google;
    account.refreshToken = QStringLiteral("1//maya");
    // The time lies 3600 seconds ahead, well beyond the waits in this test, so the token does not
    // run out while it is in use.
    account.accessToken =
        integrations::TokenRecord{QStringLiteral("Bearer"), QStringLiteral("ya29.maya"), QDateTime::currentDateTimeUtc().addSecs(3600)}
            .toJson();
    LocalPrefEntity stored;
    stored.mailOAuths = QList<OAuthEntity>{account};
    // The account has to be stored before the program starts, because the wait after the start
    // expects to find it among the loaded preferences.
    test::storePrefRecord(stored);
    // The contacts the account's sync brought in.
    test::runAsync(integrations::saveContacts(db::appDatabase(), QStringLiteral("google_") + kSignedInGmail,
                                              {ConnectionEntity{QStringLiteral("paul@harbour.example"), QStringLiteral("Paul Kinesis")},
                                               ConnectionEntity{QStringLiteral("ines.berg@harbour.example"), QStringLiteral("Ines Berg")},
                                               ConnectionEntity{QStringLiteral("zed@harbour.example"), QStringLiteral("Zed")}}));

    // The notifier is shared by the whole process, so it is set to signed out before the start and
    // again at the end.
    signedInNotifier().setValue(false);
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    window.resize(1400, 900);
    // Three things have to arrive before a mail is opened: a real user, preferences with at least
    // one account, and the user's signatures. Opening earlier could give a mail without sender or
    // signature. The container is looked up anew on each pass, as it may still be missing or
    // already disposed.
    ASSERT_TRUE(test::spinUntil([&] {
        startup::AppContainer *container = test::signedInContainer(gate);
        if (!container || container->isDisposed() || !isRealUser(container->providers().read(authControllerProvider)))
            return false;
        const state::AsyncValue<LocalPrefEntity> loaded = container->providers().read(localPrefControllerProvider);
        const LocalPrefEntity *prefs = loaded.valueOrNull();
        return prefs && prefs->mailOAuths && !prefs->mailOAuths->isEmpty() &&
               !container->providers().read(authControllerProvider).mailSignatures.value_or(QList<MailSignatureEntity>()).isEmpty();
    }, 20s)) << qPrintable(gate->splash()->failureText());
    ASSERT_TRUE(test::spinUntil([&] { return !window.findChildren<mail_ui::MailTabScreen *>().isEmpty(); }, 20s));
    test::spin(500ms);
    // mid(1) leaves the bottom route alone and returns a copy, so closing routes does not disturb
    // the loop. The isClosed check covers a route that has already been closed by the time its
    // turn comes.
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }

    // 1. A new mail, opened the way every screen of the program opens one: it starts with
    // an empty line and the Gmail account's own signature.
    test::signedInContainer(gate)->providers().notifier(mailComposeProvider)->open(ComposeRequest{});
    mail_ui::ComposeMailWindow *compose = mail_ui::ComposeOverlay::instance().window();
    ASSERT_TRUE(compose && compose->isVisible());
    // The request names no sender, so the address comes from the one connected account.
    EXPECT_EQ(compose->content().from->email, kSignedInGmail);
    EXPECT_EQ(compose->content().html,
              QStringLiteral("<br><br><div id=\"quorin_signature\"><p>Best,<br>Maya <b>Lindqvist</b></p></div>"));

    // 2. The signature menu lists both signatures after "None".
    mail_ui::HtmlEditorToolbar *toolbar = compose->toolbar();
    ASSERT_TRUE(toolbar->button(QStringLiteral("signature"))->isVisibleTo(compose));
    pressOn(toolbar->button(QStringLiteral("signature")));
    ASSERT_TRUE(toolbar->isMenuOpen());
    // The whole list is compared, so order and number of entries count too. Captions start at 1
    // while the stored numbers start at 0: number 1 is shown as "Signature 2".
    QStringList captions;
    for (auto *label : toolbar->menuPanel()->findChildren<ui::TextLabel *>())
        captions << label->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("None"), QStringLiteral("Signature 1"), QStringLiteral("Signature 2")}));
    // Escape goes to the compose window itself, yet with a menu open it may close only the menu;
    // the check after the wait holds that the window stays.
    QTest::keyClick(compose, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !toolbar->isMenuOpen(); }, 5s));
    EXPECT_TRUE(compose->isVisible());

    // 3. Typing "ines" in To offers the stored contacts that hold it, where it stands
    // earliest first; the one picked becomes the chip.
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    pressOn(to);
    QTest::keyClicks(to, QStringLiteral("ines"));
    auto *suggestions = compose->findChild<QListWidget *>(QStringLiteral("composeSuggestions_To"));
    // "ines" stands at position 0 in Ines Berg's address and name, and at position 6 in "Paul
    // Kinesis", so Ines comes first although Paul was saved first. Zed has no match, which leaves
    // two rows.
    ASSERT_TRUE(test::spinUntil([&] { return suggestions->isVisible() && suggestions->count() == 2; }, 5s));
    EXPECT_EQ(suggestions->item(0)->text(), QStringLiteral("ines.berg@harbour.example\nInes Berg"));
    EXPECT_EQ(suggestions->item(1)->text(), QStringLiteral("paul@harbour.example\nPaul Kinesis"));
    // Return is pressed without any arrow key before it, so it has to take the first suggestion.
    QTest::keyClick(to, Qt::Key_Return);
    ASSERT_EQ(compose->recipients(0).size(), 1);
    // The recipient carries the contact's name as well as the address, although only "ines" was
    // typed.
    EXPECT_EQ(compose->recipients(0).first(), (MailUserEntity{QStringLiteral("ines.berg@harbour.example"), QStringLiteral("Ines Berg"), std::nullopt}));

    mail_ui::ComposeOverlay::instance().closeComposeWindow(true);
    // Lets a container switch that is still under way finish, for at most ten seconds, before the
    // gate is deleted.
    test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
    while (window.routes().size() > 1)
        window.pop();
    // Deleted by hand while the window, plugins, owner and modules it was started with still
    // exist; they go only when the test returns.
    delete gate;
    signedInNotifier().setValue(false);
    // These settings belong to the process, so they are put back for the tests that run after this
    // one.
    setGmailApiRoot({});
    integrations::resetCredentialsCache();
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
    AssetBundle::instance().clearCache();
}
