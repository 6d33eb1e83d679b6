#include "app/features/auth/application/auth_controller_links.h"

#include "app/core/start_task.h"

#include "app/core/backend/backend_client.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAuthLinks, "quorin.auth.links")

namespace quorin {

namespace {
// A link from outside: whether it signed anyone in is logged by completeSignInFromLink.
QCoro::Task<> completeWithoutWaiter(backend::BackendClient *client, QString link)
{
    auto completing = completeSignInFromLink(client, std::move(link));
    const bool signedIn = co_await completing;
    Q_UNUSED(signedIn);
}
} // namespace

bool isLoginCallbackLink(const QUrl &link)
{
    const QUrl callback(QString::fromLatin1(kLoginCallbackUrl));
    return link.isValid() && link.scheme().compare(callback.scheme(), Qt::CaseInsensitive) == 0 &&
           link.host().compare(callback.host(), Qt::CaseInsensitive) == 0 && link.userInfo().isEmpty() &&
           link.port() == -1;
}

QCoro::Task<bool> completeSignInFromLink(backend::BackendClient *client, QString link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!client || client->isDisposed() || !isLoginCallbackLink(url)) {
        qCInfo(lcAuthLinks) << "a link that is not our sign-in callback was refused";
        co_return false;
    }
    QPointer<backend::BackendClient> guard(client);
    try {
        auto completing = client->auth().handleIncomingLink(url);
        const std::optional<backend::AuthSession> session = co_await completing;
        co_return session.has_value();
    } catch (const backend::BackendError &error) {
        qCWarning(lcAuthLinks) << "the sign-in link was refused:" << error.code();
    } catch (...) {
        qCWarning(lcAuthLinks) << "the sign-in link could not be completed";
    }
    co_return false;
}

engine::DeepLinks::Subscription listenForLoginCallbacks(engine::DeepLinks &links,
                                                        std::function<backend::BackendClient *()> currentClient)
{
    return links.listen([currentClient](const QString &link) {
        if (!isLoginCallbackLink(QUrl(link)))
            return;
        startTask(completeWithoutWaiter(currentClient ? currentClient() : nullptr, link), "completing the sign-in link");
    });
}

} // namespace quorin
