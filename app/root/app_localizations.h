#pragma once

#include <QLocale>
#include <QString>

namespace quorin::root {

// The one locale the application supports: English (United States).
QLocale supportedLocale();

// A language code in its current form ("iw" → "he", "in" → "id", ...); other codes as given.
QString canonicalLanguageCode(const QString &languageCode);

// The application's own texts. Only English exists; the screens that show texts add them.
class AppLocalizations {
public:
    // Throws StateError "AppLocalizations.delegate failed to load unsupported locale ..."
    // for any language but English.
    static AppLocalizations load(const QString &languageCode);
    static bool isSupported(const QString &languageCode);

    QString languageCode() const { return m_languageCode; }

private:
    explicit AppLocalizations(QString languageCode) : m_languageCode(std::move(languageCode)) {}
    QString m_languageCode;
};

// Makes the supported locale the default of every formatter and control.
void installLocalization();

} // namespace quorin::root
