/*
 * Follows the desktop's light or dark preference over D-Bus and falls back to the application
 * palette. start() subscribes to the portal's change signal and then asks for the present value
 * without blocking. The reply and the signal both pass through unwrapUint() and fromPortalValue()
 * into setPreference(), which emits changed() only for a real change. Until an answer comes,
 * isDark() goes by the palette.
 */
#include "app/ui/platform_color_scheme.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>

namespace quorin::ui {

namespace {

Q_LOGGING_CATEGORY(lcColorScheme, "quorin.ui.colorscheme", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

uint unwrapUint(QVariant value)
{
    // Read answers a variant that itself holds a variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    // A value that cannot be read as a number becomes 0, which maps to no preference.
    return value.toUInt();
}

} // namespace

PlatformColorScheme &PlatformColorScheme::instance()
{
    // Never destroyed: it must outlive the application object.
    static auto *scheme = new PlatformColorScheme;
    return *scheme;
}

PlatformColorScheme::Preference PlatformColorScheme::fromPortalValue(uint value)
{
    switch (value) {
    case 1: return Preference::dark;
    case 2: return Preference::light;
    // Unknown values count as no preference too, which leaves the choice to the palette.
    default: return Preference::none;
    }
}

void PlatformColorScheme::start()
{
    if (m_started)
        return;
    // Set before the bus is checked, so a later call does not try again after a failed connection.
    m_started = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcColorScheme, "no session bus: the desktop's light or dark preference is not followed");
        return;
    }
    // The change signal carries a variant: D-Bus refuses a match whose slot names a type
    // the meta-type system does not know yet.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the read leaves no gap in which a change could be missed. A refused
    // subscription is only logged, and the present value is still asked for.
    if (!bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcColorScheme, "cannot follow the desktop's colour scheme: %s",
                  bus.lastError().isValid() ? qPrintable(bus.lastError().message()) : "its change signal was refused");
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    // A hung portal would block for 25 s; a second is plenty for a local service.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QVariant> reply = *w;
        w->deleteLater();
        // An error keeps the preference as it is, which may already have been set by a change
        // signal.
        if (reply.isError())
            return;
        setPreference(fromPortalValue(unwrapUint(reply.value())));
    });
}

bool PlatformColorScheme::isDark() const
{
    switch (m_preference) {
    case Preference::dark: return true;
    case Preference::light: return false;
    case Preference::none: break;
    }
    // Without a preference a dark window colour decides: a grey of 32 out of 255 has a lightness
    // of about 0.13, so it counts as dark.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5;
}

void PlatformColorScheme::setPreference(Preference preference)
{
    // The preference starts as none, so a first answer of none emits nothing.
    if (preference == m_preference)
        return;
    m_preference = preference;
    Q_EMIT changed();
}

void PlatformColorScheme::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The signal reports changes to other settings as well, so both namespace and key must match.
    if (ns == kNamespace && key == kKey)
        setPreference(fromPortalValue(unwrapUint(value.variant())));
}

} // namespace quorin::ui
