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

int accountPosition(const QList<SettingsAccount> &accounts, const std::function<bool(const SettingsAccount &)> &same)
{
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (same(accounts.at(i)))
            return int(i) + 1;
    }
    return 0;
}

const QStringList &filterExcludedLabelIds()
{
    static const QStringList ids{
        QStringLiteral("INBOX"),           QStringLiteral("STARRED"),          QStringLiteral("UNREAD"),
        QStringLiteral("DRAFT"),           QStringLiteral("ARCHIVE"),          QStringLiteral("SENT"),
        QStringLiteral("SPAM"),            QStringLiteral("TRASH"),            QStringLiteral("ALL"),
        QStringLiteral("CHAT"),            QStringLiteral("IMPORTANT"),        QStringLiteral("FORUMS"),
        QStringLiteral("CATEGORY_FORUMS"), QStringLiteral("CATEGORY_UPDATES"), QStringLiteral("CATEGORY_PERSONAL"),
        QStringLiteral("CATEGORY_PROMOTIONS"), QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("Label_1")};
    return ids;
}

QList<SettingsLabel> offeredFilterLabels(const QList<SettingsLabel> &labels)
{
    QList<SettingsLabel> offered;
    for (const SettingsLabel &label : labels) {
        if (!label.id.isEmpty() && !filterExcludedLabelIds().contains(label.id))
            offered.append(label);
    }
    return offered;
}

QJsonObject withMapEntry(const QJsonObject &record, const QString &field, const QString &key, const QJsonValue &value)
{
    QJsonObject map = record.value(field).toObject();
    map.insert(key, value);
    return QJsonObject{{field, map}};
}

const state::Provider<std::shared_ptr<PreferenceHooks>> preferenceHooksProvider{
    QStringLiteral("preferenceHooksProvider"), [](state::Ref &) { return std::make_shared<PreferenceHooks>(); }};

} // namespace quorin::preferences
