#pragma once

#include "app/ui/app_theme.h"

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
    QList<QWidget *> leadingActions;
    QList<QWidget *> trailingActions;
    bool hideBackAction = false;
    bool hideHeaderDivider = false;
    ThemeColor headerDividerColor = ThemeColor(&themeOutlineColor);
    QList<QWidget *> sections;
    // Replaces the scrolling list of sections and its refresher.
    QWidget *body = nullptr;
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

    QWidget *header() const { return m_header; }
    QWidget *divider() const { return m_divider; }
    QuorinButton *backAction() const { return m_back; }
    QScrollArea *scrollArea() const { return m_scroll; }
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

    ScrollablePageSettings m_settings;
    QWidget *m_header = nullptr;
    QWidget *m_divider = nullptr;
    QuorinButton *m_back = nullptr;
    QWidget *m_bodyBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    RefreshHeader *m_refresh = nullptr;
    double m_pull = 0;
    quint64 m_wheelSerial = 0;
};

} // namespace quorin::ui
