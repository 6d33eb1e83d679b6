/*
 * Gives names to the data source kinds and lists the remote ones.
 */
#include "app/core/datasource_type.h"

namespace quorin {

QString datasourceTypeName(DatasourceType type)
{
    // Without a default case, compilers can warn when a new enumerator has no name here. A value
    // outside the enumeration reaches the empty return below.
    switch (type) {
    case DatasourceType::drift: return QStringLiteral("drift");
    case DatasourceType::supabase: return QStringLiteral("supabase");
    case DatasourceType::openai: return QStringLiteral("openai");
    case DatasourceType::firebase: return QStringLiteral("firebase");
    case DatasourceType::google: return QStringLiteral("google");
    case DatasourceType::apple: return QStringLiteral("apple");
    case DatasourceType::microsoft: return QStringLiteral("microsoft");
    case DatasourceType::slack: return QStringLiteral("slack");
    case DatasourceType::discord: return QStringLiteral("discord");
    }
    return {};
}

QString toString(DatasourceType type)
{
    return QStringLiteral("DatasourceType.") + datasourceTypeName(type);
}

const QList<DatasourceType> &remoteDatasourceTypes()
{
    // Built on the first call and shared by reference afterwards. A new remote kind must be added
    // by hand, whereas isRemoteDatasource() accepts it at once.
    static const QList<DatasourceType> types{
        DatasourceType::supabase, DatasourceType::openai,    DatasourceType::firebase,
        DatasourceType::google,   DatasourceType::apple,     DatasourceType::microsoft,
        DatasourceType::slack,    DatasourceType::discord,
    };
    return types;
}

} // namespace quorin
