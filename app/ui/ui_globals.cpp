/*
 * Keeps the process-wide UI state in one Globals struct behind g() and answers questions about
 * theme, window, texts and modifier keys from it. The static setters of UiGlobals fill the struct;
 * those for mode and themes then run refreshTheme, which fades, signals and repaints. Window and
 * text lookups go through preferredWidget, so setRootHost has to run before them, or they throw.
 */
#include "app/ui/ui_globals.h"

#include "app/core/errors.h"
#include "app/ui/key_router.h"
#include "app/ui/keyboard_reset.h"
#include "app/ui/platform_color_scheme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugins/url_launcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace quorin::ui {

namespace {

struct Globals {
    // Turns null by itself when the host is destroyed, while rootEverSet stays true; lookups then
    // use their fallback widget instead of throwing.
    QPointer<RootHost> root;
    bool rootEverSet = false;
    ThemeMode mode = ThemeMode::system;
    ThemeData light = buildAppTheme(AppTheme{Brightness::light});
    ThemeData dark = buildAppTheme(AppTheme{Brightness::dark});
    // Darkness as of the last refreshTheme, which compares against it to decide whether a
    // cross-fade is due.
    bool lastDark = false;
    // While the old look is pictured for the cross-fade, the theme answers as it did.
    std::optional<bool> paintingDark;
    QPointer<QWidget> shellFocus;
    std::function<std::optional<int>()> currentTab;
    std::function<bool()> composeOpen;
    std::function<void(QWidget *)> windowDrag;
    std::function<void(const QString &)> openPath;
    std::function<void(const QUrl &)> openUrl;
    // Held without ownership, so the launcher must outlive every openPath and openUrl call.
    engine::UrlLauncher *urlLauncher = nullptr;
};

Globals &g()
{
    // Built on first use and never deleted, so code that runs during static destruction can still
    // read it.
    static auto *globals = new Globals;
    return *globals;
}

} // namespace

QString toString(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("ThemeMode.system");
    case ThemeMode::light: return QStringLiteral("ThemeMode.light");
    case ThemeMode::dark: return QStringLiteral("ThemeMode.dark");
    }
    return {};
}

ThemeMode themeModeFromName(const std::optional<QString> &name)
{
    // An empty optional equals no string, so a missing name falls through to system. The match is
    // case-sensitive: "Dark" gives system too.
    if (name == QStringLiteral("light"))
        return ThemeMode::light;
    if (name == QStringLiteral("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

UiGlobals::UiGlobals()
{
    // Runs in every mode. With a fixed light or dark mode isDarkMode keeps its answer, so there is
    // no fade, but themeChanged is still emitted.
    connect(&PlatformColorScheme::instance(), &PlatformColorScheme::changed, this, [this] { refreshTheme(); });
    static auto *reset = new ValueNotifier<int>::Subscription(
        keyboardResetNotifier().listen([this] { Q_EMIT keyboardReset(); }));
    Q_UNUSED(reset);
}

UiGlobals &UiGlobals::instance()
{
    // Never destroyed: it must outlive the application object.
    static auto *globals = new UiGlobals;
    return *globals;
}

void UiGlobals::setRootHost(RootHost *root)
{
    g().root = root;
    g().rootEverSet = true;
    KeyRouter::instance().install();
}

RootHost *UiGlobals::rootHost()
{
    return g().root.data();
}

bool UiGlobals::hasRootHost()
{
    return !g().root.isNull();
}

ThemeMode UiGlobals::themeMode()
{
    return g().mode;
}

void UiGlobals::setThemeMode(ThemeMode mode)
{
    // Stored before the refresh, because refreshTheme works out the new darkness from it.
    g().mode = mode;
    instance().refreshTheme();
}

void UiGlobals::setThemes(const ThemeData &light, const ThemeData &dark)
{
    g().light = light;
    g().dark = dark;
    instance().refreshTheme();
}

const ThemeData &UiGlobals::lightTheme()
{
    return g().light;
}

const ThemeData &UiGlobals::darkTheme()
{
    return g().dark;
}

QWidget *UiGlobals::shellFocusWidget()
{
    return g().shellFocus.data();
}

void UiGlobals::setShellFocusWidget(QWidget *widget)
{
    g().shellFocus = widget;
}

void UiGlobals::setCurrentTabSource(std::function<std::optional<int>()> source)
{
    g().currentTab = std::move(source);
}

std::optional<int> UiGlobals::currentTab()
{
    // The source is asked on each call and nothing is cached, so it must stay callable for as long
    // as it is set.
    return g().currentTab ? g().currentTab() : std::nullopt;
}

void UiGlobals::setComposeOpenSource(std::function<bool()> source)
{
    g().composeOpen = std::move(source);
}

bool UiGlobals::isComposeOpen()
{
    // The first test matters: calling an empty std::function throws.
    return g().composeOpen && g().composeOpen();
}

void UiGlobals::setWindowDragHandler(std::function<void(QWidget *)> handler)
{
    g().windowDrag = std::move(handler);
}

void UiGlobals::startWindowDrag(QWidget *widget)
{
    if (g().windowDrag) {
        g().windowDrag(widget);
        return;
    }
    // windowHandle is null until the window has a native counterpart; the call then does nothing.
    if (widget && widget->window()->windowHandle())
        widget->window()->windowHandle()->startSystemMove();
}

void UiGlobals::setOpenPathHandler(std::function<void(const QString &)> handler)
{
    g().openPath = std::move(handler);
}

void UiGlobals::setUrlLauncher(engine::UrlLauncher *launcher)
{
    g().urlLauncher = launcher;
}

void UiGlobals::openPath(const QString &path)
{
    if (g().openPath) {
        g().openPath(path);
        return;
    }
    // Treats the text as a plain path, so a file named "a#b" stays whole instead of losing "#b" as
    // a URL fragment.
    const QUrl url = QUrl::fromLocalFile(path);
    if (engine::UrlLauncher *launcher = g().urlLauncher) {
        // A failed launch ends in a warning; the desktop's handler is tried only when no launcher
        // is set.
        if (!launcher->launch(url))
            qWarning("no program opened %s", qPrintable(url.toDisplayString()));
        return;
    }
    QDesktopServices::openUrl(url);
}

void UiGlobals::setOpenUrlHandler(std::function<void(const QUrl &)> handler)
{
    g().openUrl = std::move(handler);
}

void UiGlobals::openUrl(const QUrl &url)
{
    if (g().openUrl) {
        g().openUrl(url);
        return;
    }
    if (engine::UrlLauncher *launcher = g().urlLauncher) {
        if (!launcher->launch(url))
            qWarning("no program opened %s", qPrintable(url.toDisplayString()));
        return;
    }
    QDesktopServices::openUrl(url);
}

void UiGlobals::notifyPopupClosed()
{
    Q_EMIT instance().popupClosed();
}

void UiGlobals::notifyKeyboardReset()
{
    // Creates the object first, since its constructor subscribes to the notifier; otherwise a
    // first bump would come before the subscription and keyboardReset would not be emitted.
    instance();
    bumpKeyboardReset();
}

GlobalKey &UiGlobals::preferenceWindowKey()
{
    static auto *key = new GlobalKey;
    return *key;
}

void UiGlobals::refreshTheme()
{
    const bool dark = isDarkMode();
    if (dark != g().lastDark) {
        if (RootHost *root = rootHost()) {
            // Going from light to dark, dark is true and lastDark false, so isDarkMode answers
            // false during crossFade and the old look is drawn. After the reset it answers true.
            // crossFade therefore has to picture the old look before it returns.
            g().paintingDark = g().lastDark;
            root->crossFade(kThemeAnimationMs);
            g().paintingDark.reset();
        }
    }
    // Updated before the signal, so a slot that calls refreshTheme again does not start a second
    // fade.
    g().lastDark = dark;
    Q_EMIT themeChanged();
    // Looked up afresh, as a slot of themeChanged may have replaced or destroyed the host.
    if (RootHost *root = rootHost())
        root->repaintAll();
}

bool checkRootContext()
{
    // Tests the flag and not the pointer, so a host that was set and later destroyed still passes.
    if (!g().rootEverSet)
        throw StateError(QStringLiteral("the root host is not built yet"));
    return false;
}

QWidget *preferredWidget(QWidget *fallback)
{
    checkRootContext();
    RootHost *root = UiGlobals::rootHost();
    return root ? root : fallback;
}

MediaQueryData appMediaQuery(QWidget *widget)
{
    // With neither a live host nor a widget, size keeps QSizeF's default of -1 by -1, and
    // screenWidthOf returns -1.
    MediaQueryData data;
    QWidget *w = preferredWidget(widget);
    data.devicePixelRatio = w ? w->devicePixelRatioF() : qApp ? qApp->devicePixelRatio() : 1.0;
    if (w)
        data.size = QSizeF(w->window()->size());
    data.textScale = UiMetrics::instance().textScale();
    // The desktop window has no parts covered by system UI.
    data.padding = {};
    return data;
}

double screenWidthOf(QWidget *widget)
{
    return appMediaQuery(widget).size.width();
}

double devicePixelRatioOf(QWidget *widget)
{
    return appMediaQuery(widget).devicePixelRatio;
}

QMarginsF viewInsetsOf(QWidget *widget)
{
    return appMediaQuery(widget).padding;
}

double appTextScale(QWidget *widget)
{
    return appMediaQuery(widget).textScale.value_or(1.0);
}

namespace {

class EnglishLocalizations final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
};

constexpr char kLocalizationsProperty[] = "quorin_localizations";

} // namespace

const AppLocalizations &englishLocalizations()
{
    static const EnglishLocalizations english;
    return english;
}

void provideLocalizations(QWidget *scope, const AppLocalizations *localizations)
{
    // Only the address is stored, so the object must outlive its use through the scope. A null
    // pointer is stored as a valid 0.
    if (scope)
        scope->setProperty(kLocalizationsProperty, QVariant::fromValue(reinterpret_cast<quintptr>(localizations)));
}

const AppLocalizations *maybeLocalizationsOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kLocalizationsProperty);
        // The nearest provider wins, even one that stored null: the walk stops there and returns
        // null without asking the parents.
        if (value.isValid())
            return reinterpret_cast<const AppLocalizations *>(value.value<quintptr>());
    }
    return nullptr;
}

const AppLocalizations &localizationsOf(QWidget *widget)
{
    // While the root host lives the search starts at it, so texts provided on a widget further
    // inside are not found here.
    const AppLocalizations *found = maybeLocalizationsOf(preferredWidget(widget));
    if (!found)
        throw StateError(QStringLiteral("no localisations above the widget"));
    return *found;
}

bool isDarkModeFor(const QWidget *screen)
{
    if (!screen)
        throw StateError(QStringLiteral("the screen is no longer shown"));
    return isDarkMode();
}

bool isDarkMode()
{
    // Comes before the mode, so currentTheme and currentBrightness also give the old look while
    // refreshTheme pictures it.
    if (g().paintingDark)
        return *g().paintingDark;
    switch (g().mode) {
    case ThemeMode::dark: return true;
    case ThemeMode::light: return false;
    case ThemeMode::system: break;
    }
    return PlatformColorScheme::instance().isDark();
}

const ThemeData &currentTheme()
{
    return isDarkMode() ? g().dark : g().light;
}

Brightness currentBrightness()
{
    return isDarkMode() ? Brightness::dark : Brightness::light;
}

bool isShiftPressed(const QSet<LogicalKey> &keys)
{
    // The sided and the unsided key values are separate entries in the set, so each has to be
    // tested.
    return keys.contains(LogicalKey::shiftLeft) || keys.contains(LogicalKey::shiftRight) || keys.contains(LogicalKey::shift);
}

bool isControlPressed(const QSet<LogicalKey> &keys)
{
    return keys.contains(LogicalKey::controlLeft) || keys.contains(LogicalKey::controlRight)
        || keys.contains(LogicalKey::control);
}

bool isMetaPressed(const QSet<LogicalKey> &keys)
{
    return keys.contains(LogicalKey::metaLeft) || keys.contains(LogicalKey::metaRight) || keys.contains(LogicalKey::meta);
}

bool isAltPressed(const QSet<LogicalKey> &keys)
{
    return keys.contains(LogicalKey::altLeft) || keys.contains(LogicalKey::altRight) || keys.contains(LogicalKey::alt);
}

void updateNoModifierFlag(const std::function<void(bool)> &setFlag)
{
    if (setFlag)
        setFlag(noModifierHeld());
}

bool noModifierHeld()
{
    // Reads the router's keys at the time of the call: Alt alone gives true, Control with Alt
    // gives false.
    const QSet<LogicalKey> &keys = KeyRouter::instance().pressedKeys();
    return !isControlPressed(keys) && !isMetaPressed(keys) && !isShiftPressed(keys);
}

} // namespace quorin::ui
