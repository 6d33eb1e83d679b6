#pragma once

// The compact calendar beside the home and inbox lists: tasks and events together (each
// event as a task record that carries it), with its own toolbar, view and hour height,
// moving to the date of a tapped task or calendar notification.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/view/calendar_type.h"
#include "app/features/calendar/view/calendar_view_prefs.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace quorin::calendar_engine {
class CalendarViewWidget;
struct CalendarViewWidgetConfig;
}
namespace quorin::ui {
class AppLifecycleWatcher;
class PinchZoomScale;
}

namespace quorin::calendar_view {

struct HostNavigation;

class CalendarToolbar;

class CalendarPane : public QWidget {
    Q_OBJECT
public:
    CalendarPane(state::ProviderContainer &container, TabType tab, QWidget *parent = nullptr);
    ~CalendarPane() override;

    static constexpr double kNarrowBelow = 448;
    static constexpr int kRefreshMs = 60'000;

    // The item builders and the taps, drags and resizes of the editing handlers, added at
    // every build of the view.
    using ViewDecorator = std::function<void(calendar_engine::CalendarViewWidgetConfig &config)>;
    void setViewDecorator(ViewDecorator decorator);

    TabType tab() const { return m_tab; }
    calendar_engine::CalendarViewController &controller() { return m_controller; }
    calendar_engine::TaskDataSource &dataSource() { return m_dataSource; }
    state::ProviderContainer &container() { return m_container; }
    double scale() const { return m_scale; }
    double minScale() const { return m_minScale; }
    CalendarType calendarType() const { return m_calendarType; }
    QDateTime focusedDate() const { return m_focusedDate; }
    QDateTime initialDisplayDate() const { return m_initialDisplayDate; }
    QDateTime initialTime() const { return m_initialTime; }
    bool isLoaded() const { return m_loaded; }
    bool isNarrow() const { return m_narrow; }
    QDateTime lastTapTime() const { return m_lastTapTime; }
    void setLastTapTime(const QDateTime &time) { m_lastTapTime = time; }
    calendar_engine::CalendarViewWidget *view() const;
    CalendarToolbar *toolbar() const { return m_toolbar; }
    // Each return of the application to the foreground looks for a pending notification.
    ui::AppLifecycleWatcher *lifecycleWatcher() const { return m_lifecycle; }

    void setScale(double value);
    void onZoomStep(std::optional<double> step);
    void refreshItems();
    void openPendingNotificationDate();
    void movePaneTo(const QDateTime &date, std::optional<QDateTime> weekStart = std::nullopt);
    void goToToday();
    void previousPeriod();
    void nextPeriod();
    bool previousDayKeepingTime();
    bool nextDayKeepingTime();
    bool selectPaneCalendarType(CalendarType type);
    // The day preview card's "Go to Day View": the day view stored, then the day shown.
    void goToDayViewFromPreview(const QDateTime &date);
    void afterPaneViewChanged();
    void onPaneScrolledDate(const QDate &date);
    void fitScaleToHeight(double height);
    // Runs the first full load again.
    void initialLoad();
    void rebuild();

    // What the drag preview defaults follow (set by the quick-create handlers).
    std::function<void()> resetPaneDragDefaults;
    // An inbox row dragged over the pane (a global position over the zoom factor), and
    // dropped there: the pane offers the quick-create popup at the slot under it.
    std::function<void(const QPointF &globalPosition)> inboxDragMoved;
    std::function<void(const QVariant &inboxItem, const QPointF &globalPosition)> inboxItemDropped;
    // A suggestion chip of an inbox row: the pane shows the slot and the quick-create
    // popup opens with its top-left corner at the global point.
    std::function<void(const QVariant &inboxItem, const QDateTime &start, const QDateTime &end, bool isAllDay,
                       bool isEvent, const QPoint &popupTopLeft)>
        inboxSuggestionChosen;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HostNavigation navigation();
    void localSettingsChanged();
    void buildToolbar();
    void rebuildView();
    void resetDragDefaults();
    calendar_engine::CalendarViewWidgetConfig viewConfig() const;
    QString displayTimeZone() const;

    state::ProviderContainer &m_container;
    TabType m_tab;
    calendar_engine::CalendarViewController m_controller;
    calendar_engine::TaskDataSource m_dataSource;
    double m_initialScale = 60;
    double m_scale = 60;
    QDateTime m_focusedDate;
    CalendarType m_calendarType = CalendarType::week;
    QDateTime m_initialTime;
    QDateTime m_initialDisplayDate;
    QTimer *m_refreshTimer = nullptr;
    ui::AppLifecycleWatcher *m_lifecycle = nullptr;
    bool m_loaded = false;
    QDateTime m_lastTapTime;
    bool m_narrow = false;
    double m_minScale = 0;
    std::optional<CalendarLocalSettings> m_lastLocal;
    CalendarUserSettings m_user;
    ViewDecorator m_decorator;

    QWidget *m_column = nullptr;
    CalendarToolbar *m_toolbar = nullptr;
    ui::PinchZoomScale *m_region = nullptr;
    QPointer<QWidget> m_view;
    QString m_viewKey;
    std::vector<std::shared_ptr<void>> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_view
