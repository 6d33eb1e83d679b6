#pragma once

// The settings window: a window of its own, modal over the main window, with the sidebar
// of pages on the left and the selected page beside it. It has its own root for the
// popups and dialogs its pages open, and follows zoom, text scale and theme live.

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
                     QWidget *mainWindow);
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
    ui::RootHost *root() const { return m_root; }

    void select(PreferenceScreenType type);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void rebuildSidebar();
    void leave();
    void showPage();
    void followRecords();
    void applySize();
    void applyPalette();

    std::shared_ptr<PreferenceHooks> m_hooks;
    QPointer<ui::RootHost> m_previousRoot;
    ui::RootHost *m_root;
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

// Opens the window over `mainWindow`; while one is open, raises it instead.
PreferenceWindow *openPreferenceWindow(state::ProviderContainer &providers, std::optional<PreferenceScreenType> initial,
                                       QWidget *mainWindow);
// The open window, or null.
PreferenceWindow *openedPreferenceWindow();

} // namespace quorin::preferences
