#pragma once

// The settings window: a modal dialog of 640 by 560 over the main window, behind a barrier
// that a tap closes, with the sidebar of pages on the left and the selected page beside
// it. The popups and dialogs its pages open stand above it in the same window, and it
// follows zoom, text scale and theme live.

#include "app/features/preferences/application/preference_screen_type.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace quorin::engine {
class UrlLauncher;
}

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class QuorinButton;
class RootHost;
class Route;
} // namespace quorin::ui

namespace quorin::preferences {

struct PreferenceHooks;

// The browser the settings open pages in (the program's URL-launcher plug-in, handed over
// by the module at start). Only https addresses built by external_links go through it.
void setPreferenceUrlLauncher(engine::UrlLauncher *launcher);
bool openExternalPage(const std::optional<QUrl> &url);

// The page of an entry. `singlePane` says that the page stands alone (it then shows its
// title).
QWidget *preferencePageFor(PreferenceScreenType type, std::shared_ptr<PreferenceHooks> hooks, bool singlePane,
                           QWidget *parent = nullptr);

class PreferenceWindow : public QWidget {
    Q_OBJECT
public:
    // `initial` none: the page the current tab chooses.
    PreferenceWindow(state::ProviderContainer &providers, std::optional<PreferenceScreenType> initial,
                     QWidget *parent = nullptr);
    ~PreferenceWindow() override;

    static constexpr double kWidth = 640;
    static constexpr double kHeight = 560;

    QList<PreferenceScreenType> entries() const { return m_entries; }
    PreferenceScreenType selected() const { return m_selected; }
    // The sidebar's entry buttons, in list order.
    QList<ui::QuorinButton *> entryButtons() const { return m_buttons; }
    ui::QuorinButton *closeButton() const { return m_close; }
    ui::QuorinButton *termsButton() const { return m_terms; }
    ui::QuorinButton *privacyButton() const { return m_privacy; }
    bool showsReconnectMark() const { return m_reconnect; }
    QWidget *currentPage() const { return m_page; }
    // The dialog route the window stands on, once it is shown, and the root that holds it
    // (the main window's, where the pages' popups and dialogs open too).
    ui::Route *route() const;
    ui::RootHost *root() const;

    void select(PreferenceScreenType type);
    // Closes the window's dialog.
    void close();

private:
    void rebuildSidebar();
    void leave();
    void showPage();
    void followRecords();

    std::shared_ptr<PreferenceHooks> m_hooks;
    QWidget *m_frame;
    QWidget *m_entriesBox;
    QWidget *m_pageBox;
    QPointer<QWidget> m_page;
    std::optional<PreferenceScreenType> m_pageType;
    QList<PreferenceScreenType> m_entries;
    QList<ui::QuorinButton *> m_buttons;
    ui::QuorinButton *m_close = nullptr;
    ui::QuorinButton *m_terms = nullptr;
    ui::QuorinButton *m_privacy = nullptr;
    PreferenceScreenType m_wanted;
    PreferenceScreenType m_selected = PreferenceScreenType::general;
    bool m_reconnect = false;
    bool m_left = false;
    std::shared_ptr<void> m_watch;
};

// Opens the window as the app's dialog over the main window; while one is open, returns
// that one.
PreferenceWindow *openPreferenceWindow(state::ProviderContainer &providers, std::optional<PreferenceScreenType> initial);
// The open window, or null.
PreferenceWindow *openedPreferenceWindow();
// Closes the open window, if any.
void closePreferenceWindow();

} // namespace quorin::preferences
