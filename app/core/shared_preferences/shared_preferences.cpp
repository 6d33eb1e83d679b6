/*
 * Keeps doubles and booleans in an INI file through QSettings. Setters store the value as it is,
 * while getters check its type, because values loaded from an INI file come back as text. A
 * missing or unsuitable value reads as nullopt, so callers supply their own defaults.
 */
#include "app/core/shared_preferences/shared_preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace quorin {

SharedPreferences::SharedPreferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Defined here because QSettings is an incomplete type in the header.
SharedPreferences::~SharedPreferences() = default;

QString SharedPreferences::defaultFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(folder).filePath(QStringLiteral("shared_preferences.ini"));
}

SharedPreferences &SharedPreferences::instance()
{
    static SharedPreferences store(defaultFilePath());
    return store;
}

QString SharedPreferences::filePath() const { return m_settings->fileName(); }

std::optional<double> SharedPreferences::getDouble(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid() || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<bool> SharedPreferences::getBool(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // A value set in this run is still a real bool; after a reload it is the text "true" or
    // "false". Other content, such as 1, reads as absent.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

void SharedPreferences::setDouble(const QString &key, double value)
{
    m_settings->setValue(key, value);
}

void SharedPreferences::setBool(const QString &key, bool value)
{
    m_settings->setValue(key, value);
}

void SharedPreferences::remove(const QString &key)
{
    m_settings->remove(key);
}

void SharedPreferences::sync()
{
    m_settings->sync();
}

} // namespace quorin
