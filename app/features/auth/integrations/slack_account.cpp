#include "app/features/auth/integrations/slack_account.h"

#include "app/core/integrations/slack_content_types.h"

#include "app/core/backend/backend_client.h"
#include "app/core/formatting.h"
#include "app/features/auth/integrations/account_avatar.h"
#include "app/features/auth/integrations/authorization_flow.h"
#include "app/features/auth/integrations/integration_http.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace quorin::integrations {

namespace {

struct SlackUiState {
    SlackSignInWindowFactory factory;
    std::function<QSizeF()> mainWindowSize;
    std::chrono::milliseconds poll{100};
    std::chrono::milliseconds grace{5000};
};

SlackUiState &slackUi()
{
    static SlackUiState s;
    return s;
}

const QStringList kSlackRefusals{QStringLiteral("invalid_auth"), QStringLiteral("not_allowed_token_type"),
                                 QStringLiteral("not_authed"), QStringLiteral("token_expired"),
                                 QStringLiteral("token_revoked")};

QJsonObject requireSlackOk(const HttpAnswer &answer, const QString &method)
{
    requireHttpAnswer(answer, QStringLiteral("Slack ") + method);
    const QJsonObject json = answer.json();
    if (json.value(QStringLiteral("ok")).toBool())
        return json;
    const QString error = json.value(QStringLiteral("error")).toString();
    throw IntegrationError(kSlackRefusals.contains(error) ? IntegrationFailure::refused : IntegrationFailure::invalidAnswer,
                           QStringLiteral("Slack ") + method + QStringLiteral(" failed: ")
                               + (error.isEmpty() ? QStringLiteral("status ") + QString::number(answer.status) : error));
}

QNetworkRequest slackRequest(const QUrl &url, const QString &token, const std::optional<QString> &cookie, const char *contentType)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", contentType);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (cookie)
        request.setRawHeader("cookie", "d=" + cookie->toUtf8());
    return request;
}

QCoro::Task<SlackMessageTeamEntity> fetchTeam(QString token, std::optional<QString> cookie)
{
    // team.info takes its arguments form-encoded only (no JSON body).
    auto sending = sendHttp("POST", slackRequest(endpointUrl(serviceEndpoints().slackApi, QStringLiteral("/team.info")), token,
                                                 cookie, slackBodyContentType(QStringLiteral("team.info"))),
                            QByteArray());
    const HttpAnswer answer = co_await sending;
    const QJsonObject json = requireSlackOk(answer, QStringLiteral("team.info"));
    co_return slackMessageTeamEntityFromJson(json.value(QStringLiteral("team")).toObject());
}

QCoro::Task<QString> fetchUserEmail(QString userId, QString token, QString cookie)
{
    const QUrl url = withQuery(endpointUrl(serviceEndpoints().slackApi, QStringLiteral("/users.info")),
                               {toQueryEntry(QStringLiteral("user"), userId)});
    auto sending = sendHttp("GET", slackRequest(url, token, cookie, "application/x-www-form-urlencoded"));
    const HttpAnswer answer = co_await sending;
    const QJsonObject json = requireSlackOk(answer, QStringLiteral("users.info"));
    const QJsonValue email = json.value(QStringLiteral("user")).toObject().value(QStringLiteral("profile")).toObject().value(QStringLiteral("email"));
    if (!email.isString() || email.toString().isEmpty())
        throw IntegrationError(IntegrationFailure::invalidAnswer, QStringLiteral("The Slack user has no profile e-mail"));
    co_return email.toString();
}

QCoro::Task<OAuthEntity> buildSlackAccount(QString email, SlackMessageTeamEntity team, QJsonObject accessToken)
{
    const QString icon = team.icon && team.icon->image_132 ? *team.icon->image_132 : QString();
    auto composing = composeAccountAvatar(icon, QString::fromLatin1(kLogoSlack));
    const QByteArray avatar = co_await composing;
    const std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs();
    auto publishing = replaceNotificationPicture(
        QStringLiteral("slack"), avatar,
        storedNotificationUrl(prefs ? prefs->current().messengerOAuths : std::nullopt, OAuthType::slack, email, team.id));
    const std::optional<QString> notificationUrl = co_await publishing;
    OAuthEntity account;
    account.email = email;
    account.notificationUrl = notificationUrl;
    account.accessToken = accessToken;
    account.refreshToken = QString();
    account.type = OAuthType::slack;
    MessageTeamEntity workspace;
    workspace.slackTeam = team;
    account.team = workspace;
    co_return account;
}

QCoro::Task<bool> readOAuthAppSwitch()
{
    auto selecting = integrationBackendClient().from(QStringLiteral("global_config")).eq(QStringLiteral("id"), QStringLiteral("use_slack_app_to_integrate")).select();
    const QJsonArray rows = co_await selecting;
    if (rows.size() != 1)
        throw TypeError(QStringLiteral("The Slack integration switch is not a single row"));
    const QJsonValue value = rows.first().toObject().value(QStringLiteral("bool_value"));
    if (!value.isBool())
        throw TypeError(QStringLiteral("The Slack integration switch \"bool_value\" is not a boolean"));
    co_return value.toBool();
}

void report(const SlackFailureCallback &onFailure, std::exception_ptr error)
{
    if (onFailure)
        onFailure(error);
}

QCoro::Task<> runOAuthApp(SlackAccountCallback onAccount, SlackFailureCallback onFailure)
{
    try {
        auto loading = loadEnvironment();
        const Environment environment = co_await loading;
        auto authorizing = openSlackAuthorization(environment);
        const QMap<QString, QString> link = co_await authorizing;
        const QString token = link.value(QStringLiteral("token"));
        auto fetching = fetchTeam(token, std::nullopt);
        const SlackMessageTeamEntity team = co_await fetching;
        auto building = buildSlackAccount(link.value(QStringLiteral("email")), team,
                                          QJsonObject{{QStringLiteral("access_token"), token}});
        const OAuthEntity account = co_await building;
        onAccount(account);
    } catch (...) {
        if (!onFailure)
            throw;
        report(onFailure, std::current_exception());
    }
}

QCoro::Task<> deliverWebAccount(QString teamId, QString userId, QList<QNetworkCookie> cookies, QString apiToken,
                                SlackAccountCallback onAccount, SlackFailureCallback onFailure)
{
    try {
        auto building = slackAccountFromWebSession(teamId, userId, cookies, apiToken);
        const std::optional<OAuthEntity> account = co_await building;
        onAccount(account);
    } catch (...) {
        report(onFailure, std::current_exception());
    }
}

// Keeps the window and its state alive until the flow has reported.
class SlackWebFlow : public QObject {
public:
    SlackWebFlow(std::unique_ptr<SlackSignInWindow> window, SlackAccountCallback onAccount, SlackFailureCallback onFailure)
        : m_window(std::move(window)), m_onAccount(std::move(onAccount)), m_onFailure(std::move(onFailure))
    {
        m_browser = new SlackSignInBrowser(
            m_window.get(),
            [this](QString teamId, QString userId, QList<QNetworkCookie> cookies, QString apiToken) {
                if (m_handled)
                    return;
                m_handled = true;
                m_window->close();
                deliverWebAccount(teamId, userId, cookies, apiToken, m_onAccount, m_onFailure);
                deleteLater();
            },
            [this] {
                if (m_handled)
                    return;
                m_handled = true;
                m_window->close();
                runOAuthApp(m_onAccount, m_onFailure ? m_onFailure : SlackFailureCallback([](std::exception_ptr) {}));
                deleteLater();
            },
            [this] {
                if (!m_handled) {
                    m_handled = true;
                    m_onAccount(std::nullopt);
                }
                deleteLater();
            },
            this);
    }
    SlackSignInBrowser *browser() const { return m_browser; }
    SlackSignInWindow *window() const { return m_window.get(); }

private:
    std::unique_ptr<SlackSignInWindow> m_window;
    SlackAccountCallback m_onAccount;
    SlackFailureCallback m_onFailure;
    SlackSignInBrowser *m_browser = nullptr;
    bool m_handled = false;
};

} // namespace

const QStringList &slackUserScopes()
{
    static const QStringList scopes{
        QStringLiteral("channels:history"), QStringLiteral("channels:read"), QStringLiteral("chat:write"),
        QStringLiteral("emoji:read"), QStringLiteral("files:read"), QStringLiteral("files:write"),
        QStringLiteral("groups:history"), QStringLiteral("groups:read"), QStringLiteral("im:history"),
        QStringLiteral("im:read"), QStringLiteral("mpim:history"), QStringLiteral("mpim:read"),
        QStringLiteral("reactions:read"), QStringLiteral("reactions:write"), QStringLiteral("team:read"),
        QStringLiteral("usergroups:read"), QStringLiteral("users.profile:read"), QStringLiteral("users:read"),
        QStringLiteral("users:read.email"), QStringLiteral("channels:write"), QStringLiteral("groups:write"),
        QStringLiteral("im:write"), QStringLiteral("mpim:write"), QStringLiteral("search:read")};
    return scopes;
}

QCoro::Task<bool> handleSlackAuthError(OAuthEntity account, QJsonObject answer)
{
    std::shared_ptr<IntegrationPrefs> prefs = integrationPrefs();
    const bool ok = answer.value(QStringLiteral("ok")).toBool();
    const bool refused = !ok && kSlackRefusals.contains(answer.value(QStringLiteral("error")).toString());
    if (!prefs || (!ok && !refused))
        co_return false;
    auto updating = prefs->update([account, refused](LocalPrefEntity &record) {
        const QList<OAuthEntity> accounts = record.messengerOAuths.value_or(QList<OAuthEntity>());
        record.messengerOAuths = refused ? markAccountNeedsReauth(accounts, account) : clearAccountNeedsReauth(accounts, account);
    });
    co_await updating;
    co_return refused;
}

QCoro::Task<QMap<QString, QString>> openSlackAuthorization(Environment environment)
{
    const QString state = makeAuthorizationState();
    const QUrl address = withQuery(endpointUrl(serviceEndpoints().slackWeb, QStringLiteral("/oauth/v2/authorize")),
                                   {toQueryEntry(QStringLiteral("response_type"), QStringLiteral("code")),
                                    toQueryEntry(QStringLiteral("client_id"), environment.slackClientId),
                                    toQueryEntry(QStringLiteral("user_scope"), slackUserScopes().join(QLatin1Char(','))),
                                    toQueryEntry(QStringLiteral("redirect_uri"), backendFunctionUrl(QStringLiteral("redirect_slack")).toString()),
                                    toQueryEntry(QStringLiteral("state"), state)});
    auto waiting = waitForAuthorizationLink(AuthProvider::slack, QStringLiteral("slack"),
                                            {QStringLiteral("email"), QStringLiteral("token")}, state, address);
    const QMap<QString, QString> link = co_await waiting;
    co_return QMap<QString, QString>{{QStringLiteral("email"), link.value(QStringLiteral("email"))},
                                     {QStringLiteral("token"), link.value(QStringLiteral("token"))}};
}

QCoro::Task<std::optional<OAuthEntity>> slackAccountFromWebSession(QString teamId, QString userId,
                                                                   QList<QNetworkCookie> cookies, QString apiToken)
{
    Q_UNUSED(teamId);
    const auto cookie = std::find_if(cookies.cbegin(), cookies.cend(), [](const QNetworkCookie &c) { return c.name() == "d"; });
    if (cookie == cookies.cend())
        co_return std::nullopt;
    const QString session = QString::fromUtf8(cookie->value());
    // Both requests at once; the user's is awaited first.
    auto user = fetchUserEmail(userId, apiToken, session);
    auto team = fetchTeam(apiToken, session);
    const QString email = co_await user;
    const SlackMessageTeamEntity workspace = co_await team;
    auto building = buildSlackAccount(email, workspace,
                                      QJsonObject{{QStringLiteral("access_token"), apiToken}, {QStringLiteral("cookie"), session}});
    const OAuthEntity account = co_await building;
    co_return account;
}

void setSlackSignInWindowFactory(SlackSignInWindowFactory factory)
{
    slackUi().factory = std::move(factory);
}

void setSlackMainWindowSize(std::function<QSizeF()> size)
{
    slackUi().mainWindowSize = std::move(size);
}

QRect slackSignInFrame(const QSizeF &mainWindow)
{
    const double width = std::min(mainWindow.width() / 2, 600.0);
    const double height = std::min(0.8 * mainWindow.height(), 800.0);
    const double left = std::max(mainWindow.width() / 2 - width / 2, 0.0);
    const double top = std::max(mainWindow.height() / 2 - height / 2, 0.0);
    return QRectF(left, top, width, height).toRect();
}

namespace {
int effectivePort(const QUrl &url)
{
    const int standard = url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
    return url.port(standard);
}
} // namespace

bool isSlackWebOrigin(const QUrl &url)
{
    const QUrl slack = serviceEndpoints().slackWeb;
    const QString host = url.host().toLower();
    const QString slackHost = slack.host().toLower();
    return url.isValid() && !slackHost.isEmpty() && url.scheme() == slack.scheme()
           && (host == slackHost || host.endsWith(QLatin1Char('.') + slackHost)) && effectivePort(url) == effectivePort(slack);
}

bool isSlackSignInRedirect(const QUrl &url)
{
    return isSlackWebOrigin(url) && url.path().startsWith(QLatin1String("/ssb/redirect"));
}

SlackSignInBrowser::SlackSignInBrowser(SlackSignInWindow *window, Success onSuccess, std::function<void()> onFallback,
                                       std::function<void()> onClosed, QObject *parent)
    : QObject(parent), m_window(window), m_onSuccess(std::move(onSuccess)), m_onFallback(std::move(onFallback)),
      m_onClosed(std::move(onClosed))
{
}

void SlackSignInBrowser::setTimings(std::chrono::milliseconds poll, std::chrono::milliseconds grace)
{
    slackUi().poll = poll;
    slackUi().grace = grace;
}

void SlackSignInBrowser::windowCreated()
{
    poll();
}

void SlackSignInBrowser::loadStarted(const QUrl &url)
{
    sawRedirect(url);
    poll();
}

void SlackSignInBrowser::loadError(const QUrl &url)
{
    sawRedirect(url);
    poll();
}

bool SlackSignInBrowser::navigationRequested(const QUrl &url)
{
    if (url.scheme() == QLatin1String("slack"))
        return false;
    sawRedirect(url);
    return true;
}

void SlackSignInBrowser::windowClosed()
{
    m_finished = true;
    if (m_onClosed)
        m_onClosed();
}

void SlackSignInBrowser::sawRedirect(const QUrl &url)
{
    if (!isSlackSignInRedirect(url))
        return;
    m_signInRedirectUrl = url;
    // A coarse timer may fire up to 5% early; the grace is a promise to the user.
    QTimer::singleShot(slackUi().grace, Qt::PreciseTimer, this, [this] {
        if (m_finished)
            return;
        m_finished = true;
        m_onFallback();
    });
}

void SlackSignInBrowser::poll()
{
    if (m_finished)
        return;
    if (m_window->hasWebView()) {
        QPointer<SlackSignInBrowser> self(this);
        m_window->evaluateScript(QStringLiteral("JSON.stringify(boot_data)"), [self](const QUrl &page, const QString &text) {
            // The session token is taken only from Slack's own pages: any other page
            // could name a workspace and a token of its choosing.
            if (!self || !isSlackWebOrigin(page))
                return;
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (!document.isObject())
                return;
            const QJsonObject boot = document.object();
            if (boot.value(QStringLiteral("team_id")).isString())
                self->m_teamId = boot.value(QStringLiteral("team_id")).toString();
            if (boot.value(QStringLiteral("user_id")).isString())
                self->m_userId = boot.value(QStringLiteral("user_id")).toString();
            if (boot.value(QStringLiteral("api_token")).isString())
                self->m_apiToken = boot.value(QStringLiteral("api_token")).toString();
            self->checkCompletion();
        });
        if (m_signInRedirectUrl) {
            m_window->cookiesFor(*m_signInRedirectUrl, [self](const QList<QNetworkCookie> &cookies) {
                if (!self)
                    return;
                if (std::any_of(cookies.cbegin(), cookies.cend(), [](const QNetworkCookie &c) { return c.name() == "d"; })) {
                    self->m_cookies = cookies;
                    self->checkCompletion();
                }
            });
        }
    }
    QTimer::singleShot(slackUi().poll, this, [this] { poll(); });
}

void SlackSignInBrowser::checkCompletion()
{
    if (m_finished || !m_teamId || !m_userId || !m_cookies || !m_apiToken)
        return;
    m_finished = true;
    m_onSuccess(*m_teamId, *m_userId, *m_cookies, *m_apiToken);
}

QCoro::Task<> connectSlackAccount(SlackAccountCallback onAccount, bool forceOAuthApp, SlackFailureCallback onFailure)
{
    auto reading = readOAuthAppSwitch();
    const bool useOAuthApp = co_await reading;
    SlackUiState &ui = slackUi();
    if (useOAuthApp || forceOAuthApp || !ui.factory) {
        auto running = runOAuthApp(onAccount, onFailure);
        co_await running;
        co_return;
    }
    std::unique_ptr<SlackSignInWindow> window = ui.factory();
    if (!window) {
        auto running = runOAuthApp(onAccount, onFailure);
        co_await running;
        co_return;
    }
    SlackSignInWindow *raw = window.get();
    auto *flow = new SlackWebFlow(std::move(window), onAccount, onFailure);
    const QSizeF mainSize = ui.mainWindowSize ? ui.mainWindowSize() : QSizeF(1280, 720);
    raw->attach(flow->browser());
    raw->open(endpointUrl(serviceEndpoints().slackWeb, QStringLiteral("/signin")), slackSignInFrame(mainSize));
    flow->browser()->windowCreated();
}

} // namespace quorin::integrations
