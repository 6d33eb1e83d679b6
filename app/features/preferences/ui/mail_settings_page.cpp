#include "app/features/preferences/ui/mail_settings_page.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/option_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVBoxLayout>

namespace quorin::preferences {

namespace {

QString contentThemeCaption(const QVariant &value)
{
    if (value.toString() == u"light")
        return QStringLiteral("Light");
    if (value.toString() == u"dark")
        return QStringLiteral("Dark");
    return QStringLiteral("Follow Quorin theme");
}

QString signatureCaption(const QVariant &value)
{
    return value.isNull() || value.toLongLong() < 0 ? QStringLiteral("None") : QStringLiteral("Signature ") + QString::number(value.toLongLong() + 1);
}

} // namespace

MailSettingsPage::MailSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Mail"), singlePane, parent)
{
    start();
}

void MailSettingsPage::build(QVBoxLayout *column)
{
    const QJsonObject user = hooks().user ? hooks().user() : QJsonObject();
    const QJsonObject prefs = hooks().localPrefs ? hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    std::shared_ptr<PreferenceHooks> shared = sharedHooks();

    column->addWidget(settingsHeading(QStringLiteral("Appearance")));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Email content theme"), QStringLiteral("mail_content_theme_type"),
                                            {QStringLiteral("followQuorinTheme"), QStringLiteral("light"), QStringLiteral("dark")},
                                            QStringLiteral("followQuorinTheme"), contentThemeCaption, QString()}));

    const QList<SettingsAccount> accounts = accountsIn(prefs, QStringLiteral("mail_o_auths"));
    column->addWidget(settingsHeading(QStringLiteral("Account color")));
    const QJsonObject colors = user.value(QStringLiteral("mail_colors")).toObject();
    for (const SettingsAccount &account : accounts) {
        DropdownSettings field;
        const QString stored = colors.value(account.email).toString();
        field.caption = taskColorCaption(stored);
        for (const NamedColor &color : taskColorChoices())
            field.values.append(color.text);
        field.current = stored;
        field.captionOf = [](const QVariant &value) { return taskColorCaption(value.toString()); };
        const QString email = account.email;
        field.onChosen = [shared, email](const QVariant &value) {
            const QJsonObject now = shared->user ? shared->user() : QJsonObject();
            QJsonObject map = now.value(QStringLiteral("mail_colors")).toObject();
            map.insert(email, value.toString());
            if (shared->updateUser)
                shared->updateUser(QJsonObject{{QStringLiteral("mail_colors"), map}});
        };
        column->addWidget(settingsRow(account.email, settingsDropdown(field)));
    }

    // The signatures themselves are written in the mail editor; here each account picks
    // its default among them.
    QList<qint64> numbers;
    for (const QJsonValue &signature : user.value(QStringLiteral("mail_signatures")).toArray())
        numbers.append(qint64(signature.toObject().value(QStringLiteral("number")).toDouble()));
    column->addWidget(settingsHeading(QStringLiteral("Default signature")));
    const QJsonObject defaults = user.value(QStringLiteral("default_signatures")).toObject();
    for (const SettingsAccount &account : accounts) {
        const QJsonValue stored = defaults.value(account.email);
        const bool known = stored.isDouble() && numbers.contains(qint64(stored.toDouble()));
        DropdownSettings field;
        field.values.append(qint64(-1));
        for (qint64 number : numbers)
            field.values.append(number);
        field.current = known ? qint64(stored.toDouble()) : qint64(-1);
        field.caption = signatureCaption(*field.current);
        field.captionOf = signatureCaption;
        const QString email = account.email;
        field.onChosen = [shared, email](const QVariant &value) {
            const QJsonObject now = shared->user ? shared->user() : QJsonObject();
            QJsonObject map = now.value(QStringLiteral("default_signatures")).toObject();
            if (value.toLongLong() < 0)
                map.remove(email);
            else
                map.insert(email, value.toLongLong());
            if (shared->updateUser)
                shared->updateUser(QJsonObject{{QStringLiteral("default_signatures"), map}});
        };
        column->addWidget(settingsRow(account.email, settingsDropdown(field)));
    }
}

} // namespace quorin::preferences
