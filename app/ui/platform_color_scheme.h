#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace quorin::ui {

// The desktop's light or dark preference. Qt 6.4 has no colour-scheme hint, so it is read
// from the desktop portal's "color-scheme" setting (asynchronously, with a 1 s timeout;
// any error counts as no preference), and the application palette decides without one.
class PlatformColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Preference { none, dark, light };

    static PlatformColorScheme &instance();

    // Asks the portal once and follows its change signal.
    void start();
    bool isDark() const;
    Preference preference() const { return m_preference; }
    // Tests and the portal reply set this.
    void setPreference(Preference preference);
    // Maps the portal's value (0 none, 1 dark, 2 light).
    static Preference fromPortalValue(uint value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    PlatformColorScheme() = default;
    Preference m_preference = Preference::none;
    bool m_started = false;
};

} // namespace quorin::ui
