#include "app/features/preferences/application/preference_hooks.h"

#include <QJsonArray>

namespace quorin::preferences {

QList<SettingsAccount> accountsIn(const QJsonObject &localPrefs, const QString &listKey)
{
    QList<SettingsAccount> accounts;
    for (const QJsonValue &value : localPrefs.value(listKey).toArray()) {
        const QJsonObject account = value.toObject();
        SettingsAccount entry;
        entry.email = account.value(QStringLiteral("email")).toString();
        entry.type = account.value(QStringLiteral("type")).toString();
        entry.needReAuth = account.value(QStringLiteral("need_re_auth")).toBool(false);
        const QJsonObject team = account.value(QStringLiteral("team")).toObject();
        const QJsonObject slackTeam = team.value(QStringLiteral("_slackTeam")).toObject();
        entry.teamId = slackTeam.value(QStringLiteral("id")).toString();
        entry.teamName = slackTeam.value(QStringLiteral("name")).toString();
        accounts.append(entry);
    }
    return accounts;
}

const state::Provider<std::shared_ptr<PreferenceHooks>> preferenceHooksProvider{
    QStringLiteral("preferenceHooksProvider"), [](state::Ref &) { return std::make_shared<PreferenceHooks>(); }};

} // namespace quorin::preferences
