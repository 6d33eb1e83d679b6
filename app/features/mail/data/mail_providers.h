#pragma once

#include "app/core/state/provider.h"

#include <QUrl>

#include <memory>

namespace quorin {

class DriftMailDatasource;
class GoogleMailDatasource;
class MicrosoftMailDatasource;
class MailRepository;

// Where the Gmail data source of the running program sends its requests; tests point it
// at a local peer before the providers are built.
QUrl gmailApiRoot();
void setGmailApiRoot(const QUrl &root);
// The same for the Graph data source ("https://graph.microsoft.com/v1.0" unless set).
QUrl graphMailApiRoot();
void setGraphMailApiRoot(const QUrl &root);

// "googleMailDatasourceProvider": over the container's account access.
extern const state::Provider<std::shared_ptr<GoogleMailDatasource>> googleMailDatasourceProvider;
// "microsoftMailDatasourceProvider": over the container's account access.
extern const state::Provider<std::shared_ptr<MicrosoftMailDatasource>> microsoftMailDatasourceProvider;
// "driftMailDatasourceProvider": the local cache of the process's database.
extern const state::Provider<std::shared_ptr<DriftMailDatasource>> driftMailDatasourceProvider;
// "mailRepositoryProvider"
extern const state::Provider<std::shared_ptr<MailRepository>> mailRepositoryProvider;

} // namespace quorin
