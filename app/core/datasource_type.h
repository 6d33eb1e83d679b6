#pragma once

#include <QList>
#include <QString>

namespace quorin {

// The key of every repository's map of data sources. drift is the local cache; every
// other value is a remote back end.
enum class DatasourceType { drift, supabase, openai, firebase, google, apple, microsoft, slack, discord };

QString datasourceTypeName(DatasourceType type);
// "DatasourceType.<name>"
QString toString(DatasourceType type);

// Every value but drift, in declared order.
const QList<DatasourceType> &remoteDatasourceTypes();
constexpr bool isRemoteDatasource(DatasourceType type) { return type != DatasourceType::drift; }

} // namespace quorin
