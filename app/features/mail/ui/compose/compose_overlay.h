#pragma once

// The one compose window of the program, floating at the bottom right of the main window
// above every tab, and the drafts dock beside it: the drafts that closed windows left,
// each reopened with one click.

#include "app/core/state/provider.h"
#include "app/features/mail/data/mime/reply_drafts.h"
#include "app/features/mail/ui/compose/compose_window.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorin::mail_ui {


class DraftsDock;

class ComposeOverlay {
public:
    static ComposeOverlay &instance();

    // Shows the window with `request`. A window already open keeps what it held as a
    // draft first (when it changed), then takes the new arguments.
    void openComposeWindow(state::ProviderContainer &container, const ComposeRequest &request);
    // The one way a window goes away: it leaves (saving a draft when it changed) and hides.
    void closeComposeWindow(bool closedWithCloseControl = false);

    bool isOpen() const { return m_open; }
    int closeCount() const { return m_closeCount; }
    ComposeMailWindow *window() const { return m_window; }
    DraftsDock *dock() const { return m_dock; }
    // The dock of `container`'s drafts, made when first asked.
    void showDock(state::ProviderContainer &container);

    // The window's size in a main window of `size`.
    static QSize windowSize(const QSize &size);
    // How long a closed window is kept with its editor page, so that the next one opened
    // soon after starts at once; then it goes, and its page's process with it.
    static constexpr int kKeptWindowMs = 10000;

private:
    ComposeOverlay() = default;
    void place();

    void releaseKeptWindow();

    QPointer<ComposeMailWindow> m_window;
    QTimer *m_release = nullptr;
    QPointer<DraftsDock> m_dock;
    state::ProviderContainer *m_container = nullptr;
    bool m_open = false;
    int m_closeCount = 0;
};

// The drafts that windows closed without their Close control left, newest first.
class DraftsDock : public QWidget {
public:
    explicit DraftsDock(state::ProviderContainer &container, QWidget *parent = nullptr);
    void refresh();
    // Lays the dock out at the bottom right, left of a shown compose window.
    void placeIn(const QSize &root, bool windowShown);

private:
    state::ProviderContainer &m_container;
    state::ProviderSubscription m_drafts;
};

} // namespace quorin::mail_ui
