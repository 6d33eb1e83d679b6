#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/global_key.h"
#include "app/ui/logical_key.h"

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QUrl;
class QWidget;

namespace quorin::engine {
class UrlLauncher;
}

namespace quorin::ui {

class RootHost;

enum class ThemeMode { system, light, dark };
QString toString(ThemeMode mode);
// A stored theme-mode name; anything else (or nothing) gives system.
ThemeMode themeModeFromName(const std::optional<QString> &name);

// Process-wide UI values for code that has no widget of its own: the root host through
// which overlays, dialogs and snacks are shown, the theme mode and both themes, and the
// hooks that the shell and the host fill in.
class UiGlobals : public QObject {
    Q_OBJECT
public:
    static UiGlobals &instance();

    // The root host (the root context). Replaced by whoever builds last; never cleared,
    // but it may have been destroyed, which the lookups treat as "not mounted".
    static void setRootHost(RootHost *root);
    static RootHost *rootHost();
    static bool hasRootHost();

    static ThemeMode themeMode();
    static void setThemeMode(ThemeMode mode);
    static void setThemes(const ThemeData &light, const ThemeData &dark);
    static const ThemeData &lightTheme();
    static const ThemeData &darkTheme();

    // The shell's hidden input, which takes the keyboard focus back; key scopes do not
    // treat it as a text field being edited.
    static QWidget *shellFocusWidget();
    static void setShellFocusWidget(QWidget *widget);

    // Hooks the shell fills in: the tab shown and whether the floating compose window is
    // open. Unset hooks answer "no tab" and "closed".
    static void setCurrentTabSource(std::function<std::optional<int>()> source);
    static std::optional<int> currentTab();
    static void setComposeOpenSource(std::function<bool()> source);
    static bool isComposeOpen();

    // Window-frame plug-in: starts a system move of the window holding `widget`. The
    // default asks the window for a system move.
    static void setWindowDragHandler(std::function<void(QWidget *)> handler);
    static void startWindowDrag(QWidget *widget);

    // Opening a file or folder with the platform's default application, through the
    // URL-launcher plug-in that a start-up hook hands over (it lives as long as the
    // program). A handler set here takes precedence; with neither (a screen shown without
    // the host), the desktop's handler is asked directly.
    static void setUrlLauncher(engine::UrlLauncher *launcher);
    static void setOpenPathHandler(std::function<void(const QString &)> handler);
    static void openPath(const QString &path);
    // Opening an address (a link in a mail) the same way, in the system's browser or
    // mail program.
    static void setOpenUrlHandler(std::function<void(const QUrl &)> handler);
    static void openUrl(const QUrl &url);

    // The one key of the settings window's state, given to every settings window opened
    // on a chosen page so that the open one can be reached. Made on first use.
    static GlobalKey &preferenceWindowKey();

    // Counter the mail screens bump when they close their floating window.
    static void notifyPopupClosed();
    // The shell re-attached the keyboard: gives keyboardResetNotifier a new value.
    static void notifyKeyboardReset();

    // Re-evaluates the theme and repaints when the mode or the platform scheme changed.
    void refreshTheme();

Q_SIGNALS:
    void themeChanged();
    void popupClosed();
    void keyboardReset();

private:
    UiGlobals();
};

// Throws StateError before the first root build; answers false otherwise (callers use
// it only as a guard that the root is up).
bool checkRootContext();

// The root host while it is alive, else `fallback`: lookups made with a stale widget
// still describe the main window. Throws StateError before the first root build.
QWidget *preferredWidget(QWidget *fallback);

// What the window looks like to a screen: its logical size, the device pixel ratio, the
// text scale and the insets covered by system UI (none on the desktop).
struct MediaQueryData {
    QSizeF size;
    double devicePixelRatio = 1.0;
    std::optional<double> textScale;
    QMarginsF padding;
};
// The media query of the window holding preferredWidget of `widget`.
MediaQueryData appMediaQuery(QWidget *widget = nullptr);
// Window metrics through appMediaQuery: logical width, device pixel ratio, and the
// insets covered by system UI.
double screenWidthOf(QWidget *widget = nullptr);
double devicePixelRatioOf(QWidget *widget = nullptr);
QMarginsF viewInsetsOf(QWidget *widget = nullptr);
// The text scale of appMediaQuery; 1.0 when it leaves it unset.
double appTextScale(QWidget *widget = nullptr);

// The app's texts. There is one implementation, English: screens, snacks and dialogs look
// it up before building their texts, which are the English literals themselves.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    virtual QString localeName() const = 0;
};
const AppLocalizations &englishLocalizations();
// Makes `localizations` the texts of `scope` and everything inside it (the root host
// provides English by itself).
void provideLocalizations(QWidget *scope, const AppLocalizations *localizations);
// The localisations provided at `widget` or above it, or none.
const AppLocalizations *maybeLocalizationsOf(const QWidget *widget);
// maybeLocalizationsOf of preferredWidget of `widget`; throws StateError when none is
// found (and, through preferredWidget, before the first root build).
const AppLocalizations &localizationsOf(QWidget *widget = nullptr);

bool isDarkMode();
// isDarkMode for a screen that must still exist (StateError otherwise).
bool isDarkModeFor(const QWidget *screen);
const ThemeData &currentTheme();
Brightness currentBrightness();

bool isShiftPressed(const QSet<LogicalKey> &keys);
bool isControlPressed(const QSet<LogicalKey> &keys);
bool isMetaPressed(const QSet<LogicalKey> &keys);
bool isAltPressed(const QSet<LogicalKey> &keys);
// True when none of Control, Meta and Shift is held now (Alt does not count).
bool noModifierHeld();
// Sets a screen's no-modifier flag from the keys held now.
void updateNoModifierFlag(const std::function<void(bool)> &setFlag);

} // namespace quorin::ui
