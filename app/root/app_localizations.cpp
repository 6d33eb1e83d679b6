/*
 * Pins the application to US English and turns away other languages: the support check and the
 * loader run a code through the same table of replaced codes before comparing it with "en", so the
 * two agree on every input.
 */
#include "app/root/app_localizations.h"

#include "app/core/errors.h"

#include <QHash>

namespace quorin::root {

QLocale supportedLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString canonicalLanguageCode(const QString &languageCode)
{
    // Codes that ISO 639 withdrew, with the codes that replaced them.
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("aam"), QStringLiteral("aas")},
    };
    // The lookup is exact and case-sensitive: "iw" gives "he", while "en", "EN" or an empty code
    // comes back unchanged.
    return replaced.value(languageCode, languageCode);
}

bool AppLocalizations::isSupported(const QString &languageCode)
{
    return canonicalLanguageCode(languageCode) == QLatin1String("en");
}

AppLocalizations AppLocalizations::load(const QString &languageCode)
{
    const QString code = canonicalLanguageCode(languageCode);
    if (code != QLatin1String("en")) {
        // Reports the code as the caller gave it: "iw" appears as "iw", not "he".
        throw StateError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                        "This is likely an issue with the localizations generation tool.")
                             .arg(languageCode));
    }
    return AppLocalizations(code);
}

void installLocalization()
{
    QLocale::setDefault(supportedLocale());
}

} // namespace quorin::root
