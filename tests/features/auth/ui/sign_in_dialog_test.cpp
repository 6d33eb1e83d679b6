#include "tests/features/auth/ui/auth_ui_fixture.h"

#include "app/root/app_router.h"
#include "app/root/splash_gate.h"
#include "app/features/auth/application/auth_controller_links.h"
#include "app/features/auth/ui/email_address.h"
#include "host/deep_link_plugin.h"
#include "host/single_instance.h"

#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/quorin_button.h"
#include "tests/support/build_paths.h"
#include "tests/support/theme_shots.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextDocument>
#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

namespace quorin::test {
namespace {

::testing::Environment *const kDatabase = ::testing::AddGlobalTestEnvironment(new AuthDatabaseEnvironment);

// Every message of the run, to prove that no password reaches the log.
QStringList &capturedLog()
{
    static QStringList lines;
    return lines;
}

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog().append(message);
}

using SignInDialogTest = AuthUiFixture;

QCoro::Task<> rowCount(qint64 *out)
{
    auto counting = countLocalRows();
    *out = co_await counting;
}

// A new user's whole way: the signed-out app, the dialog, sign-up, the link in the mail,
// the signed-in app in a new container; then sign-out back to an empty device.
TEST_F(SignInDialogTest, NewUserSignsUpConfirmsAndSignsOut)
{
    capturedLog().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const QString password = QStringLiteral("s3cret-pass");
    const QString email = QStringLiteral("newcomer@example.com");

    host::DeepLinkPlugin links;
    auto callbacks = listenForLoginCallbacks(links, [this] { return client.get(); });

    QList<startup::AppContainer *> containers;
    auto makeAppContainer = [this, &containers]() -> QCoro::Task<startup::AppContainerPtr> {
        auto made = std::make_shared<startup::AppContainer>(
            std::vector<state::Override>{authBackendClientProvider.overrideWithValue(client.get())});
        made->keepAlive(made->providers().listen(authControllerProvider, [](const UserEntity *, const UserEntity &) {}));
        containers.append(made.get());
        co_return made;
    };
    QPointer<root::AppRouter> router;
    root::SplashGate::Options options;
    options.bootstrap = makeAppContainer;
    options.createContainer = makeAppContainer;
    options.darkMode = [] { return false; };
    options.buildApp = [this, &router](startup::AppContainer &appContainer, QWidget *parent) -> QWidget * {
        auto *made = new root::AppRouter(root::AppRouter::defaultRoutes(), &signedInNotifier(), parent);
        router = made;
        made->setPageBuilder(QString::fromLatin1(root::kAuthRoute), [this, &appContainer](QWidget *pageParent) {
            auto *page = new QWidget(pageParent);
            // The signed-out workspace opens the dialog over itself.
            QTimer::singleShot(0, page, [this, &appContainer] { route = showSignInDialog(appContainer.providers()); });
            return page;
        });
        return made;
    };
    auto *gate = new root::SplashGate(options);
    root->routes().first()->setPage(gate);
    ASSERT_TRUE(spinUntil([&] { return route && route->findChild<SignInDialog *>(); }));
    EXPECT_EQ(router->location(), QString::fromLatin1(root::kAuthRoute));
    startup::AppContainer *signedOutContainer = gate->currentContainer();
    SignInDialog *dialog = route->findChild<SignInDialog *>();

    click(child(dialog, "emailChoice"));
    click(child(dialog, "signup"));
    ASSERT_TRUE(dialog->isSignUp());
    type(dialog, "email", email);
    type(dialog, "password", password);
    type(dialog, "username", QStringLiteral("Newcomer"));
    click(child(dialog, "emailColoredButton"));
    ASSERT_TRUE(spinUntil([&] { return dialog->confirmationScreen() && dialog->confirmationScreen()->isVisible(); }));
    EXPECT_FALSE(signedInNotifier().value());
    EXPECT_TRUE(child<QLabel>(dialog->confirmationScreen()->parentWidget(), "waitingText"));

    // The person opens the mail; the link comes back to the running app.
    const QString link = peer.confirmationLink(email);
    ASSERT_TRUE(link.startsWith(QString::fromLatin1(kLoginCallbackUrl))) << link.toStdString();
    links.deliverArguments({QStringLiteral("Quorin"), link});
    ASSERT_TRUE(spinUntil([] { return signedInNotifier().value(); }));
    ASSERT_TRUE(spinUntil([&] { return gate->currentContainer() != signedOutContainer && router &&
                                        router->location() == QString::fromLatin1(root::kMainRoute); }));
    startup::AppContainer *signedInContainer = gate->currentContainer();
    const UserEntity signedIn = signedInContainer->providers().read(authControllerProvider);
    EXPECT_EQ(signedIn.email, email);
    EXPECT_EQ(signedIn.name.value_or(QString()), QString()); // "username" stays metadata only
    EXPECT_GE(containers.size(), 2);

    // Signed-in data on the device, then sign-out.
    runAsync(storeCacheRows());
    qint64 rows = 0;
    runAsync(rowCount(&rows));
    ASSERT_GT(rows, 0);
    auto controller = signedInContainer->providers().notifier(authControllerProvider);
    const UnitResult result = runAsync(controller->signOut());
    EXPECT_FALSE(result.isFailure());
    runAsync(rowCount(&rows));
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(signedInNotifier().value());
    ASSERT_TRUE(spinUntil([&] { return gate->currentContainer() != signedInContainer && router &&
                                        router->location() == QString::fromLatin1(root::kAuthRoute); }));
    EXPECT_EQ(gate->currentContainer()->providers().read(authControllerProvider), placeholderUser());

    // The password went to the service as typed, and nowhere else.
    std::optional<QString> sentPassword;
    for (const testpeer::PeerRequest &request : peer.requests()) {
        if (request.path.endsWith(QStringLiteral("/signup")))
            sentPassword = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("password")).toString();
    }
    EXPECT_EQ(sentPassword, password);
    qInstallMessageHandler(previous);
    for (const QString &line : capturedLog())
        EXPECT_FALSE(line.contains(password.trimmed())) << line.toStdString();
    delete gate;
    flush();
}

TEST_F(SignInDialogTest, PasswordSignInClosesTheDialogAndClearsThePassword)
{
    const QString password = QString::fromLatin1(kAuthPassword);
    peer.createUser(QStringLiteral("known@example.com"), password);
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    type(dialog, "email", QStringLiteral("known@example.com"));
    type(dialog, "password", password);
    QPointer<QLineEdit> field = child<QLineEdit>(dialog, "password");
    std::optional<QString> leftInField;
    QObject::connect(dialog, &SignInDialog::signedIn, field, [&] { leftInField = field->text(); });
    click(child(dialog, "emailColoredButton"));
    ASSERT_TRUE(spinUntil([&] { return leftInField.has_value(); }));
    EXPECT_TRUE(signedInNotifier().value());
    EXPECT_EQ(leftInField, QString());
    EXPECT_TRUE(!route || route->isClosed());
    EXPECT_EQ(user().email, QStringLiteral("known@example.com"));
}

// Each failure shows its message, leaves the dialog usable and signs nobody in.
TEST_F(SignInDialogTest, FailuresShowTheirMessageAndKeepTheDialogUsable)
{
    peer.createUser(QStringLiteral("known@example.com"), QString::fromLatin1(kAuthPassword));
    const QString invalid = QStringLiteral("Invalid username or password. Please try again.");
    struct Case {
        const char *what;
        QString email;
        QString password;
        std::function<void(testpeer::BackendPeer &)> arrange;
        bool networkDown;
        QString formMessage;
        bool passwordMessage;
        int grants; // password requests that reached the service
        bool signUp = false;
    };
    const QList<Case> cases{
        {"wrong password", QStringLiteral("known@example.com"), QStringLiteral("not-the-one"), {}, false, invalid, false, 1},
        {"unknown e-mail", QStringLiteral("stranger@example.com"), QStringLiteral("whatever1"), {}, false, invalid, false, 1},
        {"weak password", QStringLiteral("known@example.com"), QStringLiteral("12345"), {}, false, QString(), true, 0},
        // The service failing itself says so in its own words, not as a wrong password.
        {"service error", QStringLiteral("known@example.com"), QString::fromLatin1(kAuthPassword),
         [](testpeer::BackendPeer &p) {
             p.injectFault(QStringLiteral("/auth/v1/token"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 500, R"({"msg":"boom"})", 1});
         },
         false, QStringLiteral("boom"), false, 0},
        {"rate limited", QStringLiteral("known@example.com"), QString::fromLatin1(kAuthPassword),
         [](testpeer::BackendPeer &p) {
             p.injectFault(QStringLiteral("/auth/v1/token"),
                           testpeer::PeerFault{testpeer::PeerFault::Kind::status, 429,
                                               R"({"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})", 1});
         },
         false, QStringLiteral("Request rate limit reached"), false, 0},
        {"service error without words", QStringLiteral("known@example.com"), QString::fromLatin1(kAuthPassword),
         [](testpeer::BackendPeer &p) {
             p.injectFault(QStringLiteral("/auth/v1/token"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 503, "", 1});
         },
         false, QStringLiteral("The sign-in service is not available right now. Please try again later."), false, 0},
        // An unreachable service is not a wrong password either.
        {"network down", QStringLiteral("known@example.com"), QString::fromLatin1(kAuthPassword), {}, true,
         QStringLiteral("The sign-in service cannot be reached. Please check your connection and try again."), false, 0},
        // A sign-up refusal with a message of its own keeps it; a failing service says why.
        {"sign-up rate limited", QStringLiteral("fresh@example.com"), QString::fromLatin1(kAuthPassword),
         [](testpeer::BackendPeer &p) {
             p.injectFault(QStringLiteral("/auth/v1/signup"),
                           testpeer::PeerFault{testpeer::PeerFault::Kind::status, 429,
                                               R"({"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})", 1});
         },
         false, QStringLiteral("Too many requests. Please wait a moment and try again."), false, 0, true},
        {"sign-up service error", QStringLiteral("fresh@example.com"), QString::fromLatin1(kAuthPassword),
         [](testpeer::BackendPeer &p) {
             p.injectFault(QStringLiteral("/auth/v1/signup"),
                           testpeer::PeerFault{testpeer::PeerFault::Kind::status, 500, R"({"msg":"Database error saving new user"})", 1});
         },
         false, QStringLiteral("Database error saving new user"), false, 0, true},
        {"sign-up network down", QStringLiteral("fresh@example.com"), QString::fromLatin1(kAuthPassword), {}, true,
         QStringLiteral("The sign-in service cannot be reached. Please check your connection and try again."), false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.arrange)
            c.arrange(peer);
        std::unique_ptr<backend::BackendClient> down;
        if (c.networkDown) {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            QUrl nowhere = peer.url();
            nowhere.setPort(closed.serverPort());
            closed.close();
            backend::BackendClientOptions o;
            o.sessionStore = std::make_shared<backend::MemorySessionStore>();
            o.requestTimeoutMs = 1'000;
            down = std::make_unique<backend::BackendClient>(nowhere, peer.anonKey(), o);
        }
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            authBackendClientProvider.overrideWithValue(down ? down.get() : client.get())});
        const int grantsBefore = passwordGrants();
        SignInDialog *dialog = openDialog(*container);
        click(child(dialog, "emailChoice"));
        if (c.signUp)
            click(child(dialog, "signup"));
        type(dialog, "email", c.email);
        type(dialog, "password", c.password);
        if (c.signUp)
            type(dialog, "username", QStringLiteral("Fresh"));
        click(child(dialog, "emailColoredButton"));
        ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy(); }, std::chrono::seconds(5)));
        spin(std::chrono::milliseconds(20));
        EXPECT_EQ(dialog->formMessage(), c.formMessage);
        EXPECT_EQ(child<QLabel>(dialog, "formMessage")->isVisible(), !c.formMessage.isEmpty());
        if (c.networkDown && !c.signUp)
            grabLightAndDark(dialog->window(), QStringLiteral("sign-in-unreachable"));
        EXPECT_EQ(dialog->passwordValid() == false, c.passwordMessage);
        EXPECT_EQ(passwordGrants() - grantsBefore, c.grants);
        EXPECT_FALSE(signedInNotifier().value());
        EXPECT_EQ(user(), placeholderUser());
        EXPECT_FALSE(route->isClosed());
        // Still usable: the fields keep what was typed and the button works again.
        EXPECT_EQ(child<QLineEdit>(dialog, "email")->text(), c.email);
        EXPECT_FALSE(dialog->isBusy());
        route->close();
        flush();
        if (down)
            down->dispose();
    }
}

TEST_F(SignInDialogTest, SignUpOfATakenAddressSaysSoAndStays)
{
    peer.createUser(QStringLiteral("taken@example.com"), QString::fromLatin1(kAuthPassword));
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    click(child(dialog, "signup"));
    type(dialog, "email", QStringLiteral("taken@example.com"));
    type(dialog, "password", QStringLiteral("another-pass"));
    type(dialog, "username", QStringLiteral("Taken"));
    click(child(dialog, "emailColoredButton"));
    ASSERT_TRUE(spinUntil([&] { return dialog->signUpFailed() == true && !dialog->isBusy(); }));
    EXPECT_EQ(dialog->signUpErrorType(), EmailAuthExceptionType::emailExists);
    EXPECT_EQ(dialog->formMessage(), QStringLiteral("This email address is already in use. Please log in."));
    EXPECT_FALSE(dialog->confirmationScreen());
    EXPECT_FALSE(signedInNotifier().value());
}

TEST_F(SignInDialogTest, SecondPressWhileBusyIsIgnored)
{
    peer.createUser(QStringLiteral("known@example.com"), QString::fromLatin1(kAuthPassword));
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    type(dialog, "email", QStringLiteral("known@example.com"));
    type(dialog, "password", QString::fromLatin1(kAuthPassword));
    auto *submit = child(dialog, "emailColoredButton");
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
    EXPECT_TRUE(dialog->isBusy());
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
    QTest::keyClick(child(dialog, "password"), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([] { return signedInNotifier().value(); }));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(passwordGrants(), 1);

    // The provider buttons honour the same flag.
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{authBackendClientProvider.overrideWithValue(client.get())});
    SignInDialog *second = openDialog(*container);
    auto first = second->signInWithProvider(LoginType::google);
    auto again = second->signInWithProvider(LoginType::apple);
    spinUntil([&] { return !second->isBusy(); });
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SignInDialogTest, BrowserSignInThroughASecondLaunch)
{
    // The running instance's end of the hand-over, as the program has it.
    host::InstanceServer server;
    ASSERT_TRUE(server.listen(host::instance::socketPath())) << server.errorString().toStdString();
    host::DeepLinkPlugin links;
    QObject::connect(&server, &host::InstanceServer::handOverReceived, &server,
                     [&links](const QStringList &arguments) { links.deliverArguments(arguments); });
    auto callbacks = listenForLoginCallbacks(links, [this] { return client.get(); });

    SignInDialog *dialog = openDialog();
    // A forged link refused: a code of no flow ends the pending flow, nobody signed in.
    click(child(dialog, "google"));
    ASSERT_EQ(opened.size(), 1);
    links.deliverArguments({QStringLiteral("Quorin"), QStringLiteral("com.brinvault.plovet://login-callback/?code=forged")});
    spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(signedInNotifier().value());
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy(); }));

    click(child(dialog, "google"));
    ASSERT_EQ(opened.size(), 2);
    const QUrl authorize = opened.last();
    EXPECT_EQ(QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
              QString::fromLatin1(kLoginCallbackUrl));

    // The browser follows the address and the system starts the program with the link.
    const QString link = browserRedirect(authorize);
    ASSERT_TRUE(link.startsWith(QString::fromLatin1(kLoginCallbackUrl))) << link.toStdString();
    QProcess second;
    second.start(quorin::test::buildPath("QUORIN_PROGRAM"), {link});
    ASSERT_TRUE(second.waitForStarted());
    const bool signedIn = spinUntil([] { return signedInNotifier().value(); }, std::chrono::seconds(15));
    spinUntil([&] { return second.state() == QProcess::NotRunning; });
    ASSERT_TRUE(signedIn) << "exit " << second.exitCode() << ": " << second.readAllStandardError().toStdString();
    EXPECT_EQ(user().email, QStringLiteral("google-user@example.com"));
}

TEST_F(SignInDialogTest, KeysSubmitAndMoveTheFocus)
{
    SignInDialog *dialog = openDialog();
    auto *email = child<QLineEdit>(dialog, "email");
    auto *password = child<QLineEdit>(dialog, "password");
    auto *username = child<QLineEdit>(dialog, "username");
    // Choices shown: Enter is taken and does nothing.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->emailValid().has_value());

    click(child(dialog, "emailChoice"));
    ASSERT_TRUE(email->hasFocus());
    QTest::keyClick(email, Qt::Key_Tab);
    EXPECT_TRUE(password->hasFocus());
    QTest::keyClick(password, Qt::Key_Tab);
    EXPECT_TRUE(email->hasFocus());
    QTest::keyClick(email, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(password->hasFocus());

    click(child(dialog, "signup"));
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Tab);
    QTest::keyClick(password, Qt::Key_Tab);
    EXPECT_TRUE(username->hasFocus());
    QTest::keyClick(username, Qt::Key_Tab);
    EXPECT_TRUE(email->hasFocus());

    // Enter in a field submits: validation runs and shows the messages.
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_EQ(dialog->emailValid(), false);
    EXPECT_EQ(dialog->usernameValid(), false);
    EXPECT_TRUE(child<QLabel>(dialog, "emailMessage")->isVisible());
    EXPECT_TRUE(child<QLabel>(dialog, "usernameMessage")->isVisible());
    EXPECT_TRUE(child<QLabel>(dialog, "passwordMessage")->isVisible());
}

TEST_F(SignInDialogTest, ModesShowTheirControls)
{
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    EXPECT_TRUE(child(dialog, "forgot")->isVisible());
    EXPECT_TRUE(child(dialog, "return")->isVisible());
    EXPECT_FALSE(child(dialog, "username")->isVisible());
    type(dialog, "email", QStringLiteral("someone@example.com"));
    click(child(dialog, "forgot"));
    EXPECT_TRUE(dialog->isForgotPassword());
    EXPECT_FALSE(child(dialog, "password")->isVisible());
    EXPECT_FALSE(child(dialog, "signup")->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "email")->text(), QStringLiteral("someone@example.com")); // fields kept

    // A refused reset says so; "Back to Sign in" clears the message.
    peer.injectFault(QStringLiteral("/auth/v1/recover"),
                     testpeer::PeerFault{testpeer::PeerFault::Kind::status, 400,
                                         R"({"code":400,"error_code":"validation_failed","msg":"Unable to validate email address"})", 1});
    click(child(dialog, "emailColoredButton"));
    ASSERT_TRUE(spinUntil([&] { return dialog->resetFailed().has_value() && !dialog->isBusy(); }));
    EXPECT_EQ(dialog->formMessage(), QStringLiteral("The password reset email could not be sent. Please try again later."));
    click(child(dialog, "returnToSignIn"));
    EXPECT_FALSE(dialog->resetFailed().has_value());
    click(child(dialog, "forgot"));
    EXPECT_TRUE(dialog->formMessage().isEmpty());

    click(child(dialog, "returnToSignIn"));
    click(child(dialog, "signup"));
    EXPECT_TRUE(child(dialog, "username")->isVisible());
    const auto visibleTerms = [dialog] {
        int shown = 0;
        for (QLabel *terms : dialog->findChildren<QLabel *>(QStringLiteral("terms")))
            shown += terms->isVisible() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(visibleTerms(), 1); // the form's own; the choices page is hidden
    EXPECT_TRUE(child<QLineEdit>(dialog, "email")->text().isEmpty()); // the switch resets the form
    click(child(dialog, "signup"));
    EXPECT_EQ(visibleTerms(), 0); // signing in shows no terms
    click(child(dialog, "return"));
    EXPECT_FALSE(dialog->isEmailForm());
    EXPECT_EQ(visibleTerms(), 1); // the choices page's
}

// Signed out, as everyone who forgot a password is: the reset goes to the auth service
// at once, for a registered address as for an unknown one (the service answers both
// alike, so the dialog cannot be used to probe addresses).
TEST_F(SignInDialogTest, PasswordResetWhileSignedOutSaysItWasSent)
{
    const QString id = peer.createUser(QStringLiteral("reg@example.com"), QString::fromLatin1(kAuthPassword));
    runAsync(client->auth().signInWithPassword(QStringLiteral("reg@example.com"), QString::fromLatin1(kAuthPassword)));
    auto rows = [&]() -> QCoro::Task<> {
        auto upserting = client->from(QStringLiteral("users")).upsert(
            QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("email"), QStringLiteral("reg@example.com")}}});
        co_await upserting;
    };
    runAsync(rows());
    runAsync(client->auth().signOut());
    ASSERT_FALSE(client->auth().currentSession().has_value());
    for (const QString &address : {QStringLiteral("reg@example.com"), QStringLiteral("unknown@example.com")}) {
        SCOPED_TRACE(address.toStdString());
        peer.clearRequests();
        container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{authBackendClientProvider.overrideWithValue(client.get())});
        SignInDialog *dialog = openDialog(*container);
        click(child(dialog, "emailChoice"));
        type(dialog, "email", address);
        click(child(dialog, "forgot"));
        click(child(dialog, "emailColoredButton"));
        ASSERT_TRUE(spinUntil([&] { return dialog->resetFailed().has_value() && !dialog->isBusy(); }));
        EXPECT_EQ(dialog->resetFailed(), false);
        EXPECT_EQ(dialog->formMessage(), QStringLiteral("A password reset email has been sent."));
        EXPECT_TRUE(child<QLabel>(dialog, "formMessage")->isVisible());
        int recovers = 0;
        for (const testpeer::PeerRequest &request : peer.requests()) {
            EXPECT_NE(request.path, QStringLiteral("/rest/v1/users"));
            if (request.path == QStringLiteral("/auth/v1/recover")) {
                ++recovers;
                EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("email")).toString(), address);
            }
        }
        EXPECT_EQ(recovers, 1);
        route->close();
        flush();
    }
}

TEST_F(SignInDialogTest, FieldsDropTrailingSpacesAndThePasswordIsSentTrimmed)
{
    const QString password = QString::fromLatin1(kAuthPassword);
    peer.createUser(QStringLiteral("known@example.com"), password);
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    type(dialog, "email", QStringLiteral("a@b.co  "));
    type(dialog, "password", QStringLiteral("password  "));
    EXPECT_EQ(child<QLineEdit>(dialog, "email")->text(), QStringLiteral("a@b.co"));
    EXPECT_EQ(child<QLineEdit>(dialog, "password")->text(), QStringLiteral("password"));

    // A pasted password keeps its leading spaces in the field; they are not sent.
    child<QLineEdit>(dialog, "email")->clear();
    type(dialog, "email", QStringLiteral("known@example.com"));
    auto *field = child<QLineEdit>(dialog, "password");
    field->clear();
    field->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("  ") + password + QStringLiteral("  "));
    QTest::keySequence(field, QKeySequence::Paste);
    EXPECT_EQ(field->text(), QStringLiteral("  ") + password);
    click(child(dialog, "emailColoredButton"));
    ASSERT_TRUE(spinUntil([] { return signedInNotifier().value(); }));
    std::optional<QString> sent;
    for (const testpeer::PeerRequest &request : peer.requests()) {
        if (request.path == QStringLiteral("/auth/v1/token"))
            sent = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("password")).toString();
    }
    EXPECT_EQ(sent, password);
}

// Every text the dialog shows, mode by mode, in one place.
TEST_F(SignInDialogTest, ShowsItsTextsInEveryMode)
{
    SignInDialog *dialog = openDialog();
    const auto shownText = [dialog](const char *key) -> QString {
        // The terms text is on two pages; the one shown counts.
        const QList<QWidget *> found = dialog->findChildren<QWidget *>(QString::fromLatin1(key));
        if (found.isEmpty())
            return QStringLiteral("<missing>");
        QWidget *widget = nullptr;
        for (QWidget *candidate : found) {
            if (candidate->isVisible())
                widget = candidate;
        }
        if (!widget)
            return QStringLiteral("<hidden>");
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            return field->placeholderText();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            QTextDocument document;
            document.setHtml(label->text());
            return label->textFormat() == Qt::RichText ? document.toPlainText() : label->text();
        }
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                return label->text();
        }
        return QString();
    };
    const QString terms = QStringLiteral("By registering, you agree to the terms of service and privacy policy of Quorin.");
    const QString hidden = QStringLiteral("<hidden>");
    struct Row {
        const char *mode;
        const char *key;
        QString text;
    };
    const QList<Row> rows{
        {"choices", "intro", QStringLiteral("Manage all your emails, tasks, calendars, and chats in one place.\nSimplify your workflow and save time.")},
        {"choices", "google", QStringLiteral("Continue with Google")},
        {"choices", "apple", QStringLiteral("Continue with Apple")},
        {"choices", "emailChoice", QStringLiteral("Continue with email")},
        {"choices", "terms", terms},
        {"sign in", "email", QStringLiteral("Enter your email")},
        {"sign in", "password", QStringLiteral("Enter your password")},
        {"sign in", "username", hidden},
        {"sign in", "emailColoredButton", QStringLiteral("Log in")},
        {"sign in", "signup", QStringLiteral("Don\u2019t have an account? Sign up.")},
        {"sign in", "return", QStringLiteral("Return to login options")},
        {"sign in", "forgot", QStringLiteral("Forgot your password?")},
        {"sign in", "returnToSignIn", hidden},
        {"sign in", "emailMessage", QStringLiteral("Please enter a valid email address.")},
        {"sign in", "passwordMessage", QStringLiteral("Please enter a password that is at least 6 characters long.")},
        {"sign in", "usernameMessage", hidden},
        {"sign up", "email", QStringLiteral("Email")},
        {"sign up", "password", QStringLiteral("Password")},
        {"sign up", "username", QStringLiteral("Username")},
        {"sign up", "emailColoredButton", QStringLiteral("Sign Up")},
        {"sign up", "signup", QStringLiteral("Already have an account? Sign in.")},
        {"sign up", "return", hidden},
        {"sign up", "forgot", hidden},
        {"sign up", "usernameMessage", QStringLiteral("Please enter a username.")},
        {"forgot", "email", QStringLiteral("Enter your email")},
        {"forgot", "password", hidden},
        {"forgot", "emailColoredButton", QStringLiteral("Send password reset email")},
        {"forgot", "signup", hidden},
        {"forgot", "return", hidden},
        {"forgot", "returnToSignIn", QStringLiteral("Back to Sign in")},
        {"forgot", "emailMessage", QStringLiteral("Please enter a valid email address.")},
        {"forgot", "passwordMessage", hidden},
    };
    // Each mode is entered as a person would, and submitted empty so the field messages show.
    const auto enter = [&](const QString &mode) {
        if (mode == u"sign in") {
            click(child(dialog, "emailChoice"));
            click(child(dialog, "emailColoredButton"));
        } else if (mode == u"sign up") {
            click(child(dialog, "signup"));
            click(child(dialog, "emailColoredButton"));
        } else if (mode == u"forgot") {
            click(child(dialog, "signup"));
            click(child(dialog, "forgot"));
            click(child(dialog, "emailColoredButton"));
        }
        flush();
    };
    QString mode;
    for (const Row &row : rows) {
        if (mode != QLatin1String(row.mode)) {
            mode = QLatin1String(row.mode);
            enter(mode);
        }
        EXPECT_EQ(shownText(row.key), row.text) << row.mode << " / " << row.key;
    }
}

TEST_F(SignInDialogTest, SignInStateChangesClearThePasswordField)
{
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    type(dialog, "password", QStringLiteral("typed-secret"));
    signedInNotifier().setValue(true);
    EXPECT_TRUE(child<QLineEdit>(dialog, "password")->text().isEmpty());
    type(dialog, "password", QStringLiteral("typed-again"));
    signedInNotifier().setValue(false);
    EXPECT_TRUE(child<QLineEdit>(dialog, "password")->text().isEmpty());
}

TEST_F(SignInDialogTest, TermsLinksAndTheDatabaseSwitch)
{
    feedOlderThanBuildNotifier().setValue(false);
    useDebugDbNotifier().setValue(false);
    SignInDialog *dialog = openDialog();
    auto *terms = child<QLabel>(dialog, "terms");
    ASSERT_TRUE(terms);
    Q_EMIT terms->linkActivated(QStringLiteral("/privacy"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QString::fromLatin1(kProductSiteUrl) + QStringLiteral("/privacy")));

    EXPECT_FALSE(child(dialog, "dbSwitch")->isVisible());
    int toggled = 0;
    dialog->setToggleDebugDb([&] { ++toggled; });
    feedOlderThanBuildNotifier().setValue(true);
    flush();
    auto *dbSwitch = child(dialog, "dbSwitch");
    ASSERT_TRUE(dbSwitch->isVisible());
    EXPECT_EQ(dbSwitch->findChild<QLabel *>()->text(), QStringLiteral("Use Beta DB"));
    useDebugDbNotifier().setValue(true);
    EXPECT_EQ(dbSwitch->findChild<QLabel *>()->text(), QStringLiteral("Use Production DB"));
    click(dbSwitch);
    EXPECT_EQ(toggled, 1);
    feedOlderThanBuildNotifier().setValue(false);
    useDebugDbNotifier().setValue(false);
}

TEST(EmailAddressTest, SyntaxCheck)
{
    const QString local64(64, u'a');
    const struct {
        QString address;
        bool valid;
    } cases[] = {
        {QStringLiteral("ada@example.com"), true},
        {QStringLiteral("first.last+tag@sub.example.org"), true},
        {QStringLiteral("\"quoted name\"@example.com"), true},
        {QStringLiteral("jos\u00e9@exampl\u00e9.fr"), true},
        {QStringLiteral("ada@[192.168.0.1]"), true},
        {QStringLiteral("ada@[IPv6:2001:db8::1]"), true},
        {local64 + QStringLiteral("@example.com"), true},
        {local64 + QStringLiteral("a@example.com"), false},
        {QStringLiteral("a@") + QString(250, u'b') + QStringLiteral(".com"), false},
        {QString(), false},
        {QStringLiteral("ada"), false},
        {QStringLiteral("ada@localhost"), false},
        {QStringLiteral("ada@example.123"), false},
        {QStringLiteral("ada..b@example.com"), false},
        {QStringLiteral(".ada@example.com"), false},
        {QStringLiteral("ada@exa mple.com"), false},
        {QStringLiteral("ada@-example.com"), false},
        {QStringLiteral("ada@[300.1.1.1]"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidEmailAddress(c.address), c.valid) << c.address.toStdString();
}

// The codes' types are the controller's (tests/features/auth/application); the texts are the dialog's.
TEST(EmailAuthErrorTest, TypesPickTheirMessages)
{
    EXPECT_EQ(emailAuthErrorMessage(EmailAuthExceptionType::unknown), QStringLiteral("An unexpected error occurred. Please try again."));
    EXPECT_EQ(emailAuthErrorMessage(EmailAuthExceptionType::emailNotConfirmed),
              QStringLiteral("This email address is pending confirmation. Please check your inbox or resend the confirmation email."));
}

using EmailConfirmationTest = AuthUiFixture;

TEST_F(EmailConfirmationTest, ActivationRetriesOnceAtATimeAndSignsIn)
{
    const QString password = QString::fromLatin1(kAuthPassword);
    peer.createUser(QStringLiteral("waiting@example.com"), password);
    makeContainer();
    auto *screen = new EmailConfirmationScreen(QStringLiteral("waiting@example.com"), QStringLiteral("wrong-for-now"),
                                               controller());
    QPointer<ui::ModalDialogRoute> dialogRoute = ui::showAppDialog([screen] { return screen; });
    flush();
    // A retry runs; two activations meanwhile start none of their own.
    auto direct = screen->retrySignIn();
    EXPECT_TRUE(screen->isBusy());
    screen->lifecycle()->onLeft();
    screen->lifecycle()->onResumed();
    screen->lifecycle()->onLeft();
    screen->lifecycle()->onResumed();
    ASSERT_TRUE(spinUntil([&] { return !screen->isBusy(); }));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(passwordGrants(), 1);
    // Two activations in quick succession: one retry.
    screen->lifecycle()->onLeft();
    screen->lifecycle()->onResumed();
    screen->lifecycle()->onLeft();
    screen->lifecycle()->onResumed();
    ASSERT_TRUE(spinUntil([&] { return passwordGrants() == 2 && !screen->isBusy(); }));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(passwordGrants(), 2);
    EXPECT_FALSE(signedInNotifier().value());
    EXPECT_FALSE(dialogRoute->isClosed()); // the screen stays and waits

    auto *ready = new EmailConfirmationScreen(QStringLiteral("waiting@example.com"), password, controller());
    bool signedInCalled = false;
    ready->onSignedIn = [&] { signedInCalled = true; };
    QPointer<ui::ModalDialogRoute> readyRoute = ui::showAppDialog([ready] { return ready; });
    flush();
    ready->lifecycle()->onLeft();
    ready->lifecycle()->onResumed();
    ASSERT_TRUE(spinUntil([] { return signedInNotifier().value(); }));
    EXPECT_TRUE(spinUntil([&] { return signedInCalled; }));
    EXPECT_TRUE(!readyRoute || readyRoute->isClosed());
    EXPECT_TRUE(!dialogRoute || dialogRoute->isClosed()); // every route above the first
}

TEST_F(EmailConfirmationTest, ReturnGoesBackToTheFilledSignUpForm)
{
    SignInDialog *dialog = openDialog();
    click(child(dialog, "emailChoice"));
    click(child(dialog, "signup"));
    type(dialog, "email", QStringLiteral("later@example.com"));
    type(dialog, "password", QStringLiteral("later-pass"));
    type(dialog, "username", QStringLiteral("Later"));
    click(child(dialog, "emailColoredButton"));
    ASSERT_TRUE(spinUntil([&] { return dialog->confirmationScreen() != nullptr; }));
    click(dialog->confirmationScreen()->returnButton());
    flush();
    EXPECT_FALSE(dialog->confirmationScreen());
    EXPECT_TRUE(dialog->isSignUp());
    EXPECT_EQ(child<QLineEdit>(dialog, "email")->text(), QStringLiteral("later@example.com"));
    EXPECT_TRUE(child(dialog, "emailColoredButton")->isVisible());
}

} // namespace
} // namespace quorin::test
