#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace quorin {

// The device's small key-value store for settings that must be read before anything
// else starts (window geometry, the debug-database flag). A QSettings file in the
// application-config folder. Values of the wrong kind read as absent.
class SharedPreferences {
public:
    explicit SharedPreferences(const QString &filePath);
    ~SharedPreferences();
    SharedPreferences(const SharedPreferences &) = delete;
    SharedPreferences &operator=(const SharedPreferences &) = delete;

    // <application-config folder>/shared_preferences.ini
    static QString defaultFilePath();
    // The process's store at the default path, opened on first use.
    static SharedPreferences &instance();

    QString filePath() const;

    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);
    // Writes pending changes now; they are otherwise written on the next event-loop turn.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace quorin
