#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/panel_header.h"

#include <QMarginsF>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace quorin::ui {

class QuorinButton;
class RefreshHeader;

// What a page shows; everything optional.
struct ScrollablePageSettings {
    QString title;
    std::optional<ThemeColor> headerColor;
    // The leading actions follow the back action.
    QList<HeaderAction> leadingActions;
    QList<HeaderAction> trailingActions;
    bool hideBackAction = false;
    bool hideHeaderDivider = false;
    ThemeColor headerDividerColor = ThemeColor(&themeOutlineColor);
    // Receives the default header (the panel header and its divider, or null when the
    // page has none); what it returns is shown instead, nothing keeps the default.
    std::function<QWidget *(QWidget *defaultHeader)> headerBuilder;
    QList<QWidget *> sections;
    // Replaces the scrolling list of sections and its refresher.
    QWidget *body = nullptr;
    // Receives the box around the body; what it returns is shown instead, nothing keeps
    // the box as it is.
    std::function<QWidget *(QWidget *bodyBox)> bodyWrapper;
    // Behind the list (none: the page's own background) and around it.
    std::optional<ThemeColor> bodyColor;
    QMarginsF bodyInsets;
    // Pull-to-refresh is offered only with this.
    std::function<QCoro::Task<>()> onRefresh;
    // Pull-to-refresh is off while both say true.
    std::function<bool()> pullBlockerA;
    std::function<bool()> pullBlockerB;
};

// The page body of settings, details and task pages: a header with a back action that
// closes the details of the list view around it, a divider, and a scrolling column of
// sections that refreshes when pulled down past its top (the wheel or touchpad scrolling
// on beyond the top, on the desktop).
class ScrollablePage : public QWidget {
    Q_OBJECT
public:
    explicit ScrollablePage(ScrollablePageSettings settings, QWidget *parent = nullptr);

    // The default header's panel header; null without one.
    PanelHeader *header() const { return m_header; }
    QWidget *divider() const { return m_divider; }
    QuorinButton *backAction() const { return m_back; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The box around the body: the body colour and insets.
    QWidget *bodyBox() const { return m_bodyBox; }
    RefreshHeader *refreshHeader() const { return m_refresh; }
    // How far the content is pulled down, in logical pixels.
    double pullDistance() const { return m_pull; }
    bool pullAllowed() const;

    // The wheel pauses this long before a pull is released.
    static constexpr int kReleaseMs = 150;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPull(double logical);
    void release();
    void finishRefresh(bool ok);
    QCoro::Task<> runRefresh();
    void placeBody();
    QWidget *buildDefaultHeader();

    ScrollablePageSettings m_settings;
    PanelHeader *m_header = nullptr;
    QWidget *m_divider = nullptr;
    QuorinButton *m_back = nullptr;
    QWidget *m_bodyBox = nullptr;
    QWidget *m_pullArea = nullptr; // the list and the refresh indicator above it
    QScrollArea *m_scroll = nullptr;
    RefreshHeader *m_refresh = nullptr;
    double m_pull = 0;
    quint64 m_wheelSerial = 0;
};

} // namespace quorin::ui
