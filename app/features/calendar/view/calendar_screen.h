#pragma once

// The screen of the calendar tab: a full-size calendar of the events of the connected
// calendars, with its toolbar, and in a wide window a side panel of the month header and
// a side month calendar. Without a connected account it shows the connect card. It loads
// calendars and events when it starts, keeps its items in step with the event list, the
// calendar list and the preferences, and stores the hour height and the view type.

#include "app/core/state/provider.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/sources/event_data_source.h"
#include "app/features/calendar/view/calendar_type.h"
#include "app/features/calendar/view/calendar_view_prefs.h"

#include <QDateTime>
#include <QPointer>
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
namespace quorin {
struct ShellNotifiers;
}
namespace quorin::ui {
class LoadStatusLine;
class PinchZoomScale;
class QuorinButton;
}

namespace quorin::calendar_view {

struct HostNavigation;

class CalendarToolbar;

class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    explicit CalendarScreen(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~CalendarScreen() override;

    static constexpr double kWideAbove = 728;
    static constexpr double kNarrowBelow = 448;
    static constexpr double kSidePanelWidth = 280;
    static constexpr int kRefreshMs = 60'000;
    static constexpr double kProgressLineThickness = 2;

    // What the screen's pieces hand the engine besides the settings: the item and month
    // builders and the taps, drags and resizes of the editing handlers. Called at every
    // build of a view; `side` names the side month calendar.
    using ViewDecorator = std::function<void(calendar_engine::CalendarViewWidgetConfig &config, bool side)>;
    void setViewDecorator(ViewDecorator decorator);

    // State.
    calendar_engine::CalendarViewController &mainController() { return m_mainController; }
    calendar_engine::CalendarViewController &sideController() { return m_sideController; }
    calendar_engine::EventDataSource &dataSource() { return m_dataSource; }
    state::ProviderContainer &container() { return m_container; }
    double scale() const { return m_scale; }
    double initialScale() const { return m_initialScale; }
    double minScale() const { return m_minScale; }
    CalendarType calendarType() const { return m_calendarType; }
    QDateTime focusedDate() const { return m_focusedDate; }
    QDateTime initialDisplayDate() const { return m_initialDisplayDate; }
    QDateTime initialTime() const { return m_initialTime; }
    bool isLoaded() const { return m_loaded; }
    bool isAgendaScrolling() const { return m_agendaScrolling; }
    bool isWide() const { return m_wide; }
    bool isNarrow() const { return m_narrow; }
    QDateTime lastTapTime() const { return m_lastTapTime; }
    void setLastTapTime(const QDateTime &time) { m_lastTapTime = time; }

    // Pieces on screen (none when not shown).
    calendar_engine::CalendarViewWidget *mainView() const;
    calendar_engine::CalendarViewWidget *sideView() const;
    CalendarToolbar *toolbar() const { return m_toolbar; }
    QWidget *sidePanel() const { return m_sidePanel; }
    QWidget *placeholder() const { return m_placeholder; }
    ui::QuorinButton *floatingButton() const { return m_fab; }
    // The narrow layout's line along the toolbar's bottom edge: the tab's event load.
    ui::LoadStatusLine *progressLine() const { return m_progressLine; }

    // Operations.
    void setScale(double value);
    void onZoomStep(std::optional<double> step);
    void refreshItems();
    void newEventFromButton();
    void moveCalendarTo(const QDateTime &date, std::optional<QDateTime> weekStart = std::nullopt);
    void goToToday();
    void previousPeriod();
    void nextPeriod();
    bool previousDayKeepingTime();
    bool nextDayKeepingTime();
    bool selectCalendarType(CalendarType type);
    void reportCalendarViewChange(CalendarType type);
    // The day preview card's "Go to Day View": the day view stored, then the day shown.
    void goToDayViewFromPreview(const QDateTime &date);
    void applyDefaultPreviewColor();
    void onScrolledDate(const QDate &date);
    void afterCalendarViewChanged(bool side);
    void fitScaleToHeight(double height);

    // The screen builds again (watched values changed, the minute timer).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HostNavigation navigation();
    void startLoads();
    void layoutContent();
    void buildContent();
    void buildToolbar();
    void placeProgressLine();
    void showLoadState();
    void buildSidePanel();
    void rebuildMainView();
    void rebuildSideView();
    void setFocusedDate(const QDateTime &date);
    void localSettingsChanged();
    void calendarsChanged(bool hadCalendars, bool hasCalendars);
    bool hasAccounts() const;
    calendar_engine::CalendarViewWidgetConfig mainConfig() const;
    calendar_engine::CalendarViewWidgetConfig sideConfig() const;
    QString displayTimeZone() const;

    state::ProviderContainer &m_container;
    calendar_engine::CalendarViewController m_mainController;
    calendar_engine::CalendarViewController m_sideController;
    calendar_engine::EventDataSource m_dataSource;
    double m_initialScale = 60;
    double m_scale = 60;
    QDateTime m_focusedDate;
    CalendarType m_calendarType = CalendarType::week;
    QDateTime m_initialTime;
    QDateTime m_initialDisplayDate;
    QTimer *m_refreshTimer = nullptr;
    bool m_loaded = false;
    bool m_agendaScrolling = false;
    QDateTime m_lastTapTime;
    double m_minScale = 0;
    bool m_wide = false;
    bool m_narrow = false;
    bool m_laidOut = false;
    std::optional<CalendarLocalSettings> m_lastLocal;
    CalendarUserSettings m_user;
    ViewDecorator m_decorator;

    QWidget *m_content = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_sidePanel = nullptr;
    QWidget *m_mainColumn = nullptr;
    CalendarToolbar *m_toolbar = nullptr;
    QWidget *m_monthHeader = nullptr;
    ui::PinchZoomScale *m_region = nullptr;
    QPointer<QWidget> m_mainView;
    QPointer<QWidget> m_sideView;
    QString m_mainKey;
    QString m_sideKey;
    ui::QuorinButton *m_fab = nullptr;
    ui::LoadStatusLine *m_progressLine = nullptr;
    std::shared_ptr<ShellNotifiers> m_notifiers;
    std::vector<std::shared_ptr<void>> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_view
