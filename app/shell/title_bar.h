#pragma once

#include "app/ui/onboarding_cards.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace quorin::state {
class ProviderContainer;
class ProviderSubscription;
} // namespace quorin::state

namespace quorin::ui {
class PopupAnchor;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::shell {

class RefreshButton;
class TimeSavedScreen;

// The guided tour's showcase keys in the order the title bar's tour shows them.
const QStringList &titleBarTourKeys();

// The glyphs of the three window buttons, drawn as thin vector shapes.
enum class WindowGlyph { minimize, maximize, restore, close };
// Maximised windows offer restore; every other state offers maximise.
WindowGlyph maximizeGlyphFor(Qt::WindowStates states);

// The strip along the top of the main window: saved time, refresh or tour buttons, the
// drag area and the window buttons.
class AppWindowTitleBar : public QWidget {
    Q_OBJECT
public:
    // `startTour` receives the guided tour's showcase keys in the order the tour shows them.
    AppWindowTitleBar(state::ProviderContainer &providers, std::function<void(const QStringList &showcaseKeys)> startTour,
                      QWidget *parent = nullptr);
    ~AppWindowTitleBar() override;

    // The texts of the tour's steps, for the list of steps the tour popup shows. Without
    // them the popup does not open.
    void setTutorialItems(ui::TutorialItemLookup items);

    // What the "See how it works" button does: closes dialogs and popups, selects the
    // home tab, reloads what it shows and starts the tour.
    void startTutorialTour();

    bool showsTourButtons() const { return m_tourButtons && m_tourButtons->isVisible(); }
    RefreshButton *refreshButton() const { return m_refresh; }
    QWidget *tourButtons() const { return m_tourButtons; }
    ui::QuorinButton *tourStartButton() const { return m_tourStart; }
    ui::PopupAnchor *tourListAnchor() const { return m_tourList; }
    TimeSavedScreen *timeSaved() const { return m_timeSaved; }
    QWidget *dragArea() const { return m_dragArea; }
    ui::QuorinButton *minimizeButton() const { return m_minimize; }
    ui::QuorinButton *maximizeButton() const { return m_maximize; }
    ui::QuorinButton *closeButton() const { return m_close; }
    WindowGlyph maximizeGlyph() const;
    QColor closeIconColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showForUser(bool realUser);
    void buildTourButtons();
    void watchWindow();
    void showWindowState(Qt::WindowStates states);

    state::ProviderContainer &m_providers;
    std::function<void(const QStringList &)> m_startTour;
    ui::TutorialItemLookup m_items;
    std::unique_ptr<state::ProviderSubscription> m_userSubscription;
    TimeSavedScreen *m_timeSaved;
    RefreshButton *m_refresh = nullptr;
    QWidget *m_tourButtons = nullptr;
    ui::QuorinButton *m_tourStart = nullptr;
    ui::PopupAnchor *m_tourList = nullptr;
    QWidget *m_dragArea;
    ui::QuorinButton *m_minimize;
    ui::QuorinButton *m_maximize;
    ui::QuorinButton *m_close;
    class WindowGlyphView *m_maximizeGlyph;
    class WindowGlyphView *m_closeGlyph;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace quorin::shell
