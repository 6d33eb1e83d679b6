#include "app/features/mail/data/mail_providers.h"

#include "app/core/integrations/account_access.h"
#include "app/db/app_database.h"
#include "app/features/mail/data/drift_mail_datasource.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "app/features/mail/data/graph/graph_http.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "app/features/mail/data/mail_repository.h"

namespace quorin {

namespace {

QUrl &gmailRootSetting()
{
    static QUrl root(QStringLiteral("https://gmail.googleapis.com"));
    return root;
}

QUrl &graphRootSetting()
{
    static QUrl root = defaultGraphRoot();
    return root;
}

} // namespace

QUrl gmailApiRoot()
{
    return gmailRootSetting();
}

void setGmailApiRoot(const QUrl &root)
{
    gmailRootSetting() = root;
}

QUrl graphMailApiRoot()
{
    return graphRootSetting();
}

void setGraphMailApiRoot(const QUrl &root)
{
    graphRootSetting() = root;
}

const state::Provider<std::shared_ptr<GoogleMailDatasource>> googleMailDatasourceProvider{
    QStringLiteral("googleMailDatasourceProvider"), [](state::Ref &ref) {
        return std::make_shared<GoogleMailDatasource>(ref.watch(accountAccessProvider), gmailApiRoot());
    }};

const state::Provider<std::shared_ptr<MicrosoftMailDatasource>> microsoftMailDatasourceProvider{
    QStringLiteral("microsoftMailDatasourceProvider"),
    [](state::Ref &ref) {
        return std::make_shared<MicrosoftMailDatasource>(ref.watch(accountAccessProvider), graphMailApiRoot());
    }};

const state::Provider<std::shared_ptr<DriftMailDatasource>> driftMailDatasourceProvider{
    QStringLiteral("driftMailDatasourceProvider"),
    [](state::Ref &) { return std::make_shared<DriftMailDatasource>(db::appDatabase()); }};

const state::Provider<std::shared_ptr<MailRepository>> mailRepositoryProvider{
    QStringLiteral("mailRepositoryProvider"), [](state::Ref &ref) {
        MailRepository::RemoteSources remotes{{DatasourceType::google, ref.watch(googleMailDatasourceProvider)},
                                              {DatasourceType::microsoft, ref.watch(microsoftMailDatasourceProvider)}};
        return std::make_shared<MailRepository>(std::move(remotes), ref.watch(driftMailDatasourceProvider),
                                                ref.watch(accountAccessProvider));
    }};

} // namespace quorin
