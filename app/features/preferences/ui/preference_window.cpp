#include "app/features/preferences/ui/preference_window.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/preferences/application/external_links.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/ui/app_icons.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/design_system.h"
#include "app/ui/dialogs.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugins/url_launcher.h"

#include "app/core/state/provider.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace quorin::preferences {

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "quorin.preferences")

constexpr char32_t kCloseGlyph = 0xE818;
constexpr char32_t kWarningGlyph = 0xE8DD;

engine::UrlLauncher *&launcherSlot()
{
    static engine::UrlLauncher *launcher = nullptr;
    return launcher;
}

QPointer<PreferenceWindow> &openWindow()
{
    static QPointer<PreferenceWindow> window;
    return window;
}

// A one-pixel line in the outline colour.
class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget *parent = nullptr) : QWidget(parent), m_orientation(orientation)
    {
        ui::onStyleChanged(this, [this] {
            if (m_orientation == Qt::Horizontal)
                setFixedHeight(1);
            else
                setFixedWidth(1);
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ui::themeOutlineColor()); }

private:
    Qt::Orientation m_orientation;
};

// The content of one sidebar entry: glyph, caption, and the reconnect badge.
QWidget *entryFace(PreferenceScreenType type, bool badge)
{
    auto *face = new QWidget;
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QHBoxLayout(face);
    ui::styleMargins(face, line, QMarginsF(10, 0, 8, 0));
    ui::styleSpacing(face, line, 8);
    line->addWidget(new ui::IconView(preferenceSidebarGlyph(type), 16, ui::ThemeColor(&ui::themeOnSurfaceColor)));
    auto *caption = new ui::TextLabel(preferenceSidebarLabel(type), [] { return ui::bodyMediumTextStyle(); },
                                      ui::ThemeColor(&ui::themeOnSurfaceColor));
    line->addWidget(caption, 1);
    if (badge) {
        auto *mark = new ui::IconView(kWarningGlyph, 14, ui::ThemeColor(&ui::schemeAccentColor));
        mark->setObjectName(QStringLiteral("reconnectBadge"));
        line->addWidget(mark);
    }
    return face;
}

ui::QuorinButton *footerButton(const QString &label, std::function<void()> onTap)
{
    ui::QuorinButtonStyle style;
    style.height = 24;
    style.padding = QMarginsF(8, 0, 8, 0);
    style.borderRadius = 6;
    style.backgroundColor = ui::ThemeColor(&ui::surfaceVariantColor);
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    button->setObjectName(label);
    button->setChild(new ui::TextLabel(label, [] { return ui::labelSmallTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor)));
    button->onTap = std::move(onTap);
    return button;
}

ConnectedAccountKinds accountKindsOf(const std::optional<QJsonObject> &prefs)
{
    ConnectedAccountKinds kinds;
    if (!prefs)
        return kinds;
    kinds.loaded = true;
    kinds.calendar = !accountsIn(*prefs, QStringLiteral("calendar_o_auths")).isEmpty();
    kinds.mail = !accountsIn(*prefs, QStringLiteral("mail_o_auths")).isEmpty();
    kinds.chat = !accountsIn(*prefs, QStringLiteral("messenger_o_auths")).isEmpty();
    return kinds;
}

bool anyNeedsReconnection(const std::optional<QJsonObject> &prefs)
{
    if (!prefs)
        return false;
    for (const char *list : {"calendar_o_auths", "mail_o_auths", "messenger_o_auths"}) {
        for (const SettingsAccount &account : accountsIn(*prefs, QString::fromLatin1(list))) {
            if (account.needReAuth)
                return true;
        }
    }
    return false;
}

} // namespace

void setPreferenceUrlLauncher(engine::UrlLauncher *launcher)
{
    launcherSlot() = launcher;
}

bool openExternalPage(const std::optional<QUrl> &url)
{
    if (!url || url->scheme() != u"https")
        return false;
    if (engine::UrlLauncher *launcher = launcherSlot())
        return launcher->launch(*url);
    return QDesktopServices::openUrl(*url);
}

PreferenceWindow::PreferenceWindow(state::ProviderContainer &providers, std::optional<PreferenceScreenType> initial,
                                   QWidget *parent)
    : QWidget(parent), m_hooks(providers.read(preferenceHooksProvider))
{
    setObjectName(QStringLiteral("preferenceWindow"));
    preferenceWindowOpen().setValue(true);
    m_wanted = initial.value_or(initialScreenForTab(shellNotifiers().currentTab.value()));

    // The surface of the theme in force, as the main window's.
    ui::onStyleChanged(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::themeSurfaceColor());
        palette.setColor(QPalette::WindowText, ui::themeOnSurfaceColor());
        setPalette(palette);
        setAutoFillBackground(true);
        update();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_frame = new QWidget;
    column->addWidget(m_frame);
    auto *split = new QHBoxLayout(m_frame);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("preferenceSidebar"));
    auto *sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);

    ui::HeaderAction close;
    close.key = QStringLiteral("close");
    close.icon = kCloseGlyph;
    ui::QuorinButtonTooltip closeTip;
    closeTip.items = {ui::QuorinButtonTooltipItem({ui::LogicalKey::escape}, QStringLiteral("Close"))};
    closeTip.location = ui::QuorinButtonTooltipLocation::right;
    close.options = closeTip;
    close.onTap = [this] { this->close(); };
    auto *header = new ui::PanelHeader(QStringLiteral("Preference"), {close});
    for (QWidget *action : header->leadingWidgets()) {
        if (auto *button = qobject_cast<ui::QuorinButton *>(action))
            m_close = button;
    }
    sideColumn->addWidget(header);
    sideColumn->addWidget(new Divider(Qt::Horizontal));
    m_entriesBox = new QWidget;
    auto *entriesColumn = new QVBoxLayout(m_entriesBox);
    ui::styleMargins(m_entriesBox, entriesColumn, QMarginsF(8, 8, 8, 8));
    ui::styleSpacing(m_entriesBox, entriesColumn, 2);
    sideColumn->addWidget(m_entriesBox);
    sideColumn->addStretch(1);
    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    ui::styleMargins(footer, footerRow, QMarginsF(12, 8, 12, 12));
    ui::styleSpacing(footer, footerRow, 6);
    m_terms = footerButton(QStringLiteral("Terms"), [] { openExternalPage(termsPageUrl()); });
    m_privacy = footerButton(QStringLiteral("Privacy"), [] { openExternalPage(privacyPageUrl()); });
    footerRow->addWidget(m_terms);
    footerRow->addWidget(m_privacy);
    footerRow->addStretch(1);
    sideColumn->addWidget(footer);
    ui::onStyleChanged(sidebar, [sidebar] { sidebar->setFixedWidth(ui::ipx(180)); });
    split->addWidget(sidebar);
    split->addWidget(new Divider(Qt::Vertical));
    m_pageBox = new QWidget;
    auto *pageColumn = new QVBoxLayout(m_pageBox);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    split->addWidget(m_pageBox, 1);

    if (m_hooks->watch) {
        QPointer<PreferenceWindow> self(this);
        m_watch = m_hooks->watch([self] {
            if (self)
                self->followRecords();
        });
    }
    followRecords();
}

PreferenceWindow::~PreferenceWindow()
{
    m_watch.reset();
    leave();
}

ui::RootHost *PreferenceWindow::root() const
{
    return ui::UiGlobals::rootHost();
}

ui::Route *PreferenceWindow::route() const
{
    ui::RootHost *host = root();
    return host ? host->routeOf(this) : nullptr;
}

void PreferenceWindow::close()
{
    if (ui::Route *shown = route())
        shown->close();
    leave();
}

void PreferenceWindow::leave()
{
    if (std::exchange(m_left, true))
        return;
    if (openWindow() == this)
        openWindow() = nullptr;
    preferenceWindowOpen().setValue(!openWindow().isNull());
}

void PreferenceWindow::followRecords()
{
    const std::optional<QJsonObject> prefs = m_hooks->localPrefs ? m_hooks->localPrefs() : std::nullopt;
    // While the local record loads again (after a change of the user record) its accounts
    // are unknown, not gone: the page shown, and what it holds, stay.
    if (!prefs && m_page)
        return;
    const QList<PreferenceScreenType> entries = preferenceEntries(accountKindsOf(prefs));
    const bool reconnect = anyNeedsReconnection(prefs);
    const PreferenceScreenType selected = entries.at(selectedEntryIndex(entries, m_wanted));
    if (entries == m_entries && reconnect == m_reconnect && selected == m_selected && m_page)
        return;
    m_entries = entries;
    m_reconnect = reconnect;
    m_selected = selected;
    rebuildSidebar();
    showPage();
}

void PreferenceWindow::select(PreferenceScreenType type)
{
    m_wanted = type;
    m_selected = m_entries.at(selectedEntryIndex(m_entries, type));
    rebuildSidebar();
    showPage();
}

void PreferenceWindow::rebuildSidebar()
{
    for (ui::QuorinButton *button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    auto *column = static_cast<QVBoxLayout *>(m_entriesBox->layout());
    const int count = int(m_entries.size());
    const int selected = int(m_entries.indexOf(m_selected));
    for (int position = 0; position < count; ++position) {
        const PreferenceScreenType type = m_entries.at(position);
        ui::QuorinButtonStyle style;
        style.height = 36;
        style.borderRadius = 6;
        style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        style.selectedColor = ui::ThemeColor(&ui::surfaceVariantColor);
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::opacity);
        button->setObjectName(preferenceScreenName(type));
        button->setChild(entryFace(type, type == PreferenceScreenType::integration && m_reconnect));
        button->setSelected(type == m_selected);
        ui::QuorinButtonTooltipItem item;
        if (const std::optional<QChar> digit = entryDigit(position))
            item.keys = {ui::LogicalKey::control, ui::characterKey(*digit)};
        if (position == entryAbove(selected, count) && position != selected)
            item.alternatives.append(ui::KeyList{ui::LogicalKey::arrowUp});
        if (position == entryBelow(selected, count) && position != selected)
            item.alternatives.append(ui::KeyList{ui::LogicalKey::arrowDown});
        ui::QuorinButtonTooltip tooltip;
        tooltip.items = {item};
        tooltip.location = ui::QuorinButtonTooltipLocation::right;
        button->setOptions(tooltip);
        QPointer<PreferenceWindow> self(this);
        // After the event: the tap or key that chose the entry is still being handled by
        // the button, which the new sidebar replaces.
        button->onTap = [self, type] {
            QMetaObject::invokeMethod(
                self, [self, type] { if (self) self->select(type); }, Qt::QueuedConnection);
        };
        column->addWidget(button);
        // Shown now, not on the layout's next pass: a key pressed right after the switch
        // reaches the new entries.
        button->show();
        m_buttons.append(button);
    }
}

void PreferenceWindow::showPage()
{
    if (m_page && m_pageType == m_selected)
        return;
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = preferencePageFor(m_selected, m_hooks, false, m_pageBox);
    m_page->setObjectName(QStringLiteral("page:") + preferenceScreenName(m_selected));
    m_pageType = m_selected;
    m_pageBox->layout()->addWidget(m_page);
    m_page->show();
    qCDebug(lcPreferences) << "showing" << toString(m_selected);
}

PreferenceWindow *openPreferenceWindow(state::ProviderContainer &providers, std::optional<PreferenceScreenType> initial)
{
    if (PreferenceWindow *open = openWindow())
        return open;
    ui::AppDialogOptions options;
    options.size = QSizeF(PreferenceWindow::kWidth, PreferenceWindow::kHeight);
    options.backgroundColor = ui::ThemeColor(&ui::themeSurfaceColor);
    PreferenceWindow *window = nullptr;
    state::ProviderContainer *container = &providers;
    ui::ModalDialogRoute *route = ui::showAppDialog(
        [container, initial, &window]() -> QWidget * {
            window = new PreferenceWindow(*container, initial);
            return window;
        },
        options);
    openWindow() = window;
    // Closed by any means (its close action, Escape, a tap on the barrier): gone for the
    // openers at once, though the widget goes after the dialog's exit.
    const QPointer<PreferenceWindow> held(window);
    QObject::connect(route, &ui::Route::closed, window, [held] {
        if (held)
            held->close();
    });
    return window;
}

PreferenceWindow *openedPreferenceWindow()
{
    return openWindow();
}

void closePreferenceWindow()
{
    if (PreferenceWindow *open = openWindow())
        open->close();
}

} // namespace quorin::preferences
