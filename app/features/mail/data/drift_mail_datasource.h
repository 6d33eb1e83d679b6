#pragma once

#include "app/features/mail/data/mail_datasource.h"

namespace quorin {

namespace db {
class AppDatabase;
}

// Label view key: label id, "_", account e-mail ("null" for either when absent).
QString mailViewKey(const std::optional<QString> &labelId, const std::optional<QString> &accountEmail);

// Pages by label view key.
using CachedMailViews = QMap<QString, MailPages>;

// The last known pages of every label view and the labels of every account, in the local
// key-value cache: rows "email_list__" + view key and "email_labels".
class DriftMailDatasource : public MailDatasource {
public:
    explicit DriftMailDatasource(db::AppDatabase &database);

    // The cached pages of the query's label and account view; every other field is ignored.
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) override;
    QCoro::Task<MailLabelsByAccount> fetchLabels() override;

    QCoro::Task<> saveMailPages(std::optional<QString> accountEmail, std::optional<QString> labelId, MailPages pages);
    QCoro::Task<CachedMailViews> readCachedPages(QStringList viewKeys);
    // Completes when the rows are stored, so that a read that follows sees them.
    QCoro::Task<> writeCachedPages(CachedMailViews views);
    QCoro::Task<> saveLabels(MailLabelsByAccount labels);
    // Writes every pending cache entry now.
    QCoro::Task<> flush();

private:
    db::AppDatabase &m_database;
};

} // namespace quorin
